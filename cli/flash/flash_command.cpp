// kv5300 flash: not built yet.
#include <cstdio>

#include "cli/commands.h"

int RunFlashCommand(const QStringList&) {
  std::fputs("kv5300 flash: not available in this build\n", stderr);
  return 2;
}
