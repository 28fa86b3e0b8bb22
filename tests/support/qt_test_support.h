// Qt pieces of the window tests: one QApplication for the test program, and a hook that acts on the
// next modal window (a message box, the About box) once its own event loop runs.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testing_support {

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "kv5300_window_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own globals go first, and an application torn down after them crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Calls act with the first modal window other than `besides` that becomes active, from inside that
// window's event loop. Gives up after timeoutMs.
inline void OnNextModal(const std::function<void(QWidget*)>& act, QWidget* besides = nullptr, int timeoutMs = 10000) {
  auto* timer = new QTimer(&TestApplication());
  auto waited = std::make_shared<int>(0);
  QPointer<QWidget> skip(besides);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act, waited, skip, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    *waited += 5;
    if (modal != nullptr && modal != skip.data()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    } else if (*waited > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(5);
}

// Runs the event loop until done() holds or timeoutMs passes.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  for (int waited = 0; !done(); waited += 5) {
    if (waited > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace testing_support
