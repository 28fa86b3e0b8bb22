// kv5300 flash --station: unit after unit on each port, as a production line programs printers.
// Each port waits for a unit (its device may not exist yet), programs and verifies the unit that
// answers, records the attempt in the journal, shows PASS or FAIL large, waits until the unit is
// gone and starts again. One port runs in this process; several run one process per port (the
// library keeps one run per process), followed through their JSON lines.
#pragma once

#include "cli/flash/flash_settings.h"

// Ctrl-C (or SIGTERM) ends each port after its current unit, a second one cancels the unit in
// progress; then a summary per port and over all. Exit status 0 when the station ended so, 1 when
// it stopped on a journal that could not be written or a port that ended without its summary.
int RunStation(const FlashSettings& settings);
