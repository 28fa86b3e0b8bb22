// The nearest errno value of each Win32 error that a device call reports.
#include "platform/win32/win32_errors.h"

#include <cerrno>

namespace platform {

int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return EBUSY;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOTSUP;
    case ERROR_OPERATION_ABORTED: return ECANCELED;
    case ERROR_SEM_TIMEOUT: return ETIMEDOUT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

bool FailWithLastError() {
  // Call this directly after the failing call, before another call replaces the last error;
  // ERROR_SHARING_VIOLATION, for example, leaves EBUSY.
  errno = ErrnoFromWin32(GetLastError());
  return false;
}

}  // namespace platform
