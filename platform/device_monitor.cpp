// USB printer hot-plug through a udev monitor (source "udev", subsystem usbmisc).
#include "platform/device_monitor.h"

#include <libudev.h>

namespace platform {

DeviceMonitor::~DeviceMonitor() { Stop(); }

bool DeviceMonitor::Start() {
  Stop();
  context_ = udev_new();
  if (!context_) return false;
  monitor_ = udev_monitor_new_from_netlink(context_, "udev");
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usbmisc", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    Stop();
    return false;
  }
  return true;
}

void DeviceMonitor::Stop() {
  if (monitor_) udev_monitor_unref(monitor_);
  if (context_) udev_unref(context_);
  monitor_ = nullptr;
  context_ = nullptr;
}

int DeviceMonitor::Fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

int DeviceMonitor::TakeEvents() {
  if (!monitor_) return 0;
  int count = 0;
  // The monitor's socket is non-blocking: receiving ends when nothing more is waiting.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    udev_device_unref(device);
    ++count;
  }
  return count;
}

}  // namespace platform
