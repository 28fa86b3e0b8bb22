// A modal dialog window built from a template: its items as widgets, its controls by id, its command
// table, its window handle and its context menu. Clicks on buttons arrive as WM_COMMAND with the
// button's id; Enter sends the default button's id (1 when the template has none, or the focused
// push button's own); Esc and the close box send 2. Ids 1 and 2 end the dialog unless the table
// binds them. A window destroyed by another client dismisses its open boxes and calls
// OnWindowDestroyed. Windows derive from it and bind their handlers in the command table.
#pragma once

#include <QDialog>
#include <QMenu>
#include <vector>

#include "dialogs/command_table.h"
#include "dialogs/dialog_template.h"
#include "dialogs/qt/qt_controls.h"
#include "dialogs/qt/qt_window_handle.h"
#include "dialogs/qt/template_builder.h"
#include "dialogs/qt/window_destroy_watch.h"

namespace dialogs {

class QtDialog : public QDialog {
 public:
  QtDialog(DialogTemplate dialog, const ImageLoader& images = {}, QWidget* parent = nullptr);

  const DialogTemplate& Template() const { return template_; }
  DialogBaseUnits BaseUnits() const { return base_; }
  // The widgets of the template's items, in template order.
  const std::vector<QWidget*>& Items() const { return items_; }
  QtControls& ControlsById() { return controls_; }
  CommandTable& Commands() { return commands_; }
  // The window's own handle, for workers and callbacks to post to. It lives as long as the window:
  // a window that hands it to another thread joins that thread before it is destroyed.
  QtWindowHandle& Handle() { return handle_; }

  // Adds an item to the end of the context menu (right-click on the dialog's background), after a
  // separator; choosing it sends WM_SYSCOMMAND with the command.
  void AddSystemMenuItem(WParam command, const QString& text);
  QMenu* SystemMenu() const { return systemMenu_; }

  // Delivers a message at once on the calling (window) thread: the command table first, then the
  // default processing. A click that arrives while a command handler runs is dropped: one command
  // at a time.
  void Send(std::uint32_t message, WParam wParam, LParam lParam);
  void SendCommand(int id) { Send(WmCommand, CommandParam(id), 0); }
  // What the window does with a message its table does not take.
  void DefaultProcessing(std::uint32_t message, WParam wParam, LParam lParam);
  void EndDialog(int result);

  // Runs OnInitDialog and puts the focus on the first control in tab order when it returns true.
  void InitDialog();
  // InitDialog, then shows the window modally until EndDialog; returns EndDialog's result.
  int DoModal();

  void accept() override { SendCommand(IdOk); }
  void reject() override { SendCommand(IdCancel); }

  // True once another client destroyed the window (see OnWindowDestroyed).
  bool WindowDestroyed() const { return destroyed_; }
  // What the window does when another client destroyed it: the program is to end as on its close,
  // asking nothing. Called from the event loop after the open boxes were dismissed. The default ends
  // the dialog with IDCANCEL.
  virtual void OnWindowDestroyed() { EndDialog(IdCancel); }
  // Takes the destruction of the native window as reported by the platform.
  void NativeWindowDestroyed();

 protected:
  virtual bool OnInitDialog() { return true; }

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void RouteEnter();

  DialogTemplate template_;
  DialogBaseUnits base_;
  std::vector<QWidget*> items_;
  QtControls controls_;
  CommandTable commands_;
  QtWindowHandle handle_;
  QMenu* systemMenu_;
  bool ending_ = false;
  bool inCommand_ = false;
  bool destroyed_ = false;
  WindowDestroyWatch destroyWatch_{this, [this] { NativeWindowDestroyed(); }};
};

}  // namespace dialogs
