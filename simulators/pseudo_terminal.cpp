// Pseudo-terminal with raw mode and baud pacing for the simulators.
#include "simulators/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace simulators {
namespace {

// Gives a simulator a raw, serial-like line. Open creates the master and keeps a second descriptor
// on the slave side; ReadSome and WriteAll then move bytes through the master, so Open has to
// succeed first. Both descriptors are -1 while closed, which lets Close run from a failed Open,
// from the destructor, or twice in a row. Time readings and sleeps share CLOCK_MONOTONIC, so
// setting the wall clock does not disturb the pacing.
void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

void SleepUntilNs(std::uint64_t deadline) {
  timespec ts{static_cast<time_t>(deadline / 1000000000ull), static_cast<long>(deadline % 1000000000ull)};
  // clock_nanosleep returns the error instead of setting errno. The deadline is absolute, so a
  // restart after a signal with the same ts does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Open(std::string& errorText) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    // The message is built before Close, whose close() calls may overwrite errno.
    errorText = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    Close();
    return false;
  }
  const char* name = ptsname(master_);
  if (!name) {
    errorText = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    Close();
    return false;
  }
  // ptsname may return a static buffer that a later call overwrites, hence the copy.
  slavePath_ = name;
  keptSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keptSlave_ < 0) {
    errorText = "cannot open " + slavePath_ + ": " + std::strerror(errno);
    Close();
    return false;
  }
  MakeRaw(keptSlave_);
  MakeRaw(master_);
  // Non-blocking, so a client that stops reading shows as a stalled write instead of a hung one.
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PseudoTerminal::Close() {
  if (keptSlave_ >= 0) ::close(keptSlave_);
  if (master_ >= 0) ::close(master_);
  keptSlave_ = master_ = -1;
}

void PseudoTerminal::HangUp() {
  if (keptSlave_ >= 0) ::close(keptSlave_);
  keptSlave_ = -1;
}

void PseudoTerminal::ReleaseStaleExclusive() {
  int exclusive = 0;
  if (keptSlave_ < 0 || ::ioctl(keptSlave_, TIOCGEXCL, &exclusive) != 0 || !exclusive) return;
  // A live client took its lock before TIOCEXCL and holds it until it closes.
  if (::flock(keptSlave_, LOCK_EX | LOCK_NB) != 0) return;
  ::ioctl(keptSlave_, TIOCNXCL);
  ::flock(keptSlave_, LOCK_UN);
}

long PseudoTerminal::ReadSome(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
  ReleaseStaleExclusive();
  pollfd p{master_, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    break;
  }
  for (;;) {
    const ssize_t n = ::read(master_, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means there is nothing to read after all and counts as a time-out. EIO, which a
    // master can give once no slave descriptor is open, is an error like the rest.
    if (n < 0) return (errno == EAGAIN || errno == EIO) ? (errno == EIO ? -1 : 0) : -1;
    return static_cast<long>(n);
  }
}

bool PseudoTerminal::WriteAll(const std::uint8_t* bytes, std::size_t count) {
  // Integer nanoseconds per character: at 9600 baud 10000000000 / 9600 = 1041666. Baud 0 gives 0,
  // which switches pacing off.
  const std::uint64_t byteNs = baud_ ? 10ull * 1000000000ull / baud_ : 0;
  std::uint64_t next = MonotonicNs();
  int stalledMs = 0;
  for (std::size_t done = 0; done < count;) {
    // Paced: one byte per character time, sleeping to absolute deadlines so pacing does not drift.
    const std::size_t chunk = byteNs ? 1 : count - done;
    const ssize_t n = ::write(master_, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A client that stops reading must not hold the simulator forever.
      if (stalledMs >= WriteStallLimitMs) return false;
      pollfd p{master_, POLLOUT, 0};
      // Only a poll that ran its full 100 ms counts, so 50 of them with no write getting through
      // reach WriteStallLimitMs.
      if (::poll(&p, 1, 100) == 0) stalledMs += 100;
      continue;
    }
    stalledMs = 0;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    if (byteNs) {
      next += byteNs;
      SleepUntilNs(next);
    }
  }
  return true;
}

}  // namespace simulators
