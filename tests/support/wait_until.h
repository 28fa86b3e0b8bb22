// Waiting in tests for what another thread or process does: the condition is polled until it holds
// or a generous limit passes, so a loaded machine slows a test down instead of failing it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// True once the condition holds; false when it still did not after limit.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testing_support
