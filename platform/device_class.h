// Device interface classes and their enumeration, shaped like SetupAPI: a set of the present devices
// of one class, interfaces by index, an interface's detail (its device path) and two properties of
// the device behind it.
#pragma once

#include <cstdint>

namespace platform {

enum class DeviceClass { UsbPrinter };

using DeviceSet = std::int32_t;
constexpr DeviceSet InvalidDeviceSet = -1;

struct DeviceInterface {
  std::uint32_t index = 0;
};

// Names the device behind an interface once its detail has been read.
struct DeviceInfo {
  std::uint32_t device = 0;
};

enum class DeviceProperty {
  Driver,               // the driver bound to the device
  LocationInformation,  // where the device sits on its bus
};

}  // namespace platform
