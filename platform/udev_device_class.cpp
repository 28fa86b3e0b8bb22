// The USB printer class of the POSIX backend from libudev: the usbmisc devices named lp*. The device
// path is the device node, the driver that of the parent USB interface (usblp), the location the
// name of the parent USB device (for example 1-2.3). A set is a snapshot taken when it is opened.
#include <libudev.h>

#include <cstring>

#include "platform/posix_backend.h"

namespace platform {
namespace {

// Lists USB printers through libudev and answers later questions from the stored copy.
// OpenDeviceSet does all the udev work, copies each device's strings into entries and files them
// in sets_ under a new number. The other methods look that number up under mutex_ and never go
// back to udev, so a printer plugged in later shows up only in a newly opened set. The caller
// steps through indexes with EnumDeviceInterface, asks for the size and the path, then for
// properties, and at last calls DestroyDeviceSet to drop the entries.
std::optional<std::string> Text(const char* value) {
  if (!value) return std::nullopt;
  return std::string(value);
}

bool CopyOut(const std::string& value, char* buffer, std::uint32_t size) {
  // size counts the terminating zero: "/dev/usb/lp0" has 12 characters and needs 13 bytes. A
  // buffer too small is left untouched, never filled with a cut-off string.
  if (!buffer || value.size() + 1 > size) return false;
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  return true;
}

}  // namespace

DeviceSet PosixBackend::OpenDeviceSet(DeviceClass deviceClass) {
  if (deviceClass != DeviceClass::UsbPrinter) return InvalidDeviceSet;
  udev* context = udev_new();
  if (!context) return InvalidDeviceSet;
  udev_enumerate* enumerate = udev_enumerate_new(context);
  if (!enumerate) {
    udev_unref(context);
    return InvalidDeviceSet;
  }
  udev_enumerate_add_match_subsystem(enumerate, "usbmisc");
  udev_enumerate_add_match_sysname(enumerate, "lp*");
  // No match is not a failure: the scan succeeds and the caller gets a valid set with no entries.
  if (udev_enumerate_scan_devices(enumerate) < 0) {
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    return InvalidDeviceSet;
  }
  std::vector<DeviceEntry> entries;
  udev_list_entry* item = nullptr;
  udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumerate)) {
    udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(item));
    if (!device) continue;
    DeviceEntry entry;
    // A device without a node stays in the set with an empty path, whereas a missing driver or
    // location stays nullopt and makes GetDeviceProperty return false.
    entry.path = Text(udev_device_get_devnode(device)).value_or("");
    // Parents belong to the child device: they are released with it, never on their own.
    if (udev_device* iface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface")) {
      entry.driver = Text(udev_device_get_driver(iface));
    }
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
      entry.location = Text(udev_device_get_sysname(usb));
    }
    entries.push_back(std::move(entry));
    udev_device_unref(device);
  }
  udev_enumerate_unref(enumerate);
  udev_unref(context);
  // The lock is taken only now, since the scan works on local objects; other threads are not held
  // up while udev reads the devices.
  const std::lock_guard lock(mutex_);
  const DeviceSet set = nextSet_++;
  sets_[set] = std::move(entries);
  return set;
}

bool PosixBackend::EnumDeviceInterface(DeviceSet set, std::uint32_t index, DeviceInterface& iface) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  // Indexes run from 0 without gaps, so a caller can count up until the first false.
  if (it == sets_.end() || index >= it->second.size()) return false;
  iface.index = index;
  return true;
}

std::uint32_t PosixBackend::DeviceInterfaceDetailSize(DeviceSet set, const DeviceInterface& iface) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  if (it == sets_.end() || iface.index >= it->second.size()) return 0;
  return static_cast<std::uint32_t>(it->second[iface.index].path.size() + 1);
}

bool PosixBackend::GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterface& iface, char* path, std::uint32_t size,
                                            DeviceInfo& info) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  if (it == sets_.end() || iface.index >= it->second.size()) return false;
  if (!CopyOut(it->second[iface.index].path, path, size)) return false;
  // Interface and device share one index here, as each entry describes both; GetDeviceProperty
  // uses it to find the same entry.
  info.device = iface.index;
  return true;
}

bool PosixBackend::GetDeviceProperty(DeviceSet set, const DeviceInfo& info, DeviceProperty property, char* buffer,
                                     std::uint32_t size) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  if (it == sets_.end() || info.device >= it->second.size()) return false;
  const DeviceEntry& entry = it->second[info.device];
  // Any property other than Driver is answered with the location.
  const std::optional<std::string>& value = property == DeviceProperty::Driver ? entry.driver : entry.location;
  return value && CopyOut(*value, buffer, size);
}

void PosixBackend::DestroyDeviceSet(DeviceSet set) {
  const std::lock_guard lock(mutex_);
  sets_.erase(set);
}

}  // namespace platform
