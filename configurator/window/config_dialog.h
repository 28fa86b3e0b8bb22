// The configuration window: template 102, its command table bound to the seven settings operations,
// the start-up check of the USB printer, device changes, the About box and saving and loading the
// shown settings, from its system menu. Built on whichever toolkit the build shows windows with.
#pragma once

#include <string>

#include "dialogs/toolkit_dialog.h"

class ConfigDialog : public dialogs::ToolkitDialog {
 public:
  // System commands of the system menu (low four bits clear, as system commands have them).
  static constexpr dialogs::WParam AboutCommand = 0x0010;
  static constexpr dialogs::WParam SaveSettingsCommand = 0x0020;
  static constexpr dialogs::WParam LoadSettingsCommand = 0x0030;

  ConfigDialog();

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

  // Asks for a file, then saves or loads; the file-free halves (UTF-8 paths) are for tests and scripts.
  void OnSaveSettings();
  void OnLoadSettings();
  bool SaveSettings(const std::string& path);
  bool LoadSettings(const std::string& path);

 protected:
  bool OnInitDialog() override;

 private:
  void StartupCheck();
};
