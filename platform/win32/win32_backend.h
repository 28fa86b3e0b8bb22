// The backend of the programs on Windows: devices opened with CreateFile for overlapped I/O, requests
// as ReadFile/WriteFile with an OVERLAPPED of the backend's own, their state from GetOverlappedResult,
// waits on the request's event, CancelIoEx; serial settings as the DCB and COMMTIMEOUTS; the USB
// printer interface class from SetupAPI.
//
// Threads: any thread may call any member. The tables are guarded by one lock, which no call holds
// while it waits. A handle, its requests and a device set are used by one thread at a time (their
// owner's).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_backend.h"

namespace platform {

// The DCB members that SerialSettings names, both ways; the DCB's other members stay as they are.
void ToDcb(const SerialSettings& settings, DCB& dcb);
SerialSettings FromDcb(const DCB& dcb);

// CreateFile's arguments for an open: a port or any device opened exclusively is shared with no
// one and must exist; otherwise (the USB printer) others may read, and the device is opened always,
// for sequential access.
struct Win32OpenArguments {
  DWORD shareMode;
  DWORD creation;
  DWORD flags;
};
Win32OpenArguments OpenArgumentsFor(const OpenOptions& options);

class Win32Backend : public DeviceBackend {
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

  DeviceSet OpenDeviceSet(DeviceClass deviceClass) override;
  bool EnumDeviceInterface(DeviceSet set, std::uint32_t index, DeviceInterface& iface) override;
  std::uint32_t DeviceInterfaceDetailSize(DeviceSet set, const DeviceInterface& iface) override;
  bool GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterface& iface, char* path, std::uint32_t size,
                                DeviceInfo& info) override;
  bool GetDeviceProperty(DeviceSet set, const DeviceInfo& info, DeviceProperty property, char* buffer,
                         std::uint32_t size) override;
  void DestroyDeviceSet(DeviceSet set) override;

 private:
  // The system's record of one request. It stays where it is (the system writes into it) until the
  // request has ended or been cancelled and waited for.
  struct Request {
    OVERLAPPED overlapped{};
    HANDLE file = INVALID_HANDLE_VALUE;
    bool isWrite = false;
    bool ended = false;  // known to be over: nothing of it is outstanding
  };
  struct DeviceSetEntry {
    HDEVINFO set = INVALID_HANDLE_VALUE;
    std::map<std::uint32_t, SP_DEVICE_INTERFACE_DATA> interfaces;  // by index
    std::vector<SP_DEVINFO_DATA> devices;                          // named by DeviceInfo::device
  };

  HANDLE FileOf(Handle handle);
  HANDLE EventOf(Event event);
  Request* FindRequest(Handle handle, const Overlapped& overlapped);
  // Makes the record's new request, after the end of its previous one.
  Request* NewRequest(Handle handle, Overlapped& overlapped);
  // Ends whatever of the request is still outstanding and forgets it.
  static void Finish(Request& request);
  // How a request just issued started; a refused one is forgotten.
  StartResult Started(BOOL issued, DWORD error, Overlapped& overlapped);

  std::mutex mutex_;  // guards everything below
  std::map<Handle, HANDLE> files_;
  Handle nextHandle_ = 1;
  std::map<Event, HANDLE> events_;
  Event nextEvent_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Request>> requests_;
  std::uint64_t nextRequest_ = 1;
  std::map<DeviceSet, DeviceSetEntry> sets_;
  DeviceSet nextSet_ = 1;
};

}  // namespace platform
