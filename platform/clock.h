// The 32-bit millisecond tick counter and sleep that all time-outs are measured with.
// Tests install a fake clock to cross the counter's wrap or hit a time-out exactly.
//
// Threads: TickCount and SleepMs from any thread. InstallClock only while no other thread reads the
// clock (before a test starts its threads, after they have ended).
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t TickCount() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 (CLOCK_MONOTONIC underneath, GetTickCount
// on Windows).
std::uint32_t TickCount();
void SleepMs(std::uint32_t ms);

// The system's own clock, whatever is installed.
std::uint32_t SystemTickCount();
void SystemSleepMs(std::uint32_t ms);

// Installs a clock in place of the system's; null restores the system clock.
void InstallClock(Clock* clock);

}  // namespace platform
