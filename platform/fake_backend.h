// A scripted backend and clock for unit tests. Every request takes the next scripted outcome of its
// kind; the clock moves only when the code under test sleeps or waits, so time-outs land exactly
// on the tick a test names. Installs itself (backend and clock) while it lives.
//
// Threads: the test's thread only; nothing in it is guarded.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/device_backend.h"

namespace platform {

class FakeBackend : public DeviceBackend, public Clock {
 public:
  static constexpr std::uint32_t Never = 0xFFFFFFFFu;

  // One request's outcome. Reads deliver `data` (at most the count asked); writes report `bytes`
  // (default: all). The request ends delayMs ticks after it was issued (Never: it does not);
  // Data() with a delay is a pending request, without one a request completed at once.
  struct Outcome {
    RequestStart start = RequestStart::Completed;
    std::uint32_t startError = 0;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> bytes;
    std::uint32_t delayMs = 0;
    bool stateFails = false;
    std::uint32_t stateError = 31;

    static Outcome Data(std::vector<std::uint8_t> bytes, std::uint32_t delayMs = 0);
    static Outcome Refused(std::uint32_t error = 5);
    static Outcome Pending(std::uint32_t delayMs);
    static Outcome StateFails(RequestStart start, std::uint32_t error = 31);
  };

  struct UsbInterface {
    explicit UsbInterface(std::string devicePath = "") : path(std::move(devicePath)) {}
    std::string path;
    std::optional<std::string> driver = "usblp";
    std::optional<std::string> location = "1-1";
    bool detailFails = false;
    std::optional<std::uint32_t> reportedSize;  // overrides the detail size
  };

  struct OpenRecord {
    std::string name;
    bool exclusive;
    Handle handle;  // InvalidHandle when the open failed
  };

  FakeBackend();
  ~FakeBackend() override;
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // Clock.
  std::uint32_t TickCount() override { return now; }
  void SleepMs(std::uint32_t ms) override { now += ms; }
  std::uint32_t now = 1000;

  // Scripts, consumed in order. With no script left a read completes at once with nothing (a
  // silent serial port) and a write completes at once with all its bytes. A wait for input ends on
  // the next tick while reads are still scripted (their input is on its way), else at its limit.
  std::deque<Outcome> reads;
  std::deque<Outcome> writes;
  int eventFailures = 0;  // the next n events cannot be created

  // Devices.
  std::set<std::string> unopenable;
  std::vector<OpenRecord> opens;
  SerialSettings portSettings;  // what a port reports before anything was set
  SerialTimeouts portTimeouts;
  std::set<int> failingSettingsReads;  // 1-based numbers of the settings reads that fail
  bool settingsWriteFails = false;
  bool timeoutsReadFails = false;
  bool timeoutsWriteFails = false;
  std::vector<UsbInterface> usbPrinters;
  bool deviceSetFails = false;

  // What happened.
  std::vector<std::vector<std::uint8_t>> written;  // the bytes of every write request
  int readRequests = 0;
  int cancels = 0;
  int eventsCreated = 0;
  int eventsClosed = 0;
  int setsOpened = 0;
  int setsDestroyed = 0;
  int settingsReads = 0;
  std::vector<SerialSettings> settingsWritten;
  std::vector<SerialTimeouts> timeoutsWritten;
  bool hasModemLines = true;
  std::vector<std::pair<ModemLine, bool>> modemLinesSet;
  int OpenHandles() const { return static_cast<int>(open_.size()); }
  bool IsOpen(Handle handle) const { return open_.count(handle) != 0; }
  // Outstanding (issued, not ended, not cancelled) requests.
  int Outstanding() const;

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
  struct Request {
    Handle handle;
    Outcome outcome;
    std::uint32_t issuedAt;
    std::uint8_t* buffer;
    std::uint32_t count;
    bool delivered = false;
  };
  struct Port {
    std::string name;
    bool exclusive;
    SerialSettings settings;
    SerialTimeouts timeouts;
  };
  bool Ended(const Request& request) const;
  StartResult Issue(Handle handle, Overlapped& overlapped, Outcome outcome, std::uint8_t* buffer, std::uint32_t count);

  std::map<Handle, Port> open_;
  Handle nextHandle_ = 100;
  std::map<std::uint64_t, Request> requests_;
  std::uint64_t nextRequest_ = 1;
  Event nextEvent_ = 1;
  std::set<DeviceSet> sets_;
  DeviceSet nextSet_ = 1;
  long guard_ = 0;  // stops a runaway loop in the code under test instead of hanging the test
};

}  // namespace platform
