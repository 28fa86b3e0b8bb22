// Handles, events and requests of the POSIX backend. A request moves whenever it is asked about:
// a read takes what the device has, a write gives what the device accepts, so nothing runs behind
// the caller's back and a cancelled request leaves nothing outstanding.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/port_names.h"
#include "platform/posix_backend.h"
#include "platform/tty.h"

namespace platform {
namespace {

bool ReturnsAtOnce(const SerialTimeouts& t) {
  return t.readIntervalTimeout == MaxDword && t.readTotalTimeoutMultiplier == 0 && t.readTotalTimeoutConstant == 0;
}

// Sleeps in ppoll() until one of the descriptors is ready or the tick counter has moved on by
// `ticks` (Infinite: no limit). Ending on the tick boundary itself, not a whole millisecond after
// the call, lets a time-out be seen on the first tick at which it has passed.
int SleepTicks(pollfd* fds, nfds_t count, std::uint32_t ticks) {
  timespec limit{};
  timespec* limitPointer = nullptr;
  if (ticks != Infinite) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowNs = static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull +
                                static_cast<std::uint64_t>(now.tv_nsec);
    const std::uint64_t targetNs = (nowNs / 1000000ull + ticks) * 1000000ull;
    const std::uint64_t waitNs = targetNs > nowNs ? targetNs - nowNs : 0;
    limit = {static_cast<time_t>(waitNs / 1000000000ull), static_cast<long>(waitNs % 1000000000ull)};
    limitPointer = &limit;
  }
  int r;
  do {
    r = ::ppoll(fds, count, limitPointer, nullptr);
  } while (r < 0 && errno == EINTR);
  return r;
}

void Signal(Event event, bool on) {
  if (event == InvalidEvent) return;
  std::uint64_t value = 1;
  if (on) {
    [[maybe_unused]] auto n = ::write(event, &value, sizeof value);
  } else {
    [[maybe_unused]] auto n = ::read(event, &value, sizeof value);
  }
}

}  // namespace

Handle PosixBackend::Open(const std::string& name, const OpenOptions& options) {
  const std::string path = ResolveDeviceName(name);
  const int fd = OpenDevice(path, options.exclusive);
  if (fd < 0) return InvalidHandle;
  OpenDeviceState device;
  device.fd = fd;
  device.isTty = ::isatty(fd) == 1;
  device.exclusive = options.exclusive;
  if (options.discardInput && device.isTty) ::tcflush(fd, TCIFLUSH);
  if (device.isTty) {
    int bits = 0;
    device.hasModemLines = GetModemLines(fd, bits);
    TtyLineSettings line;
    if (ReadLineSettings(fd, line)) {
      device.settings.baudRate = line.baud;
      device.settings.byteSize = static_cast<std::uint8_t>(line.dataBits);
    }
  }
  const std::lock_guard lock(mutex_);
  const Handle handle = nextHandle_++;
  devices_[handle] = device;
  return handle;
}

void PosixBackend::Close(Handle handle) {
  const std::lock_guard lock(mutex_);
  auto it = devices_.find(handle);
  if (it == devices_.end()) return;
  for (auto r = requests_.begin(); r != requests_.end();) {
    r = (r->second.handle == handle) ? requests_.erase(r) : std::next(r);
  }
  CloseDevice(it->second.fd, it->second.exclusive);
  devices_.erase(it);
}

Event PosixBackend::CreateCompletionEvent() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd < 0 ? InvalidEvent : fd;
}

void PosixBackend::CloseEvent(Event event) {
  if (event != InvalidEvent) ::close(event);
}

PosixBackend::OpenDeviceState* PosixBackend::Find(Handle handle) {
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : &it->second;
}

PosixBackend::Request* PosixBackend::FindRequest(Handle handle, const Overlapped& overlapped) {
  auto it = requests_.find(overlapped.request);
  if (it == requests_.end() || it->second.handle != handle) return nullptr;
  return &it->second;
}

PosixBackend::Request& PosixBackend::NewRequest(Handle handle, Overlapped& overlapped) {
  DropRequest(overlapped);
  overlapped.request = nextRequest_++;
  Request& request = requests_[overlapped.request];
  request.handle = handle;
  request.event = overlapped.event;
  Signal(request.event, false);
  return request;
}

void PosixBackend::DropRequest(Overlapped& overlapped) {
  if (overlapped.request != 0) requests_.erase(overlapped.request);
  overlapped.request = 0;
}

void PosixBackend::End(Request& request, std::uint32_t error) {
  request.ended = true;
  request.error = error;
  Signal(request.event, true);
}

bool PosixBackend::OutputHeldByDsr(const OpenDeviceState& device) {
  // Linux has no DSR flow control; the output waits for DSR here instead. Without modem lines
  // (pseudo-terminals, adapters without them) DSR counts as asserted.
  if (!device.settings.outxDsrFlow || !device.hasModemLines) return false;
  int bits = 0;
  if (!GetModemLines(device.fd, bits)) return false;
  return (bits & TIOCM_DSR) == 0;
}

void PosixBackend::Advance(OpenDeviceState& device, Request& request) {
  if (request.ended) return;
  if (request.isWrite) {
    if (OutputHeldByDsr(device)) return;
    while (request.done < request.count) {
      const ssize_t n = ::write(device.fd, request.writeBytes + request.done, request.count - request.done);
      if (n > 0) {
        request.done += static_cast<std::uint32_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) End(request, static_cast<std::uint32_t>(errno));
      return;
    }
    End(request, 0);
    return;
  }
  for (;;) {
    const ssize_t n = request.count ? ::read(device.fd, request.readBuffer, request.count) : 0;
    // A raw tty without VMIN answers 0 for "nothing yet"; anything else answers 0 at its end.
    if (n > 0 || request.count == 0 || (n == 0 && !device.isTty)) {
      request.done = static_cast<std::uint32_t>(n);
      End(request, 0);
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      End(request, static_cast<std::uint32_t>(errno));
      return;
    }
    break;
  }
  if (request.readDeadline && static_cast<std::int32_t>(TickCount() - *request.readDeadline) >= 0) End(request, 0);
}

