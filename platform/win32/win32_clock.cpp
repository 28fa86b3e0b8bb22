// The system's clock on Windows: GetTickCount and Sleep.
#include <windows.h>

#include "platform/clock.h"

namespace platform {

std::uint32_t SystemTickCount() { return GetTickCount(); }

void SystemSleepMs(std::uint32_t ms) { Sleep(ms); }

}  // namespace platform
