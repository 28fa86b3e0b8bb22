// Posting through the receiver's event queue.
#include "dialogs/qt/qt_window_handle.h"

#include <QCoreApplication>

namespace dialogs {

QEvent::Type PostedMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QtWindowHandle::Post(std::uint32_t message, WParam wParam, LParam lParam) {
  // postEvent is safe from any thread; the receiver's thread delivers in posting order.
  QCoreApplication::postEvent(receiver_, new PostedMessageEvent(message, wParam, lParam));
}

}  // namespace dialogs
