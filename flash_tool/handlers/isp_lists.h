// The flash tool window's three lists: their entries, start selections and what an index stands for.
#pragma once

#include <cstdint>

#include "dialogs/controls.h"
#include "flash_tool/logo/logo_job.h"

// Fills BAUD RATE, then COM PORT, then MODEL and selects their start entries (38400, 1, KV5310).
void FillIspLists(dialogs::Controls& controls);

// Selection index to value; -1 (no selection) and any index without an entry of its own give the
// default: 38400 baud, COM port 1, ModelCode 1023.
std::int32_t BaudRateFromIndex(int index);
std::int32_t ComPortFromIndex(int index);
ModelCode ModelCodeFromIndex(int index);
