// The USB printer interface class of the Win32 backend from SetupAPI: the set of present devices
// exposing GUID_DEVINTERFACE_USBPRINT, each interface's detail (its device path) and the device's
// driver key and location information. The A calls stay: device paths, driver keys and location
// information are ASCII.
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/win32/usb_print_interface.h"
#include "platform/win32/win32_backend.h"

namespace platform {
namespace {

// The device path's place in the interface detail.
constexpr DWORD PathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);

}  // namespace

// Each set is a SetupAPI device list kept in sets_ under a number of our own. The calls on it
// build on each other: EnumDeviceInterface stores the interface data that the detail calls need,
// and GetDeviceInterfaceDetail stores the device data that GetDeviceProperty needs. The list stays
// allocated until DestroyDeviceSet.
DeviceSet Win32Backend::OpenDeviceSet(DeviceClass deviceClass) {
  if (deviceClass != DeviceClass::UsbPrinter) return InvalidDeviceSet;
  const HDEVINFO set = SetupDiGetClassDevsA(&UsbPrintInterface, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return InvalidDeviceSet;
  const std::lock_guard lock(mutex_);
  const DeviceSet id = nextSet_++;
  sets_[id].set = set;
  return id;
}

bool Win32Backend::EnumDeviceInterface(DeviceSet set, std::uint32_t index, DeviceInterface& iface) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  if (it == sets_.end()) return false;
  SP_DEVICE_INTERFACE_DATA data{};
  // SetupAPI checks cbSize to tell the structure's version and fails the call if it is not set.
  data.cbSize = sizeof data;
  if (!SetupDiEnumDeviceInterfaces(it->second.set, nullptr, &UsbPrintInterface, index, &data)) return false;
  // Kept under its index, because the caller's DeviceInterface carries only the number.
  // Enumerating the same index again just replaces the record.
  it->second.interfaces[index] = data;
  iface.index = index;
  return true;
}

std::uint32_t Win32Backend::DeviceInterfaceDetailSize(DeviceSet set, const DeviceInterface& iface) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  // An index that EnumDeviceInterface has not delivered for this set is refused; count tests for
  // it without adding an empty record, as operator[] would.
  if (it == sets_.end() || !it->second.interfaces.count(iface.index)) return 0;
  DWORD required = 0;
  // Fails by design (no buffer) and reports the size of the whole detail.
  SetupDiGetDeviceInterfaceDetailA(it->second.set, &it->second.interfaces[iface.index], nullptr, 0, &required, nullptr);
  // The caller wants room for the path alone, terminating zero included, so the header before it
  // is taken off: with a path offset of 4, a reported 104 gives 100. If the query reported
  // nothing, the result is 0.
  return required > PathOffset ? required - PathOffset : 0;
}

bool Win32Backend::GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterface& iface, char* path, std::uint32_t size,
                                            DeviceInfo& info) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  if (it == sets_.end() || !it->second.interfaces.count(iface.index) || !path || size == 0) return false;
  // The header's bytes are added back, so a size from DeviceInterfaceDetailSize gives a buffer
  // that holds the whole detail.
  std::vector<BYTE> buffer(PathOffset + size);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
  // cbSize is the size of the fixed structure, not of the buffer; the buffer's length goes in as a
  // separate argument.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  if (!SetupDiGetDeviceInterfaceDetailA(it->second.set, &it->second.interfaces[iface.index], detail,
                                        static_cast<DWORD>(buffer.size()), nullptr, &device)) {
    return false;
  }
  // The search for the terminating zero stops at size, which keeps it inside the buffer; a path
  // without one in that range is refused.
  const std::size_t length = strnlen(detail->DevicePath, size);
  if (length >= size) return false;
  std::memcpy(path, detail->DevicePath, length + 1);
  // The number is the position the next line fills. Each successful call appends a record, so
  // numbers handed out earlier stay valid until the set is destroyed.
  info.device = static_cast<std::uint32_t>(it->second.devices.size());
  it->second.devices.push_back(device);
  return true;
}

bool Win32Backend::GetDeviceProperty(DeviceSet set, const DeviceInfo& info, DeviceProperty property, char* buffer,
                                     std::uint32_t size) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  if (it == sets_.end() || info.device >= it->second.devices.size() || !buffer) return false;
  const DWORD code = property == DeviceProperty::Driver ? SPDRP_DRIVER : SPDRP_LOCATION_INFORMATION;
  return SetupDiGetDeviceRegistryPropertyA(it->second.set, &it->second.devices[info.device], code, nullptr,
                                           reinterpret_cast<BYTE*>(buffer), size, nullptr);
}

void Win32Backend::DestroyDeviceSet(DeviceSet set) {
  const std::lock_guard lock(mutex_);
  auto it = sets_.find(set);
  // An unknown or already destroyed set is ignored, so its list is not freed twice.
  if (it == sets_.end()) return;
  SetupDiDestroyDeviceInfoList(it->second.set);
  sets_.erase(it);
}

}  // namespace platform
