// A modal dialog window as window classes see it, free of any toolkit: its template, its controls by
// id, its command table, its window handle, its system menu, and the few services a window asks of
// its toolkit (file dialogs, waiting while posted messages are taken, its icon, device changes).
// Each toolkit implements it once (dialogs/qt/ QtDialog, dialogs/win32/ Win32Dialog); a window class
// derives from dialogs::ToolkitDialog (dialogs/toolkit_dialog.h), so its handlers are written once.
//
// Messages reach the window through Send and its CommandTable: button clicks as WM_COMMAND with the
// button's id (BN_CLICKED), an editable list's typed text as WM_COMMAND with CBN_EDITCHANGE, Enter as
// the focused push button's id, else the template's default button's, else IDOK; Esc and the close
// box as IDCANCEL; posted messages as themselves; system-menu items as WM_SYSCOMMAND; device changes
// as WM_DEVICECHANGE once WatchDeviceChanges started. IDOK and IDCANCEL end the dialog unless the
// table binds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/command_table.h"
#include "dialogs/controls.h"
#include "dialogs/dialog_template.h"
#include "dialogs/posting.h"

namespace dialogs {

// One entry of a file dialog's type list: the label it shows and the names it lists. pattern holds
// one or more wildcard patterns joined by ';' ("*.HEX", "*.json", "*"), matched regardless of case as
// Windows matches names; a toolkit on a case-sensitive system widens them itself.
struct FileFilter {
  std::string label;
  std::string pattern;
};

class Dialog {
 public:
  explicit Dialog(DialogTemplate dialog) : template_(std::move(dialog)) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate& Template() const { return template_; }
  CommandTable& Commands() { return commands_; }
  virtual Controls& ControlsById() = 0;
  // The window's own handle, for workers and callbacks to post to. It lives as long as the window:
  // a window that hands it to another thread joins that thread before it is destroyed.
  virtual WindowHandle& Handle() = 0;

  // Adds an item to the end of the system menu; choosing it sends WM_SYSCOMMAND with the command (low
  // four bits clear). newGroup puts a separator before it.
  virtual void AddSystemMenuItem(WParam command, const std::string& text, bool newGroup = true) = 0;

  // Delivers a message at once on the calling (window) thread: the command table first, then
  // DefaultProcessing. A WM_COMMAND that arrives while a command handler runs is dropped: one
  // command at a time.
  void Send(std::uint32_t message, WParam wParam, LParam lParam);
  void SendCommand(int id) { Send(WmCommand, CommandParam(id), 0); }
  // What the window does with a message its table does not take: IDOK and IDCANCEL clicks end the
  // dialog, SC_CLOSE is IDCANCEL. A toolkit adds its own system's defaults (moving, minimising).
  virtual void DefaultProcessing(std::uint32_t message, WParam wParam, LParam lParam);
  virtual void EndDialog(int result) = 0;

  // Runs OnInitDialog and puts the focus on the first control in tab order when it returns true.
  void InitDialog();
  // InitDialog, then shows the window modally until EndDialog; returns EndDialog's result.
  virtual int DoModal() = 0;

  // True once another client destroyed the window (see OnWindowDestroyed).
  bool WindowDestroyed() const { return destroyed_; }
  // What the window does when another client destroyed it: the program is to end as on its close,
  // asking nothing. Called from the event loop after the open boxes were dismissed. The default ends
  // the dialog with IDCANCEL.
  virtual void OnWindowDestroyed() { EndDialog(IdCancel); }

  // The system's dialog for an existing file to open, or a file to save (which asks before replacing
  // one), owned by this window, with the filters in order and the first selected. Returns the UTF-8
  // path, or empty when cancelled.
  virtual std::string ChooseOpenFile(const std::string& caption, const std::vector<FileFilter>& filters) = 0;
  virtual std::string ChooseSaveFile(const std::string& caption, const std::vector<FileFilter>& filters) = 0;

  // Delivers the posted messages that are waiting and repaints, without taking user input: for a
  // window that waits on its own thread (for workers to end) and must not look hung meanwhile.
  virtual void PumpPostedMessages() = 0;

  // The window's icon (title bar, task bar) from the program's icon resource of that number.
  virtual void SetIcon(int resource) = 0;

  // Starts delivering arrivals and removals of USB printers as WM_DEVICECHANGE (one per event; the
  // parameters say nothing the window uses). False when the system offers no such notice: the window
  // then goes without. StopWatchingDeviceChanges is also done when the window goes.
  virtual bool WatchDeviceChanges() = 0;
  virtual void StopWatchingDeviceChanges() = 0;

 protected:
  virtual bool OnInitDialog() { return true; }
  // Focus on the first enabled, visible control with a tab stop, in template order.
  virtual void FocusFirstControl() = 0;
  // For the toolkit: the native window was destroyed by another client.
  void MarkWindowDestroyed() { destroyed_ = true; }

 private:
  DialogTemplate template_;
  CommandTable commands_;
  bool inCommand_ = false;
  bool destroyed_ = false;
};

}  // namespace dialogs
