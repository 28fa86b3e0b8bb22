// Hot-plug notifications of the USB printer interface class on Windows: a window registered here
// receives WM_DEVICECHANGE for each arrival and removal (besides the broadcasts that every top-level
// window gets), and hands it to the printer link as the Linux window does with the udev monitor's
// events.
#pragma once

namespace platform {

class DeviceNotification {
 public:
  DeviceNotification() = default;
  ~DeviceNotification();
  DeviceNotification(const DeviceNotification&) = delete;
  DeviceNotification& operator=(const DeviceNotification&) = delete;

  // window is the HWND to notify. False (errno set) when the system refuses; the window then has
  // the broadcasts only.
  bool Register(void* window);
  void Unregister();
  bool Registered() const { return notification_ != nullptr; }

 private:
  void* notification_ = nullptr;  // HDEVNOTIFY
};

}  // namespace platform
