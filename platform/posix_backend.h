// The backend of the programs: devices as non-blocking file descriptors, requests completed with
// read()/write() as the device becomes ready, waits in poll(), serial settings on termios, and the
// USB printer class from libudev.
//
// Threads: any thread may call any member. The tables of handles, requests and device sets are
// guarded by one lock, which no call holds while it sleeps. A handle, its requests and a device set
// are used by one thread at a time (their owner's); closing a handle another thread is waiting on
// is the owner's mistake, not something the lock sorts out.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_backend.h"

namespace platform {

class PosixBackend : public DeviceBackend {
 public:
  Handle Open(const std::string& name, const OpenOptions& options) override;
  void Close(Handle handle) override;
  Event CreateCompletionEvent() override;
  void CloseEvent(Event event) override;
  StartResult Write(Handle handle, const std::uint8_t* bytes, std::uint32_t count, Overlapped& overlapped) override;
  StartResult Read(Handle handle, std::uint8_t* buffer, std::uint32_t count, Overlapped& overlapped) override;
  StateResult Result(Handle handle, Overlapped& overlapped, bool wait) override;
  void WaitForActivity(Handle handle, const Overlapped* overlapped, std::uint32_t maxMs) override;
  void Cancel(Handle handle, Overlapped& overlapped) override;

  bool GetSerialSettings(Handle handle, SerialSettings& settings) override;
  bool SetSerialSettings(Handle handle, const SerialSettings& settings) override;
  bool GetSerialTimeouts(Handle handle, SerialTimeouts& timeouts) override;
  bool SetSerialTimeouts(Handle handle, const SerialTimeouts& timeouts) override;
  bool SetModemLine(Handle handle, ModemLine line, bool on) override;
  bool RequestLowLatency(Handle handle) override;

  DeviceSet OpenDeviceSet(DeviceClass deviceClass) override;
  bool EnumDeviceInterface(DeviceSet set, std::uint32_t index, DeviceInterface& iface) override;
  std::uint32_t DeviceInterfaceDetailSize(DeviceSet set, const DeviceInterface& iface) override;
  bool GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterface& iface, char* path, std::uint32_t size,
                                DeviceInfo& info) override;
  bool GetDeviceProperty(DeviceSet set, const DeviceInfo& info, DeviceProperty property, char* buffer,
                         std::uint32_t size) override;
  void DestroyDeviceSet(DeviceSet set) override;

 private:
  struct OpenDeviceState {
    int fd = -1;
    bool isTty = false;
    bool exclusive = false;
    bool hasModemLines = false;
    SerialSettings settings;  // what the port was last given; termios holds what it can of it
    SerialTimeouts timeouts;
  };
  struct Request {
    Handle handle = InvalidHandle;
    bool isWrite = false;
    std::uint8_t* readBuffer = nullptr;
    const std::uint8_t* writeBytes = nullptr;
    std::uint32_t count = 0;
    std::uint32_t done = 0;
    bool ended = false;
    std::uint32_t error = 0;  // when ended: 0 complete, else failed
    Event event = InvalidEvent;
    std::optional<std::uint32_t> readDeadline;  // tick at which a read ends with what it has
  };
  struct DeviceEntry {
    std::string path;
    std::optional<std::string> driver;
    std::optional<std::string> location;
  };

  OpenDeviceState* Find(Handle handle);
  Request* FindRequest(Handle handle, const Overlapped& overlapped);
  Request& NewRequest(Handle handle, Overlapped& overlapped);
  void DropRequest(Overlapped& overlapped);
  StartResult Started(Request& request, Overlapped& overlapped);
  // Moves the request as far as the device allows now, without blocking.
  void Advance(OpenDeviceState& device, Request& request);
  void End(Request& request, std::uint32_t error);
  static bool OutputHeldByDsr(const OpenDeviceState& device);
  // Called without the lock: sleeps on a copy of the device's state.
  static void SleepForDevice(const OpenDeviceState& device, short events, bool heldByDsr, std::uint32_t maxTicks);

  std::mutex mutex_;  // guards everything below
  std::map<Handle, OpenDeviceState> devices_;
  Handle nextHandle_ = 1;
  std::map<std::uint64_t, Request> requests_;
  std::uint64_t nextRequest_ = 1;
  std::map<DeviceSet, std::vector<DeviceEntry>> sets_;
  DeviceSet nextSet_ = 1;
};

}  // namespace platform
