// The configuration window's start-up and its handlers; the operations themselves live in
// configurator/settings and run on this window's controls.
#include "configurator/window/config_dialog.h"

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "configurator/settings/feature_map.h"
#include "configurator/settings/settings_operations.h"
#include "configurator/window/about_dialog.h"
#include "configurator/window/config_templates.h"
#include "configurator/window/font_list_field.h"
#include "configurator/window/settings_file.h"
#include "dialogs/message_box.h"

using dialogs::WParam;
namespace ops = SettingsOperations;

namespace {

// Connects the window's clicks and system commands to the settings operations and the settings
// file. The constructor fills the command table, so the handlers are bound before the window is
// shown; OnInitDialog then adds the menu items, reports the USB state and fills the fields. Most
// button handlers only pass this window's controls on and drop the result, because the operations
// show their own failures. Saving and loading first ask for a path and then work on the same
// controls, showing a box when the file step fails.
const std::vector<dialogs::FileFilter> SettingsFilters = {{"Printer settings (*.json)", "*.json"},
                                                          {"All files (*)", "*"}};

}  // namespace

ConfigDialog::ConfigDialog() : dialogs::ToolkitDialog(ConfigResources::MainDialogTemplate()) {
  auto& table = Commands();
  table.OnMessage(dialogs::WmSysCommand, [this](WParam w, dialogs::LParam l) { OnSysCommand(w, l); });
  table.OnMessage(dialogs::WmDeviceChange, [this](WParam, dialogs::LParam) { OnDeviceChange(); });
  table.OnClick(ControlIds::UnlockCommand, [this] { OnUnlock(); });
  table.OnClick(ControlIds::LockCommand, [this] { OnLock(); });
  table.OnClick(ControlIds::SetValueCommand, [this] { OnSetValue(); });
  table.OnClick(ControlIds::GetValueCommand, [this] { OnGetValue(); });
  table.OnClick(ControlIds::ReadAllCommand, [this] { OnReadAll(); });
  table.OnClick(ControlIds::StatusTestPrintCommand, [this] { OnStatusTestPrint(); });
  table.OnClick(ControlIds::WriteAllCommand, [this] { OnWriteAll(); });
  table.OnClick(dialogs::IdOk, [this] { OnOK(); });
  // Each handler captures list by value, because it runs long after the loop variable is gone;
  // this also keeps the two lists apart although they share one handler body.
  for (int list : {ControlIds::JournalFontList, ControlIds::ValidationFontList})
    table.OnNotification(list, dialogs::CbnEditChange,
                         [this, list] { FontListField::FollowText(ControlsById(), list); });
}

bool ConfigDialog::OnInitDialog() {
  AddSystemMenuItem(SaveSettingsCommand, "Save settings as...");
  AddSystemMenuItem(LoadSettingsCommand, "Load settings...", false);
  const std::string aboutText = ConfigResources::AboutMenuText;
  // With an empty text the menu gets no About item, while OnSysCommand keeps its case for the
  // command.
  if (!aboutText.empty()) AddSystemMenuItem(AboutCommand, aboutText);

  SetIcon(ConfigResources::IconId);
  // This shows a message box, which InitInstance makes possible by installing the boxes before
  // DoModal. The font lists and the version text are filled only after the check returns.
  StartupCheck();
  FeatureMap::FillFontLists(ControlsById());
  ControlsById().SetText(ConfigResources::VersionField, ConfigResources::ShownVersion);
  WatchDeviceChanges();
  return true;
}

void ConfigDialog::StartupCheck() {
  // Only tells the user: the link's online state stays as it was.
  if (PrinterLink::FindUsbPrinter() == 0) {
    PrinterLink::CloseUsbPrinter();
    dialogs::ShowWindowBox("Usb offline, assuming COM1:", ConfigResources::StartupCaption,
                           dialogs::BoxIcon::Information);
  } else {
    dialogs::ShowWindowBox("Device Online", ConfigResources::StartupCaption, dialogs::BoxIcon::Information);
  }
}

void ConfigDialog::OnReadAll() { ops::ReadAll(ControlsById()); }
void ConfigDialog::OnWriteAll() { ops::WriteAll(ControlsById()); }
void ConfigDialog::OnGetValue() { ops::GetValue(ControlsById()); }
void ConfigDialog::OnSetValue() { ops::SetValue(ControlsById()); }
void ConfigDialog::OnStatusTestPrint() { ops::StatusTestPrint(); }
void ConfigDialog::OnUnlock() { ops::Unlock(); }
void ConfigDialog::OnLock() { ops::Lock(); }

void ConfigDialog::OnSysCommand(WParam command, dialogs::LParam parameter) {
  // Windows uses the low four bits of a system command internally, so they are masked off before
  // the comparison: 0x0023 becomes 0x0020 and selects saving. A new command therefore needs a
  // value that is a multiple of 16. The default branch passes on the unmasked command, so the
  // system's own commands, such as move and close, keep those bits.
  switch (command & 0xFFF0) {
    case AboutCommand: {
      AboutDialog about;
      about.DoModal();
      break;
    }
    case SaveSettingsCommand: OnSaveSettings(); break;
    case LoadSettingsCommand: OnLoadSettings(); break;
    default: DefaultProcessing(dialogs::WmSysCommand, command, parameter);
  }
}

void ConfigDialog::OnDeviceChange() { PrinterLink::OnDeviceChange(); }

void ConfigDialog::OnSaveSettings() {
  const std::string path = ChooseSaveFile("Save settings as", SettingsFilters);
  // An empty path ends the command quietly, with no file written and no box shown.
  if (!path.empty()) SaveSettings(path);
}

void ConfigDialog::OnLoadSettings() {
  const std::string path = ChooseOpenFile("Load settings", SettingsFilters);
  // An empty path leaves the controls as they are.
  if (!path.empty()) LoadSettings(path);
}

bool ConfigDialog::SaveSettings(const std::string& path) {
  // Filled in by the file step and shown only when that step returns false; the caller gets the
  // same result, so a script can react to it as well.
  std::string problem;
  if (SettingsFile::Save(path, ControlsById(), problem)) return true;
  dialogs::ShowAppBox(problem, dialogs::BoxIcon::Exclamation);
  return false;
}

bool ConfigDialog::LoadSettings(const std::string& path) {
  std::string problem;
  if (SettingsFile::Load(path, ControlsById(), problem)) return true;
  dialogs::ShowAppBox(problem, dialogs::BoxIcon::Exclamation);
  return false;
}
