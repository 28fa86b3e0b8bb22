// The X11 form: a DestroyNotify for the window's own id. Other platforms report no such event.
#include "dialogs/qt/window_destroy_watch.h"

#include <QCoreApplication>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define KV5300_HAVE_XCB 1
#endif

namespace dialogs {

WindowDestroyWatch::WindowDestroyWatch(QWidget* window, std::function<void()> onDestroyed)
    : window_(window), onDestroyed_(std::move(onDestroyed)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowDestroyWatch::~WindowDestroyWatch() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowDestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef KV5300_HAVE_XCB
  if (fired_ || eventType != "xcb_generic_event_t" || !window_->testAttribute(Qt::WA_WState_Created)) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  if (destroyed->window != static_cast<xcb_window_t>(window_->winId())) return false;
  fired_ = true;
  onDestroyed_();
#else
  (void)eventType;
  (void)message;
#endif
  // Qt sees the event as well: it only forgets the window.
  return false;
}

}  // namespace dialogs
