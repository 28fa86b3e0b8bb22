// The flash tool window's three lists: their entries, start selections and what an index stands for.
#pragma once

#include <cstdint>

#include "dialogs/controls.h"
#include "isp/model_codes.h"

// Fills BAUD RATE, then COM PORT, then MODEL (the models' names in the order of isp::Models) and
// selects their start entries (38400, 1, KV5310).
void FillIspLists(dialogs::Controls& controls);

// Selection index to value; -1 (no selection) and any index without an entry of its own give the
// default: 38400 baud, COM port 1, ModelCode 1023.
std::int32_t BaudRateFromIndex(int index);
std::int32_t ComPortFromIndex(int index);
isp::ModelCode ModelCodeFromIndex(int index);
// The MODEL list's index of a model code; -1 for a code of no model.
int ModelIndex(isp::ModelCode code);
