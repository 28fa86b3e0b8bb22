// A window handle on Win32: Post from any thread queues the message and wakes the window with
// PostMessageW; the window's thread takes one message per wake-up, in the order posted, also inside
// the modal loops of message boxes and file dialogs. One wake-up is outstanding at a time, so the
// thread's queue never fills with them. The handle belongs to its dialog and lives as long as it:
// every thread that posts to it has ended before the dialog is destroyed.
//
// Messages posted before the window opens wait for it; once the window is gone, what is still queued
// and everything posted later is dropped. Like the system's own queue, the handle holds at most
// QueueLimit messages and drops what comes beyond. The posted numbers travel in the handle's own queue,
// never as window messages, so a posted WM_USER + n cannot be taken for one of the dialog manager's
// own (DM_GETDEFID is WM_USER).
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "dialogs/posting.h"

namespace dialogs {

class Win32WindowHandle : public WindowHandle {
 public:
  // The window message that wakes the window for the next posted message.
  static std::uint32_t WakeMessage();
  // The system's default quota of posted messages per thread.
  static constexpr size_t QueueLimit = 10000;

  Win32WindowHandle() = default;
  Win32WindowHandle(const Win32WindowHandle&) = delete;
  Win32WindowHandle& operator=(const Win32WindowHandle&) = delete;

  void Post(std::uint32_t message, WParam wParam, LParam lParam) override;

  // The window's side, on its thread. Opened: wakes the window for what waits already.
  void Opened(void* window);
  // Gone: drops what waits, and every later post.
  void Gone();
  // The next message for a wake-up, after waking the window again for the one after it; nothing when
  // the window has gone meanwhile.
  std::optional<PostedMessage> Take();

 private:
  enum class State { NotOpen, Open, Gone };
  void WakeLocked();
  std::mutex mutex_;
  State state_ = State::NotOpen;
  void* window_ = nullptr;  // HWND while open
  bool wakePending_ = false;
  std::deque<PostedMessage> queue_;
};

}  // namespace dialogs
