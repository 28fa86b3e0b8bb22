// Posting through the handle's queue and PostMessageW wake-ups.
#include "dialogs/win32/win32_window_handle.h"

#include <windows.h>

namespace dialogs {

std::uint32_t Win32WindowHandle::WakeMessage() { return WM_APP + 0x3F00; }

void Win32WindowHandle::Post(std::uint32_t message, WParam wParam, LParam lParam) {
  // Under the lock, so that Gone cannot come between the check and the wake-up of a window that then
  // no longer exists (its number could already name another window).
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::Gone) return;
  queue_.push_back({message, wParam, lParam});
  if (state_ == State::Open && !PostMessageW(static_cast<HWND>(window_), WakeMessage(), 0, 0)) {
    queue_.pop_back();  // the thread's queue is full: dropped, as PostMessageW would drop it
  }
}

void Win32WindowHandle::Opened(void* window) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::Open;
  window_ = window;
  for (size_t i = 0; i < queue_.size(); ++i) PostMessageW(static_cast<HWND>(window_), WakeMessage(), 0, 0);
}

void Win32WindowHandle::Gone() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::Gone;
  window_ = nullptr;
  queue_.clear();
}

std::optional<PostedMessage> Win32WindowHandle::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Open || queue_.empty()) return std::nullopt;
  PostedMessage message = queue_.front();
  queue_.pop_front();
  return message;
}

}  // namespace dialogs
