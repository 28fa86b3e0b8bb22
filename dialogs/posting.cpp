// The queued form of a window handle.
#include "dialogs/posting.h"

#include <chrono>

namespace dialogs {

void MessageQueue::Post(std::uint32_t message, WParam wParam, LParam lParam) {
  // Notified under the lock: the taker may destroy the queue as soon as it sees the message.
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back({message, wParam, lParam});
  arrived_.notify_all();
}

std::optional<PostedMessage> MessageQueue::Take(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !queue_.empty(); })) {
    return std::nullopt;
  }
  PostedMessage m = queue_.front();
  queue_.pop_front();
  return m;
}

std::optional<PostedMessage> MessageQueue::TryTake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  PostedMessage m = queue_.front();
  queue_.pop_front();
  return m;
}

}  // namespace dialogs
