// The flash tool window's lists.
#include "flash_tool/handlers/isp_lists.h"

#include "flash_tool/isp_control_ids.h"

namespace {

void Fill(dialogs::Controls& controls, int id, std::initializer_list<const char*> entries, int selected) {
  controls.ClearList(id);
  for (const char* entry : entries) controls.AddListEntry(id, entry);
  controls.SetListSelection(id, selected);
}

}  // namespace

void FillIspLists(dialogs::Controls& controls) {
  Fill(controls, IspControlId::BaudRate, {"9600", "19200", "38400"}, 2);
  Fill(controls, IspControlId::ComPort, {"1", "2", "3", "4"}, 0);
  Fill(controls, IspControlId::Model, {"KV5310", "KV5320"}, 0);
}

std::int32_t BaudRateFromIndex(int index) {
  switch (index) {
    case 0: return 9600;
    case 1: return 19200;
    default: return 38400;
  }
}

std::int32_t ComPortFromIndex(int index) { return index >= 1 && index <= 3 ? index + 1 : 1; }

ModelCode ModelCodeFromIndex(int index) { return index == 1 ? LogoModel::KV5320 : LogoModel::KV5310; }
