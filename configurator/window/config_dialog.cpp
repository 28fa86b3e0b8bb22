// The configuration window's start-up and its handlers; the operations themselves live in
// configurator/settings and run on this window's controls.
#include "configurator/window/config_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QSocketNotifier>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "configurator/settings/feature_map.h"
#include "configurator/settings/settings_operations.h"
#include "configurator/window/about_dialog.h"
#include "configurator/window/config_icon.h"
#include "configurator/window/config_templates.h"
#include "configurator/window/font_list_field.h"
#include "configurator/window/settings_file.h"
#include "dialogs/message_box.h"

using dialogs::WParam;
namespace ops = SettingsOperations;

ConfigDialog::ConfigDialog()
    : dialogs::QtDialog(ConfigResources::MainDialogTemplate(), ConfigResources::TemplateImage),
      icon_(ConfigResources::ProgramIcon()) {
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
}

ConfigDialog::~ConfigDialog() {
  // The notifier must let go of the monitor's fd before the monitor closes it.
  delete deviceNotifier_;
  deviceNotifier_ = nullptr;
  monitor_.Stop();
}

bool ConfigDialog::OnInitDialog() {
  AddSystemMenuItem(SaveSettingsCommand, QStringLiteral("Save settings as..."));
  SystemMenu()->addAction(QStringLiteral("Load settings..."), this,
                          [this] { Send(dialogs::WmSysCommand, LoadSettingsCommand, 0); });
  const QString aboutText = QString::fromUtf8(ConfigResources::AboutMenuText);
  if (!aboutText.isEmpty()) AddSystemMenuItem(AboutCommand, aboutText);

  setWindowIcon(icon_);
  StartupCheck();
  FeatureMap::FillFontLists(ControlsById());
  for (int list : {ControlIds::JournalFontList, ControlIds::ValidationFontList})
    if (auto* combo = qobject_cast<QComboBox*>(ControlsById().Widget(list)))
      FontListField::SelectionFollowsText(*combo);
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

void ConfigDialog::WatchDeviceChanges() {
  if (deviceNotifier_ != nullptr || !monitor_.Start()) return;
  deviceNotifier_ = new QSocketNotifier(monitor_.Fd(), QSocketNotifier::Read, this);
  connect(deviceNotifier_, &QSocketNotifier::activated, this, [this] {
    for (int events = monitor_.TakeEvents(); events > 0; --events) Send(dialogs::WmDeviceChange, 0, 0);
  });
}

void ConfigDialog::OnReadAll() { ops::ReadAll(ControlsById()); }
void ConfigDialog::OnWriteAll() { ops::WriteAll(ControlsById()); }
void ConfigDialog::OnGetValue() { ops::GetValue(ControlsById()); }
void ConfigDialog::OnSetValue() { ops::SetValue(ControlsById()); }
void ConfigDialog::OnStatusTestPrint() { ops::StatusTestPrint(); }
void ConfigDialog::OnUnlock() { ops::Unlock(); }
void ConfigDialog::OnLock() { ops::Lock(); }

void ConfigDialog::OnSysCommand(WParam command, dialogs::LParam parameter) {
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
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save settings as"), QString(),
                                                    QStringLiteral("Printer settings (*.json);;All files (*)"));
  if (!path.isEmpty()) SaveSettings(path);
}

void ConfigDialog::OnLoadSettings() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load settings"), QString(),
                                                    QStringLiteral("Printer settings (*.json);;All files (*)"));
  if (!path.isEmpty()) LoadSettings(path);
}

bool ConfigDialog::SaveSettings(const QString& path) {
  std::string problem;
  if (SettingsFile::Save(path, ControlsById(), problem)) return true;
  dialogs::ShowAppBox(problem, dialogs::BoxIcon::Exclamation);
  return false;
}

bool ConfigDialog::LoadSettings(const QString& path) {
  std::string problem;
  if (SettingsFile::Load(path, ControlsById(), problem)) return true;
  dialogs::ShowAppBox(problem, dialogs::BoxIcon::Exclamation);
  return false;
}
