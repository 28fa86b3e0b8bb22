// Hot-plug notifications of the USB printer class for a window's event loop: the window watches
// Fd() for input and calls TakeEvents() when it is readable; each event becomes one device-change
// message. Without a udev daemon (containers) the monitor starts but never reports anything.
#pragma once

struct udev;
struct udev_monitor;

namespace platform {

class DeviceMonitor {
 public:
  DeviceMonitor() = default;
  ~DeviceMonitor();
  DeviceMonitor(const DeviceMonitor&) = delete;
  DeviceMonitor& operator=(const DeviceMonitor&) = delete;

  // False when no monitor can be had; the window then goes without hot-plug messages.
  bool Start();
  void Stop();
  // Readable when events are waiting; -1 when not started.
  int Fd() const;
  // Reads every waiting event and returns how many there were.
  int TakeEvents();

 private:
  udev* context_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace platform
