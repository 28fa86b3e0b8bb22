// A window of either toolkit opened as its program opens it (DoModal), with a test body run from the
// window's own message loop once it is initialised; the window ends after the body. Only the Qt-free
// dialog API is used, so one test body runs on Qt and on Win32 alike.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "dialogs/dialog.h"

namespace testing_support {

// A message number no window of ours uses.
constexpr std::uint32_t RunTestBodyMessage = dialogs::WmUser + 0x7F0;

template <class Window>
class OpenedWindow : public Window {
 public:
  using Window::Window;
  using Body = std::function<void(Window&)>;

  // Returns DoModal's result, or -1 when the toolkit could make no window (no display); then the body
  // did not run.
  int Run(Body body) {
    body_ = std::move(body);
    ran_ = false;
    return this->DoModal();
  }
  bool BodyRan() const { return ran_; }

 protected:
  bool OnInitDialog() override {
    const bool focusFirst = Window::OnInitDialog();
    this->Commands().OnMessage(RunTestBodyMessage, [this](dialogs::WParam, dialogs::LParam) {
      ran_ = true;
      body_(*this);
      this->EndDialog(dialogs::IdCancel);
    });
    this->Handle().Post(RunTestBodyMessage, 0, 0);
    return focusFirst;
  }

 private:
  Body body_;
  bool ran_ = false;
};

// Waits on the window's thread for what its workers post: the posted messages are delivered meanwhile.
inline bool PumpUntil(dialogs::Dialog& window, const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    window.PumpPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testing_support
