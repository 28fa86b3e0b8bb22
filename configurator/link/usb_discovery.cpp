// Discovery of the USB printer: the first interface of the USB printer class, its device path and
// two properties as conditions, then the open. Silent: every failure means no printer.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "configurator/link/link_state.h"
#include "configurator/link/printer_link.h"
#include "platform/device_backend.h"

namespace PrinterLink {

int FindUsbPrinter() {
  auto& link = detail::Link();
  platform::DeviceBackend& devices = platform::Devices();
  const platform::DeviceSet set = devices.OpenDeviceSet(platform::DeviceClass::UsbPrinter);
  if (set == platform::InvalidDeviceSet) return 0;

  bool found = false;
  platform::DeviceInterface iface;
  for (std::uint32_t index = 0; devices.EnumDeviceInterface(set, index, iface);) {
    ++index;
    const std::uint32_t size = devices.DeviceInterfaceDetailSize(set, iface);
    // Too small to hold even the terminating NUL: the same as a failing detail read.
    char* detail = size >= 1 ? new (std::nothrow) char[size]() : nullptr;
    if (size >= 1 && !detail) continue;  // out of memory: the only way on to a further interface
    platform::DeviceInfo info;
    if (!detail || !devices.GetDeviceInterfaceDetail(set, iface, detail, size, info)) {
      delete[] detail;
      devices.DestroyDeviceSet(set);
      return 0;
    }
    const std::size_t length = strnlen(detail, size);
    if (length >= detail::DevicePathSize) {
      // Cut short, the path would name another device or none: no printer rather than a wrong one.
      delete[] detail;
      devices.DestroyDeviceSet(set);
      return 0;
    }
    std::memcpy(link.usbDevicePath, detail, length);
    link.usbDevicePath[length] = '\0';
    delete[] detail;

    std::memset(link.driverKey, 0, sizeof link.driverKey);
    if (!devices.GetDeviceProperty(set, info, platform::DeviceProperty::Driver, link.driverKey,
                                   sizeof link.driverKey)) {
      devices.DestroyDeviceSet(set);
      return 0;
    }
    std::memset(link.location, 0, sizeof link.location);
    if (!devices.GetDeviceProperty(set, info, platform::DeviceProperty::LocationInformation, link.location,
                                   sizeof link.location)) {
      devices.DestroyDeviceSet(set);
      return 0;
    }
    CloseUsbPrinter();
    errno = 0;
    link.usbHandle = devices.Open(link.usbDevicePath, platform::OpenOptions{.exclusive = false});
    found = link.usbHandle != platform::InvalidHandle;
    if (!found) {
      link.usbTrouble = std::string("the USB printer ") + link.usbDevicePath + " could not be opened";
      if (errno != 0) link.usbTrouble += std::string(": ") + std::strerror(errno);
    }
    break;  // a failed open does not try the next interface
  }
  devices.DestroyDeviceSet(set);
  return found ? 1 : 0;
}

}  // namespace PrinterLink
