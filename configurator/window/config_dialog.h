// The configuration window: template 102, its command table bound to the seven settings operations,
// the start-up check of the USB printer, device changes from the hot-plug monitor, the About box and
// saving and loading the shown settings, from its context menu.
#pragma once

#include <QIcon>
#include <QString>

#include "dialogs/qt/qt_dialog.h"
#include "platform/device_monitor.h"

class QSocketNotifier;

class ConfigDialog : public dialogs::QtDialog {
 public:
  // System commands of the context menu (low four bits clear, as system commands have them).
  static constexpr dialogs::WParam AboutCommand = 0x0010;
  static constexpr dialogs::WParam SaveSettingsCommand = 0x0020;
  static constexpr dialogs::WParam LoadSettingsCommand = 0x0030;

  ConfigDialog();
  ~ConfigDialog() override;

  void OnReadAll();
  void OnWriteAll();
  void OnGetValue();
  void OnSetValue();
  void OnStatusTestPrint();
  void OnUnlock();
  void OnLock();
  void OnOK() {}  // Enter never closes the window
  void OnSysCommand(dialogs::WParam command, dialogs::LParam parameter);
  void OnDeviceChange();

  // Asks for a file, then saves or loads; the file-free halves are for tests and scripts.
  void OnSaveSettings();
  void OnLoadSettings();
  bool SaveSettings(const QString& path);
  bool LoadSettings(const QString& path);

 protected:
  bool OnInitDialog() override;

 private:
  void StartupCheck();
  void WatchDeviceChanges();

  QIcon icon_;
  platform::DeviceMonitor monitor_;
  QSocketNotifier* deviceNotifier_ = nullptr;
};