// How a request that has just been advanced for the first time started: still pending, refused (and
// forgotten), or completed at once.
StartResult PosixBackend::Started(Request& request, Overlapped& overlapped) {
  if (!request.ended) return {RequestStart::Pending, ErrorIoPending};
  if (request.error != 0) {
    const std::uint32_t error = request.error;
    DropRequest(overlapped);
    return {RequestStart::Refused, error};
  }
  return {RequestStart::Completed, 0};
}

StartResult PosixBackend::Write(Handle handle, const std::uint8_t* bytes, std::uint32_t count, Overlapped& overlapped) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device) return {RequestStart::Refused, EBADF};
  Request& request = NewRequest(handle, overlapped);
  request.isWrite = true;
  request.writeBytes = bytes;
  request.count = count;
  Advance(*device, request);
  return Started(request, overlapped);
}

StartResult PosixBackend::Read(Handle handle, std::uint8_t* buffer, std::uint32_t count, Overlapped& overlapped) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device) return {RequestStart::Refused, EBADF};
  Request& request = NewRequest(handle, overlapped);
  request.readBuffer = buffer;
  request.count = count;
  const SerialTimeouts& t = device->timeouts;
  if (device->isTty && !ReturnsAtOnce(t)) {
    const std::uint64_t total = static_cast<std::uint64_t>(t.readTotalTimeoutMultiplier) * count +
                                t.readTotalTimeoutConstant;
    if (total != 0) request.readDeadline = TickCount() + static_cast<std::uint32_t>(total);
  }
  Advance(*device, request);
  // A serial port told to return at once completes with whatever is buffered, possibly nothing.
  if (!request.ended && device->isTty && ReturnsAtOnce(t)) End(request, 0);
  return Started(request, overlapped);
}

StateResult PosixBackend::Result(Handle handle, Overlapped& overlapped, bool wait) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Looked up afresh after every sleep: the tables may have changed while the lock was free.
    OpenDeviceState* device = Find(handle);
    Request* request = device ? FindRequest(handle, overlapped) : nullptr;
    if (!request) return {RequestState::Failed, 0, device ? static_cast<std::uint32_t>(EINVAL) : EBADF};
    Advance(*device, *request);
    if (request->ended) {
      if (request->error != 0) return {RequestState::Failed, request->done, request->error};
      return {RequestState::Complete, request->done, 0};
    }
    if (!wait) return {RequestState::Incomplete, 0, ErrorIoIncomplete};
    std::uint32_t maxMs = Infinite;
    if (request->readDeadline) {
      const std::int32_t left = static_cast<std::int32_t>(*request->readDeadline - TickCount());
      maxMs = left > 0 ? static_cast<std::uint32_t>(left) : 0;
    }
    const OpenDeviceState sleeper = *device;
    const bool isWrite = request->isWrite;
    lock.unlock();
    SleepForDevice(sleeper, isWrite ? POLLOUT : POLLIN, isWrite && OutputHeldByDsr(sleeper), maxMs);
    lock.lock();
  }
}

void PosixBackend::SleepForDevice(const OpenDeviceState& device, short events, bool heldByDsr, std::uint32_t maxTicks) {
  // Modem-line changes cannot be polled for, and a hung-up line polls ready for ever: both sleep
  // to the next tick instead of spinning.
  if (heldByDsr) {
    SleepTicks(nullptr, 0, std::min<std::uint32_t>(maxTicks, 1));
    return;
  }
  pollfd p{device.fd, events, 0};
  if (SleepTicks(&p, 1, maxTicks) > 0 && (p.revents & events) == 0) {
    SleepTicks(nullptr, 0, std::min<std::uint32_t>(maxTicks, 1));
  }
}

void PosixBackend::WaitForActivity(Handle handle, const Overlapped* overlapped, std::uint32_t maxMs) {
  std::unique_lock lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device) return;
  Request* request = overlapped ? FindRequest(handle, *overlapped) : nullptr;
  if (request && request->ended) return;
  const bool isWrite = request && request->isWrite;
  if (request && request->readDeadline) {
    const std::int32_t left = static_cast<std::int32_t>(*request->readDeadline - TickCount());
    maxMs = std::min<std::uint32_t>(maxMs, left > 0 ? static_cast<std::uint32_t>(left) : 0);
  }
  const OpenDeviceState sleeper = *device;
  lock.unlock();
  SleepForDevice(sleeper, isWrite ? POLLOUT : POLLIN, isWrite && OutputHeldByDsr(sleeper), maxMs);
}

void PosixBackend::Cancel(Handle handle, Overlapped& overlapped) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  Request* request = device ? FindRequest(handle, overlapped) : nullptr;
  if (!request) return;
  // What a cancelled write left in the driver's queue goes too, so it cannot reach the printer
  // in the middle of a later command.
  if (request->isWrite && !request->ended && device->isTty) ::tcflush(device->fd, TCOFLUSH);
  DropRequest(overlapped);
}

DeviceBackend& SystemBackend() {
  // Never destroyed: objects that are themselves destroyed at exit (the library's session) may still
  // close their devices then.
  static PosixBackend& posix = *new PosixBackend;
  return posix;
}

}  // namespace platform
