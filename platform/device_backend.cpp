// The process-wide backend: the system's unless a test installed another.
#include "platform/device_backend.h"

namespace platform {
namespace {
DeviceBackend* installed = nullptr;
}

DeviceBackend& Devices() { return installed ? *installed : SystemBackend(); }

void InstallBackend(DeviceBackend* backend) { installed = backend; }

}  // namespace platform
