// A window handle on Qt: Post from any thread puts the message into the receiver's event queue, and
// the receiver's thread gets them in the order they were posted. Once detached (the window is gone)
// posts are dropped, so a worker that outlives its window never reaches freed memory.
#pragma once

#include <QEvent>
#include <QObject>
#include <mutex>

#include "dialogs/posting.h"

namespace dialogs {

class PostedMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  PostedMessageEvent(std::uint32_t message, WParam wParam, LParam lParam)
      : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
  std::uint32_t message;
  WParam wParam;
  LParam lParam;
};

class QtWindowHandle : public WindowHandle {
 public:
  explicit QtWindowHandle(QObject* receiver) : receiver_(receiver) {}
  void Post(std::uint32_t message, WParam wParam, LParam lParam) override;
  // Called by the receiver before it goes; later posts are dropped.
  void Detach();

 private:
  std::mutex mutex_;
  QObject* receiver_;
};

}  // namespace dialogs
