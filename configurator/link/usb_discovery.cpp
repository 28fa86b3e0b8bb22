// Discovery of the USB printer: the first interface of the USB printer class, its device path and
// two properties as conditions, then the open. Silent: every failure means no printer.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "configurator/link/link_state.h"
#include "configurator/link/printer_link.h"
#include "platform/device_backend.h"

namespace PrinterLink {
namespace {

// The device set of one discovery, destroyed when the discovery returns, whichever way.
class DeviceSetHold {
 public:
  explicit DeviceSetHold(platform::DeviceBackend& devices)
      : devices_(devices), set_(devices.OpenDeviceSet(platform::DeviceClass::UsbPrinter)) {}
  ~DeviceSetHold() {
    if (set_ != platform::InvalidDeviceSet) devices_.DestroyDeviceSet(set_);
  }
  DeviceSetHold(const DeviceSetHold&) = delete;
  DeviceSetHold& operator=(const DeviceSetHold&) = delete;

  platform::DeviceSet Set() const { return set_; }

 private:
  platform::DeviceBackend& devices_;
  platform::DeviceSet set_;
};

}  // namespace

int FindUsbPrinter() {
  auto& link = detail::Link();
  platform::DeviceBackend& devices = platform::Devices();
  const DeviceSetHold hold(devices);
  const platform::DeviceSet set = hold.Set();
  if (set == platform::InvalidDeviceSet) return 0;

  platform::DeviceInterface iface;
  for (std::uint32_t index = 0; devices.EnumDeviceInterface(set, index, iface);) {
    ++index;
    const std::uint32_t size = devices.DeviceInterfaceDetailSize(set, iface);
    // Too small to hold even the terminating NUL: the same as a failing detail read. The size comes
    // from the device, so the buffer is taken without throwing: out of memory is the only way on to
    // a further interface.
    std::unique_ptr<char[]> detail(size >= 1 ? new (std::nothrow) char[size]() : nullptr);
    if (size >= 1 && !detail) continue;
    platform::DeviceInfo info;
    if (!detail || !devices.GetDeviceInterfaceDetail(set, iface, detail.get(), size, info)) return 0;
    const std::size_t length = strnlen(detail.get(), size);
    // Cut short, the path would name another device or none: no printer rather than a wrong one.
    if (length >= detail::DevicePathSize) return 0;
    std::memcpy(link.usbDevicePath, detail.get(), length);
    link.usbDevicePath[length] = '\0';

    std::memset(link.driverKey, 0, sizeof link.driverKey);
    if (!devices.GetDeviceProperty(set, info, platform::DeviceProperty::Driver, link.driverKey,
                                   sizeof link.driverKey)) {
      return 0;
    }
    std::memset(link.location, 0, sizeof link.location);
    if (!devices.GetDeviceProperty(set, info, platform::DeviceProperty::LocationInformation, link.location,
                                   sizeof link.location)) {
      return 0;
    }
    CloseUsbPrinter();
    errno = 0;
    link.usbHandle = devices.Open(link.usbDevicePath, platform::OpenOptions{.exclusive = false});
    if (link.usbHandle == platform::InvalidHandle) {
      link.usbTrouble = std::string("the USB printer ") + link.usbDevicePath + " could not be opened";
      if (errno != 0) link.usbTrouble += std::string(": ") + std::strerror(errno);
      return 0;  // a failed open does not try the next interface
    }
    return 1;
  }
  return 0;
}

}  // namespace PrinterLink
