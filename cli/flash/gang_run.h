// kv5300 flash with several ports: the same files programmed into every port at once, one
// `kv5300 flash --progress json` process per port (the library's state is per process). Shows a
// line per port while they run and a table of the results at the end.
#pragma once

#include "cli/flash/flash_settings.h"

// Exit status 0 only when every port succeeded. Ctrl-C (or SIGTERM) cancels every port's run and
// waits for each to end.
int RunGang(const FlashSettings& settings);
