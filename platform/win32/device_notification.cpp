// RegisterDeviceNotification for the USB printer interface class.
#include "platform/win32/device_notification.h"

#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>

#include "platform/win32/usb_print_interface.h"
#include "platform/win32/win32_errors.h"

namespace platform {

DeviceNotification::~DeviceNotification() { Unregister(); }

bool DeviceNotification::Register(void* window) {
  Unregister();
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = UsbPrintInterface;
  // A filter without names: the A and W calls are the same.
  notification_ = RegisterDeviceNotificationA(static_cast<HWND>(window), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  return notification_ != nullptr || FailWithLastError();
}

void DeviceNotification::Unregister() {
  if (notification_) UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(notification_));
  notification_ = nullptr;
}

}  // namespace platform
