// kv5300 config: not built yet.
#include <cstdio>

#include "cli/commands.h"

int RunConfigCommand(const QStringList&) {
  std::fputs("kv5300 config: not available in this build\n", stderr);
  return 2;
}
