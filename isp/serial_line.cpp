// Serial line of the programming library, on the platform's tty helpers.
#include "isp/serial_line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/tty.h"

namespace isp {
namespace {
constexpr int SliceMs = 20;
}

bool SerialLine::Open(const std::string& path, std::uint32_t baud, std::string& detail) {
  Close();
  const int fd = platform::OpenDevice(path, true);
  if (fd < 0) {
    detail = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  platform::TtyLineSettings settings;
  settings.baud = baud;
  if (!platform::ApplyLineSettings(fd, settings)) {
    detail = "cannot set up " + path + " for " + std::to_string(baud) + " baud: " + std::strerror(errno);
    platform::CloseDevice(fd, true);  // gives back the exclusive mode just taken
    return false;
  }
  fd_ = fd;
  path_ = path;
  buffer_.clear();
  written_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  return true;
}

void SerialLine::Close() {
  platform::CloseDevice(fd_, true);
  fd_ = -1;
  buffer_.clear();
}

SerialLine::ResetResult SerialLine::ResetIntoBootloader(int pulseMs, int settleMs, std::string& detail) {
  // Both lines are active low at the controller: asserting DTR holds reset, asserting RTS the boot pin.
  if (!platform::SetModemLine(fd_, TIOCM_RTS, true)) return ResetResult::NoModemLines;
  auto failed = [&](const char* step) {
    detail = std::string("cannot ") + step + " on " + path_ + ": " + std::strerror(errno);
    platform::SetModemLine(fd_, TIOCM_DTR, false);
    platform::SetModemLine(fd_, TIOCM_RTS, false);
    return ResetResult::Failed;
  };
  if (!platform::SetModemLine(fd_, TIOCM_DTR, true)) return failed("raise DTR to reset the controller");
  platform::SleepMs(static_cast<std::uint32_t>(pulseMs));
  if (!platform::SetModemLine(fd_, TIOCM_DTR, false)) return failed("drop DTR to end the controller's reset");
  platform::SleepMs(static_cast<std::uint32_t>(settleMs));
  if (!platform::SetModemLine(fd_, TIOCM_RTS, false)) return failed("drop RTS from the boot pin");
  return ResetResult::Done;
}

ReadStatus SerialLine::WaitFor(short events, std::uint32_t start, int timeoutMs) {
  for (;;) {
    if (Cancelled()) return ReadStatus::Cancelled;
    const std::uint32_t elapsed = platform::TickCount() - start;
    if (elapsed > static_cast<std::uint32_t>(timeoutMs)) return ReadStatus::Timeout;
    const std::uint32_t left = static_cast<std::uint32_t>(timeoutMs) - elapsed + 1;
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left < SliceMs ? left : SliceMs));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return ReadStatus::Failed;
    if (r > 0) return ReadStatus::Line;  // ready (or hung up: the next read tells)
  }
}

bool SerialLine::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  const std::uint32_t start = platform::TickCount();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      written_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A line that takes no bytes for seconds is as dead as one that fails.
      if (WaitFor(POLLOUT, start, 5000) != ReadStatus::Line) return false;
      continue;
    }
    return false;
  }
  return true;
}

ReadStatus SerialLine::ReadLine(std::string& line, int timeoutMs) {
  if (fd_ < 0) return ReadStatus::Failed;
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    for (std::size_t eol; (eol = buffer_.find('\n')) != std::string::npos;) {
      line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      std::erase(line, '\r');
      if (!line.empty()) return ReadStatus::Line;
    }
    const ReadStatus ready = WaitFor(POLLIN, start, timeoutMs);
    if (ready != ReadStatus::Line) return ready;
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      read_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return ReadStatus::Failed;  // EIO or end of file: the other side hung up
  }
}

}  // namespace isp
