// The clock in use: the system's, unless a test installed another.
#include "platform/clock.h"

namespace platform {
namespace {
Clock* installed = nullptr;
}

void InstallClock(Clock* clock) { installed = clock; }

std::uint32_t TickCount() { return installed ? installed->TickCount() : SystemTickCount(); }

void SleepMs(std::uint32_t ms) {
  if (installed) {
    installed->SleepMs(ms);
  } else {
    SystemSleepMs(ms);
  }
}

}  // namespace platform
