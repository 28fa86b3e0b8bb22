// Posting through the handle's queue and PostMessageW wake-ups.
#include "dialogs/win32/win32_window_handle.h"

#include <windows.h>

namespace dialogs {

std::uint32_t Win32WindowHandle::WakeMessage() { return WM_APP + 0x3F00; }

void Win32WindowHandle::WakeLocked() {
  if (state_ != State::Open || wakePending_ || queue_.empty()) return;
  wakePending_ = PostMessageW(static_cast<HWND>(window_), WakeMessage(), 0, 0) != FALSE;
}

void Win32WindowHandle::Post(std::uint32_t message, WParam wParam, LParam lParam) {
  // Under the lock, so that Gone cannot come between the check and the wake-up of a window that then
  // no longer exists (its number could already name another window).
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::Gone || queue_.size() >= QueueLimit) return;
  queue_.push_back({message, wParam, lParam});
  WakeLocked();
}

void Win32WindowHandle::Opened(void* window) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::Open;
  window_ = window;
  wakePending_ = false;
  WakeLocked();
}

void Win32WindowHandle::Gone() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::Gone;
  window_ = nullptr;
  queue_.clear();
}

std::optional<PostedMessage> Win32WindowHandle::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  wakePending_ = false;
  if (state_ != State::Open || queue_.empty()) return std::nullopt;
  PostedMessage message = queue_.front();
  queue_.pop_front();
  // Before the message is handled: a box its handler opens takes the next one in its own loop.
  WakeLocked();
  return message;
}

}  // namespace dialogs
