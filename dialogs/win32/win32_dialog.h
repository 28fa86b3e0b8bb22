// A modal dialog built from a template and run by the Win32 dialog manager (DialogBoxIndirectParamW),
// with its controls by id, its command table, its window handle and its system menu. One dialog
// procedure serves every dialog: it finds the object through the window's GWLP_USERDATA, set at
// WM_INITDIALOG, and feeds the command table. Button clicks and the controls' notifications (such as
// CBN_EDITCHANGE) arrive as WM_COMMAND, the system menu's items as WM_SYSCOMMAND, device changes as
// WM_DEVICECHANGE, posted messages as themselves. Enter, Esc and the close box follow the dialog
// manager's own rules: Enter gives the focused push button's id, else the default button's (a disabled
// one takes nothing), else IDOK; Esc gives IDCANCEL, the close box IDCANCEL unless that button is
// disabled. Ids 1 and 2 end the dialog unless the table binds them. Windows derive from it and bind
// their handlers in the command table.
//
// The controls exist while the dialog is open, from OnInitDialog until it ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/command_table.h"
#include "dialogs/dialog_template.h"
#include "dialogs/win32/win32_controls.h"
#include "dialogs/win32/win32_window_handle.h"

namespace platform {
class DeviceNotification;
}

namespace dialogs {

class Win32Dialog {
 public:
  // resourceModule (an HMODULE) holds the icons and bitmaps that the template's Icon and Picture items
  // and SetIcon name; null means the program's own.
  explicit Win32Dialog(DialogTemplate dialog, void* resourceModule = nullptr);
  virtual ~Win32Dialog();
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  const DialogTemplate& Template() const { return template_; }
  // The open dialog's base units as the dialog manager converts with them; zeros while none is open.
  DialogBaseUnits BaseUnits() const { return base_; }
  // The HWND of the open dialog; null while none is open.
  void* Window() const { return window_; }
  Win32Controls& ControlsById() { return controls_; }
  CommandTable& Commands() { return commands_; }
  // The window's own handle, for workers and callbacks to post to. It lives as long as the dialog
  // object: a window that hands it to another thread joins that thread before it is destroyed.
  Win32WindowHandle& Handle() { return handle_; }

  // Adds an item to the end of the window's system menu, after a separator; choosing it sends
  // WM_SYSCOMMAND with the command (below 0xF000, low four bits clear). Taken at once while the dialog
  // is open, else when it opens.
  void AddSystemMenuItem(WParam command, const std::string& text);
  // The window's large and small icon, from the resource module.
  void SetIcon(int resource);
  // Registers the open window for arrivals and removals of USB printers, besides the broadcasts every
  // top-level window gets; each reaches the table as WM_DEVICECHANGE. Asked before the dialog opens,
  // it registers when it opens. False when the system refused (the window has the broadcasts only).
  bool WatchDeviceChanges();

  // Delivers a message at once on the calling (window) thread: the command table first, then the
  // default processing. A WM_COMMAND that arrives while a command handler runs is dropped: one command
  // at a time.
  void Send(std::uint32_t message, WParam wParam, LParam lParam);
  void SendCommand(int id) { Send(WmCommand, CommandParam(id), 0); }
  // What the window does with a message its table does not take: ids 1 and 2 end the dialog; system
  // commands get the system's processing (SC_CLOSE becomes IDCANCEL, SC_MOVE moves...).
  void DefaultProcessing(std::uint32_t message, WParam wParam, LParam lParam);
  void EndDialog(int result);

  // Runs the dialog until EndDialog: OnInitDialog first, the focus on the first control in tab order
  // when it returns true. Returns EndDialog's result, or -1 when the window could not be made (no
  // display, a bad template).
  int DoModal(void* owner = nullptr);

  // True once the session ended under the window (WM_ENDSESSION): the program is going.
  bool WindowDestroyed() const { return destroyed_; }
  // What the window does when the session ends under it: the process ends on return, asking nothing.
  // The default ends the dialog with IDCANCEL.
  virtual void OnWindowDestroyed() { EndDialog(IdCancel); }

 protected:
  virtual bool OnInitDialog() { return true; }

 private:
  friend struct Win32DialogProcedure;
  struct MenuItem {
    WParam command;
    std::string text;
  };

  bool Opened(void* window);
  std::intptr_t WindowMessage(std::uint32_t message, WParam wParam, LParam lParam);
  void Closing();
  void AppendToSystemMenu(const MenuItem& item);
  void ShowIcon();

  DialogTemplate template_;
  void* module_;
  void* window_ = nullptr;
  DialogBaseUnits base_;
  Win32Controls controls_;
  CommandTable commands_;
  Win32WindowHandle handle_;
  std::vector<MenuItem> menuItems_;
  int icon_ = 0;
  bool watchDevices_ = false;
  std::unique_ptr<platform::DeviceNotification> devices_;
  bool inCommand_ = false;
  bool destroyed_ = false;
};

}  // namespace dialogs
