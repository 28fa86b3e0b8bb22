// System clock on CLOCK_MONOTONIC, replaceable for tests.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {
Clock* installed = nullptr;
}

void InstallClock(Clock* clock) { installed = clock; }

std::uint32_t TickCount() {
  if (installed) return installed->TickCount();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void SleepMs(std::uint32_t ms) {
  if (installed) {
    installed->SleepMs(ms);
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
