// dialogs::Dialog on Win32: the template built into a DLGTEMPLATE and run by the dialog manager
// (DialogBoxIndirectParamW), its controls by id, its window handle, its system menu, the system's file
// dialogs, its icon and device changes. One dialog procedure serves every dialog: it finds the object
// through the window's GWLP_USERDATA, set at WM_INITDIALOG, and feeds the command table. Button clicks
// and the controls' notifications (such as CBN_EDITCHANGE) arrive as WM_COMMAND, the system menu's
// items as WM_SYSCOMMAND, device changes as WM_DEVICECHANGE, posted messages as themselves. Enter and
// Esc follow the dialog manager's own rules: Enter gives the focused push button's id, else the
// default button's (a disabled one takes nothing), else IDOK; Esc gives IDCANCEL, and so does the
// close box.
//
// Opening an editable list (CBS_DROPDOWN) changes nothing in it: the combo box itself would select the
// first entry that begins with the field's text ("Standard - Default" for "Standard") and show it in
// the field, and closing the list would keep that entry, chosen by nobody. The selection and the text
// from before are put back once the list is open, so only what the user picks in the list changes it.
//
// The controls exist while the dialog is open, from OnInitDialog until it ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/win32/win32_controls.h"
#include "dialogs/win32/win32_window_handle.h"

namespace platform {
class DeviceNotification;
}

namespace dialogs {

class Win32Dialog : public Dialog {
 public:
  // resourceModule (an HMODULE) holds the icons and bitmaps that the template's Icon and Picture items
  // and SetIcon name; null means the program's own.
  explicit Win32Dialog(DialogTemplate dialog, void* resourceModule = nullptr);
  ~Win32Dialog() override;

  Win32Controls& ControlsById() override { return controls_; }
  Win32WindowHandle& Handle() override { return handle_; }
  // The open dialog's base units as the dialog manager converts with them; zeros while none is open.
  DialogBaseUnits BaseUnits() const { return base_; }
  // The HWND of the open dialog; null while none is open.
  void* Window() const { return window_; }

  // Taken at once while the dialog is open, else when it opens. Commands are below 0xF000.
  void AddSystemMenuItem(WParam command, const std::string& text, bool newGroup = true) override;
  // Dialog's defaults, then the system's own processing of the other system commands (SC_MOVE,
  // SC_KEYMENU…).
  void DefaultProcessing(std::uint32_t message, WParam wParam, LParam lParam) override;
  void EndDialog(int result) override;

  // Owned by the thread's active window (the window whose handler opens it), if any.
  int DoModal() override;
  // Returns EndDialog's result, or -1 when the window could not be made (no display, a bad template).
  int DoModal(void* owner);

  // GetOpenFileNameW and GetSaveFileNameW, owned by the dialog; the save dialog adds the extension of
  // the first filter, when that is one "*.ext", to a name typed without one.
  std::string ChooseOpenFile(const std::string& caption, const std::vector<FileFilter>& filters) override;
  std::string ChooseSaveFile(const std::string& caption, const std::vector<FileFilter>& filters) override;
  void PumpPostedMessages() override;
  void SetIcon(int resource) override;
  // RegisterDeviceNotification for the USB printer class, besides the broadcasts every top-level window
  // gets. Asked before the dialog opens, it registers when it opens.
  bool WatchDeviceChanges() override;
  void StopWatchingDeviceChanges() override;

 protected:
  void FocusFirstControl() override;

 private:
  friend struct Win32DialogProcedure;
  struct MenuItem {
    WParam command;
    std::string text;
    bool newGroup;
  };

  void Opened(void* window);
  std::intptr_t WindowMessage(std::uint32_t message, WParam wParam, LParam lParam);
  void AppendToSystemMenu(const MenuItem& item);
  void ShowIcon(int resource);
  void ListOpening(int id);
  void ListOpened(int id);

  void* module_;
  void* window_ = nullptr;
  DialogBaseUnits base_;
  Win32Controls controls_;
  Win32WindowHandle handle_;
  std::vector<MenuItem> menuItems_;
  // The editable list being opened, as it was before: its id, selection (-1: none) and text.
  struct OpeningList {
    int id = 0;
    int selection = -1;
    std::wstring text;
  };
  OpeningList opening_;
  int icon_ = 0;
  bool watchDevices_ = false;
  std::unique_ptr<platform::DeviceNotification> devices_;
};

}  // namespace dialogs
