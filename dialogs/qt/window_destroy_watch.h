// Notices when a window's native window is destroyed by another client (xdotool windowclose, a
// crashed window manager's clean-up), so the program does not live on with nothing on screen.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <functional>

namespace dialogs {

class WindowDestroyWatch : public QAbstractNativeEventFilter {
 public:
  // Calls onDestroyed (on the window's thread, from the event dispatch) once the native window of
  // `window` is destroyed while the widget still exists. Installed on the application while alive.
  WindowDestroyWatch(QWidget* window, std::function<void()> onDestroyed);
  ~WindowDestroyWatch() override;
  WindowDestroyWatch(const WindowDestroyWatch&) = delete;
  WindowDestroyWatch& operator=(const WindowDestroyWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget* window_;
  std::function<void()> onDestroyed_;
  bool fired_ = false;
};

}  // namespace dialogs
