// kv5300 logo: not built yet.
#include <cstdio>

#include "cli/commands.h"

int RunLogoCommand(const QStringList&) {
  std::fputs("kv5300 logo: not available in this build\n", stderr);
  return 2;
}
