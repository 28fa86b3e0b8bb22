// Serial line of the programming library, on the platform's device requests.
#include "isp/serial_line.h"

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/device_backend.h"

namespace isp {
namespace {

// How long a read or a blocked write waits between looks at the cancel flag and the time-out: a
// cancel is seen within it.
constexpr std::uint32_t SliceMs = 20;
// A line that takes no bytes for seconds is as dead as one that fails.
constexpr std::uint32_t WriteLimitMs = 5000;

std::string Reason() { return std::strerror(errno); }

}  // namespace

bool SerialLine::Open(const std::string& path, std::uint32_t baud, std::string& detail) {
  Close();
  // The counts are the connection's: a line that does not open has moved nothing.
  written_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  platform::DeviceBackend& devices = platform::Devices();
  errno = 0;
  const platform::Handle handle = devices.Open(path, platform::OpenOptions{.exclusive = true});
  if (handle == platform::InvalidHandle) {
    openErrno_ = errno;
    detail = "cannot open " + path + ": " + Reason();
    return false;
  }
  openErrno_ = 0;
  platform::SerialSettings settings;
  bool ready = devices.GetSerialSettings(handle, settings);
  if (ready) {
    settings.baudRate = baud;
    settings.byteSize = 8;
    settings.parity = platform::NoParity;
    settings.stopBits = platform::OneStopBit;
    settings.binary = true;
    settings.parityCheck = false;
    settings.outxCtsFlow = false;
    settings.outxDsrFlow = false;
    settings.dsrSensitivity = false;
    settings.outX = false;
    settings.inX = false;
    settings.errorCharReplace = false;
    settings.nullStrip = false;
    settings.abortOnError = false;
    settings.dtrControl = platform::DtrControl::Enable;
    settings.rtsControl = platform::RtsControl::Enable;
    // A read completes at once with what has arrived, possibly nothing.
    const platform::SerialTimeouts timeouts{platform::MaxDword, 0, 0, 0, 0};
    ready = devices.SetSerialSettings(handle, settings) && devices.SetSerialTimeouts(handle, timeouts);
    // Every answer is waited for before the next command goes: a driver that holds input for its
    // latency timer would add that much to each of them.
    if (ready) devices.RequestLowLatency(handle);
  }
  if (ready) {
    readRequest_.event = devices.CreateCompletionEvent();
    writeRequest_.event = devices.CreateCompletionEvent();
    ready = readRequest_.event != platform::InvalidEvent && writeRequest_.event != platform::InvalidEvent;
  }
  handle_ = handle;  // Close() gives back whatever was taken
  path_ = path;
  if (!ready) {
    detail = "cannot set up " + path + " for " + std::to_string(baud) + " baud: " + Reason();
    Close();
    return false;
  }
  buffer_.clear();
  return true;
}

void SerialLine::Close() {
  buffer_.clear();
  if (handle_ == platform::InvalidHandle && readRequest_.event == platform::InvalidEvent &&
      writeRequest_.event == platform::InvalidEvent) {
    return;
  }
  platform::DeviceBackend& devices = platform::Devices();
  if (handle_ != platform::InvalidHandle) devices.Close(handle_);
  handle_ = platform::InvalidHandle;
  readPending_ = false;
  for (platform::Overlapped* request : {&readRequest_, &writeRequest_}) {
    devices.CloseEvent(request->event);
    *request = platform::Overlapped{};
  }
}

SerialLine::ResetResult SerialLine::ResetIntoBootloader(int pulseMs, int settleMs, std::string& detail) {
  using platform::ModemLine;
  platform::DeviceBackend& devices = platform::Devices();
  // Both lines are active low at the controller: asserting DTR holds reset, asserting RTS the boot pin.
  if (!devices.SetModemLine(handle_, ModemLine::Rts, true)) return ResetResult::NoModemLines;
  auto failed = [&](const char* step) {
    detail = std::string("cannot ") + step + " on " + path_ + ": " + Reason();
    devices.SetModemLine(handle_, ModemLine::Dtr, false);
    devices.SetModemLine(handle_, ModemLine::Rts, false);
    return ResetResult::Failed;
  };
  if (!devices.SetModemLine(handle_, ModemLine::Dtr, true)) return failed("raise DTR to reset the controller");
  platform::SleepMs(static_cast<std::uint32_t>(pulseMs));
  if (!devices.SetModemLine(handle_, ModemLine::Dtr, false)) return failed("drop DTR to end the controller's reset");
  platform::SleepMs(static_cast<std::uint32_t>(settleMs));
  if (!devices.SetModemLine(handle_, ModemLine::Rts, false)) return failed("drop RTS from the boot pin");
  return ResetResult::Done;
}

void SerialLine::ReleaseModemLines() {
  platform::DeviceBackend& devices = platform::Devices();
  devices.SetModemLine(handle_, platform::ModemLine::Dtr, false);
  devices.SetModemLine(handle_, platform::ModemLine::Rts, false);
}

bool SerialLine::Write(std::string_view bytes) {
  if (handle_ == platform::InvalidHandle) return false;
  if (bytes.empty()) return true;
  platform::DeviceBackend& devices = platform::Devices();
  const std::uint32_t start = platform::TickCount();
  const platform::StartResult started = devices.Write(handle_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                      static_cast<std::uint32_t>(bytes.size()), writeRequest_);
  if (started.outcome == platform::RequestStart::Refused) return false;
  for (;;) {
    const platform::StateResult state = devices.Result(handle_, writeRequest_, false);
    if (state.state == platform::RequestState::Complete) {
      written_.fetch_add(state.bytes, std::memory_order_relaxed);
      return state.bytes == bytes.size();
    }
    if (state.state == platform::RequestState::Failed) return false;
    if (Cancelled() || platform::TickCount() - start > WriteLimitMs) {
      devices.Cancel(handle_, writeRequest_);
      return false;
    }
    devices.WaitForActivity(handle_, &writeRequest_, SliceMs);
  }
}

bool SerialLine::ReadSome(std::uint32_t& count) {
  platform::DeviceBackend& devices = platform::Devices();
  count = 0;
  if (!readPending_) {
    const platform::StartResult started = devices.Read(handle_, chunk_, sizeof chunk_, readRequest_);
    if (started.outcome == platform::RequestStart::Refused) return false;
    readPending_ = true;
  }
  platform::StateResult state = devices.Result(handle_, readRequest_, false);
  if (state.state == platform::RequestState::Incomplete) {
    // Windows completes a read of an empty port at once; wine leaves it pending until input comes.
    devices.WaitForActivity(handle_, &readRequest_, SliceMs);
    state = devices.Result(handle_, readRequest_, false);
    if (state.state == platform::RequestState::Incomplete) return true;
  }
  readPending_ = false;
  if (state.state == platform::RequestState::Failed) return false;
  count = state.bytes;
  if (count == 0) devices.WaitForActivity(handle_, nullptr, SliceMs);  // until input comes
  return true;
}

void SerialLine::CancelPendingRead() {
  if (readPending_) platform::Devices().Cancel(handle_, readRequest_);
  readPending_ = false;
}

ReadStatus SerialLine::ReadLine(std::string& line, int timeoutMs) {
  if (handle_ == platform::InvalidHandle) return ReadStatus::Failed;
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    for (std::size_t eol; (eol = buffer_.find('\n')) != std::string::npos;) {
      line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      std::erase(line, '\r');
      if (!line.empty()) return ReadStatus::Line;
    }
    if (Cancelled()) {
      CancelPendingRead();
      return ReadStatus::Cancelled;
    }
    if (platform::TickCount() - start > static_cast<std::uint32_t>(timeoutMs)) {
      CancelPendingRead();
      return ReadStatus::Timeout;
    }
    std::uint32_t count = 0;
    if (!ReadSome(count)) return ReadStatus::Failed;  // the other side hung up, or the device failed
    buffer_.append(reinterpret_cast<const char*>(chunk_), count);
    read_.fetch_add(count, std::memory_order_relaxed);
  }
}

}  // namespace isp
