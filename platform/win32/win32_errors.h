// Win32 error codes as the errno values that the layers above read after a failed platform call.
#pragma once

#include <windows.h>

namespace platform {

int ErrnoFromWin32(DWORD error);
// Sets errno from GetLastError() and returns false, for a failing call's return.
bool FailWithLastError();

}  // namespace platform
