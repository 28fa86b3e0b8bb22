// The operating-system operations that the printer link and the programming library's line need,
// behind one interface: the system's backend (POSIX, or Win32 in platform/win32/) serves the programs,
// a fake one (fake_backend.h) scripts every outcome for unit tests. One backend is in use process-wide;
// Devices() returns it. A call that fails leaves the reason in errno (the Win32 backend maps the
// system's error to the nearest errno value), except the request calls, which return the system's code.
//
// Threads: Devices() may be called from any thread; whether a backend's members may is up to the
// backend (the POSIX one: any thread; the fake one: the test's thread). InstallBackend is for tests,
// called while no other thread uses the backend.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device_class.h"
#include "platform/device_io.h"
#include "platform/serial_settings.h"

namespace platform {

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;

  // Opens a device path or a port name ("COM1:" resolves through the port map) for overlapped I/O.
  virtual Handle Open(const std::string& name, const OpenOptions& options) = 0;
  virtual void Close(Handle handle) = 0;

  // A manual-reset completion event, unsignalled; InvalidEvent when it cannot be made.
  virtual Event CreateCompletionEvent() = 0;
  virtual void CloseEvent(Event event) = 0;

  // The buffer of a request must stay valid until the request is complete or cancelled.
  virtual StartResult Write(Handle handle, const std::uint8_t* bytes, std::uint32_t count, Overlapped& overlapped) = 0;
  virtual StartResult Read(Handle handle, std::uint8_t* buffer, std::uint32_t count, Overlapped& overlapped) = 0;
  // The state of the latest request on this record; with wait, blocks until it has ended.
  virtual StateResult Result(Handle handle, Overlapped& overlapped, bool wait) = 0;
  // Sleeps until the pending request on `overlapped` may have moved (without a request: until input
  // arrives), the next tick when the device cannot tell, or until the tick counter has moved on by
  // maxMs (Infinite: no limit).
  virtual void WaitForActivity(Handle handle, const Overlapped* overlapped, std::uint32_t maxMs) = 0;
  // Abandons the request on this record; nothing of it is outstanding afterwards.
  virtual void Cancel(Handle handle, Overlapped& overlapped) = 0;

  virtual bool GetSerialSettings(Handle handle, SerialSettings& settings) = 0;
  virtual bool SetSerialSettings(Handle handle, const SerialSettings& settings) = 0;
  virtual bool GetSerialTimeouts(Handle handle, SerialTimeouts& timeouts) = 0;
  virtual bool SetSerialTimeouts(Handle handle, const SerialTimeouts& timeouts) = 0;
  // Raises or drops an output line of a serial port. False where the port has no modem lines
  // (pseudo-terminals) or it cannot be set.
  virtual bool SetModemLine(Handle handle, ModemLine line, bool on) = 0;
  // Asks the port's driver to hand on each received byte at once rather than gathering them (USB
  // serial adapters hold input up to 16 ms by default). Best effort: true when the driver took the
  // request; where there is no such request (pseudo-terminals, Windows, the fake) nothing happens.
  virtual bool RequestLowLatency(Handle /*handle*/) { return false; }

  // The present devices of a class; InvalidDeviceSet when the set cannot be had.
  virtual DeviceSet OpenDeviceSet(DeviceClass deviceClass) = 0;
  virtual bool EnumDeviceInterface(DeviceSet set, std::uint32_t index, DeviceInterface& iface) = 0;
  // Bytes needed for the interface's device path with its terminating NUL (0 when unknown).
  virtual std::uint32_t DeviceInterfaceDetailSize(DeviceSet set, const DeviceInterface& iface) = 0;
  // Writes the NUL-terminated device path into path (size bytes) and names the device in info.
  virtual bool GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterface& iface, char* path, std::uint32_t size,
                                        DeviceInfo& info) = 0;
  // Fails when the device lacks the property or the value with its NUL does not fit.
  virtual bool GetDeviceProperty(DeviceSet set, const DeviceInfo& info, DeviceProperty property, char* buffer,
                                 std::uint32_t size) = 0;
  virtual void DestroyDeviceSet(DeviceSet set) = 0;
};

// The backend in use: the installed one, else the system's.
DeviceBackend& Devices();
// The system's backend, whatever is installed.
DeviceBackend& SystemBackend();
// Installs a backend in place of the system's; null restores it.
void InstallBackend(DeviceBackend* backend);

}  // namespace platform
