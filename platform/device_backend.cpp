// The process-wide backend: the POSIX one unless a test installed another.
#include "platform/device_backend.h"

#include "platform/posix_backend.h"

namespace platform {
namespace {
DeviceBackend* installed = nullptr;
}

DeviceBackend& Devices() {
  if (installed) return *installed;
  static PosixBackend posix;
  return posix;
}

void InstallBackend(DeviceBackend* backend) { installed = backend; }

}  // namespace platform
