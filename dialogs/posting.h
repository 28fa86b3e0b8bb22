// Posted window messages: workers and callbacks post to a window handle from any thread; the
// handle delivers the messages in order on its own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace dialogs {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;

constexpr std::uint32_t WmUser = 0x0400;

struct PostedMessage {
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  // Never blocks on the receiver; safe from any thread.
  virtual void Post(std::uint32_t message, WParam wParam, LParam lParam) = 0;
};

// A handle whose messages wait in a queue until its owner takes them: the CLI's main loop and the
// tests' recorder.
class MessageQueue : public WindowHandle {
 public:
  void Post(std::uint32_t message, WParam wParam, LParam lParam) override;
  // Waits up to timeoutMs for the next message; nothing when none came.
  std::optional<PostedMessage> Take(int timeoutMs);
  std::optional<PostedMessage> TryTake();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<PostedMessage> queue_;
};

}  // namespace dialogs
