// A modal dialog window on Qt Widgets, built from a template: its items as widgets, its controls by
// id, its window handle, its context menu as the system menu (right-click on the background: "Close",
// then the items a window adds), file dialogs, and device changes from the udev monitor. Clicks on
// buttons arrive as WM_COMMAND with the button's id; Enter sends the default button's id (1 when the
// template has none, or the focused push button's own); Esc and the close box send 2; an editable
// list's field, changed by the user, sends CBN_EDITCHANGE. A window destroyed by another client
// dismisses its open boxes and calls OnWindowDestroyed.
#pragma once

#include <QDialog>
#include <QMenu>
#include <memory>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/qt/qt_controls.h"
#include "dialogs/qt/qt_window_handle.h"
#include "dialogs/qt/template_builder.h"
#include "dialogs/qt/window_destroy_watch.h"

class QSocketNotifier;

namespace platform {
class DeviceMonitor;
}

namespace dialogs {

class QtDialog : public QDialog, public Dialog {
 public:
  // The pictures of Icon and Picture items come from images, by default the program's resources
  // (ResourceImage).
  explicit QtDialog(DialogTemplate dialog, const ImageLoader& images = {}, QWidget* parent = nullptr);
  ~QtDialog() override;

  // The dialog font's units, measured when first needed (here, building the items, showing the
  // window): a box shown before the window is built loads no font of the window's. The window's size
  // in pixels is fixed then too.
  DialogBaseUnits BaseUnits();
  // The widgets of the template's items, in template order. They are built when first asked for (here,
  // ControlsById, showing the window): a box that OnInitDialog shows before it touches a control
  // comes up without waiting for them.
  const std::vector<QWidget*>& Items();
  QtControls& ControlsById() override;
  QtWindowHandle& Handle() override { return handle_; }

  void AddSystemMenuItem(WParam command, const std::string& text, bool newGroup = true) override;
  QMenu* SystemMenu() const { return systemMenu_; }

  void EndDialog(int result) override;
  int DoModal() override;

  std::string ChooseOpenFile(const std::string& caption, const std::vector<FileFilter>& filters) override;
  std::string ChooseSaveFile(const std::string& caption, const std::vector<FileFilter>& filters) override;
  void PumpPostedMessages() override;
  void SetIcon(int resource) override;
  bool WatchDeviceChanges() override;
  void StopWatchingDeviceChanges() override;

  void accept() override { SendCommand(IdOk); }
  void reject() override { SendCommand(IdCancel); }

  // Takes the destruction of the native window as reported by the platform.
  void NativeWindowDestroyed();

 protected:
  void FocusFirstControl() override;

  bool event(QEvent* event) override;
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void RouteEnter();
  void Measure();
  void BuildItems();

  DialogBaseUnits base_;
  bool measured_ = false;
  ImageLoader images_;
  bool built_ = false;
  std::vector<QWidget*> items_;
  QtControls controls_;
  QtWindowHandle handle_;
  QMenu* systemMenu_;
  bool ending_ = false;
  std::unique_ptr<platform::DeviceMonitor> monitor_;
  QSocketNotifier* deviceNotifier_ = nullptr;
  WindowDestroyWatch destroyWatch_{this, [this] { NativeWindowDestroyed(); }};
};

// A filter pattern for a file system whose names are case-sensitive: each letter of "*.HEX" becomes
// "[hH]"… so it matches as Windows matches; patterns joined by ';' become Qt's space-separated list.
QString CaseBlindPattern(const std::string& pattern);

}  // namespace dialogs
