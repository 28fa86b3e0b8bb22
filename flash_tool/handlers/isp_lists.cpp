// The flash tool window's lists.
#include "flash_tool/handlers/isp_lists.h"

#include "flash_tool/isp_control_ids.h"

namespace {

// Fills the window's three lists and turns a selected index back into its value. The baud rate and
// port mappings repeat the order of the entries FillIspLists adds, so the two must change
// together. Model names and codes both come from isp::Models and keep in step by themselves.
void Fill(dialogs::Controls& controls, int id, std::initializer_list<const char*> entries, int selected) {
  controls.ClearList(id);
  for (const char* entry : entries) controls.AddListEntry(id, entry);
  controls.SetListSelection(id, selected);
}

}  // namespace

void FillIspLists(dialogs::Controls& controls) {
  Fill(controls, IspControlId::BaudRate, {"9600", "19200", "38400"}, 2);
  Fill(controls, IspControlId::ComPort, {"1", "2", "3", "4"}, 0);
  controls.ClearList(IspControlId::Model);
  for (const isp::NamedModel& model : isp::Models) controls.AddListEntry(IspControlId::Model, model.name);
  controls.SetListSelection(IspControlId::Model, 0);
}

std::int32_t BaudRateFromIndex(int index) {
  switch (index) {
    case 0: return 9600;
    case 1: return 19200;
    default: return 38400;
  }
}

// Index 3 gives port 4; -1, 0 and 4 give port 1.
std::int32_t ComPortFromIndex(int index) { return index >= 1 && index <= 3 ? index + 1 : 1; }

isp::ModelCode ModelCodeFromIndex(int index) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  const bool listed = index >= 0 && static_cast<std::size_t>(index) < isp::ModelCount;
  return isp::Models[listed ? static_cast<std::size_t>(index) : 0].code;
}

int ModelIndex(isp::ModelCode code) {
  for (std::size_t index = 0; index < isp::ModelCount; ++index) {
    if (isp::Models[index].code == code) return static_cast<int>(index);
  }
  return -1;
}
