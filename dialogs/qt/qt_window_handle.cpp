// Posting through the receiver's event queue, guarded against a receiver that is gone.
#include "dialogs/qt/qt_window_handle.h"

#include <QCoreApplication>

namespace dialogs {

QEvent::Type PostedMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QtWindowHandle::Post(std::uint32_t message, WParam wParam, LParam lParam) {
  // Under the lock, so Detach cannot finish between the check and the post.
  std::lock_guard<std::mutex> lock(mutex_);
  if (receiver_ != nullptr) QCoreApplication::postEvent(receiver_, new PostedMessageEvent(message, wParam, lParam));
}

void QtWindowHandle::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_ = nullptr;
}

}  // namespace dialogs
