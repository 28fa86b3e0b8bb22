// A window handle on Qt: Post from any thread puts the message into the receiver's event queue, and
// the receiver's thread gets them in the order they were posted. The handle belongs to its window
// and lives as long as it: every thread that posts to it has ended before the window is destroyed.
// Messages still queued when the window goes are dropped with it.
#pragma once

#include <QEvent>
#include <QObject>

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
  QtWindowHandle(const QtWindowHandle&) = delete;
  QtWindowHandle& operator=(const QtWindowHandle&) = delete;
  void Post(std::uint32_t message, WParam wParam, LParam lParam) override;

 private:
  QObject* const receiver_;
};

}  // namespace dialogs
