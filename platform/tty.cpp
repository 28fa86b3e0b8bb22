// termios and modem-line helpers.
#include "platform/tty.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace platform {
namespace {

// Opens and closes serial devices, translates line settings to and from termios, and reads or
// switches modem lines by ioctl. The descriptor from OpenDevice belongs to the caller, who passes
// it to the other functions and ends with CloseDevice. The only changing state kept here is a
// small table of ttys in exclusive mode: OpenDevice fills it through RememberExclusive, and
// ReleaseExclusiveDevices walks it. The table is made of atomics and takes no lock, because the
// walk may run inside a signal handler.
struct SpeedEntry {
  std::uint32_t baud;
  speed_t speed;
};

constexpr SpeedEntry Speeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// The ttys opened exclusively, for ReleaseExclusiveDevices. A slot names its device too, so an fd
// that was closed and reused for something else is left alone.
struct ExclusiveSlot {
  std::atomic<int> fd{-1};
  std::atomic<dev_t> device{0};
  std::atomic<ino_t> inode{0};
};
ExclusiveSlot exclusiveSlots[8];
std::atomic<unsigned> nextExclusiveSlot{0};

void RememberExclusive(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  ExclusiveSlot& slot = exclusiveSlots[nextExclusiveSlot.fetch_add(1) % std::size(exclusiveSlots)];
  // The slot is marked empty first and gets its fd last, so a signal handler that interrupts these
  // lines skips it instead of pairing one tty's fd with another's device numbers.
  slot.fd = -1;
  slot.device = info.st_rdev;
  slot.inode = info.st_ino;
  slot.fd = fd;
}

}  // namespace

void ReleaseExclusiveDevices() {
  for (ExclusiveSlot& slot : exclusiveSlots) {
    const int fd = slot.fd;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) continue;
    if (info.st_rdev == slot.device && info.st_ino == slot.inode) ::ioctl(fd, TIOCNXCL);
  }
}

int OpenDevice(const std::string& path, bool exclusive) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (exclusive) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A lock held elsewhere becomes EBUSY, the error open itself gives for a tty in exclusive
      // mode. It is kept in e because close may change errno.
      const int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    // TIOCEXCL keeps out programs that do not use flock; not every device is a tty.
    if (::isatty(fd) && ::ioctl(fd, TIOCEXCL) == 0) RememberExclusive(fd);
  }
  return fd;
}

void CloseDevice(int fd, bool exclusive) {
  if (fd < 0) return;
  if (exclusive && ::isatty(fd)) ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

unsigned BaudToSpeed(std::uint32_t baud) {
  for (const auto& e : Speeds) {
    if (e.baud == baud) return e.speed;
  }
  return 0;
}

std::uint32_t SpeedToBaud(unsigned speed) {
  for (const auto& e : Speeds) {
    if (e.speed == speed) return e.baud;
  }
  return 0;
}

bool ApplyLineSettings(int fd, const TtyLineSettings& s) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  // A rate outside the table, such as 14400, ends the call here with the device still unchanged.
  const speed_t speed = BaudToSpeed(s.baud);
  if (speed == 0) {
    errno = EINVAL;
    return false;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // Old bits must go before new ones are set: on Linux CS8 has both size bits on, so adding CS7 to
  // it would still read as CS8.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case TtyParity::None: break;
    case TtyParity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case TtyParity::Even: t.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
    case TtyParity::Mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case TtyParity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (s.twoStopBits) t.c_cflag |= CSTOPB;
  if (s.rtsCtsFlow) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (s.xonXoffOutput) t.c_iflag |= IXON;
  if (s.xonXoffInput) t.c_iflag |= IXOFF;
  // With VMIN and VTIME both 0, a read returns at once with what has arrived, possibly nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool ReadLineSettings(int fd, TtyLineSettings& s) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  // A speed missing from the table gives baud 0, which ApplyLineSettings would refuse.
  s.baud = SpeedToBaud(::cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
  }
  // PARENB is tested first because PARODD and CMSPAR mean nothing while parity is off.
  if (!(t.c_cflag & PARENB)) {
    s.parity = TtyParity::None;
  } else if (t.c_cflag & CMSPAR) {
    s.parity = (t.c_cflag & PARODD) ? TtyParity::Mark : TtyParity::Space;
  } else {
    s.parity = (t.c_cflag & PARODD) ? TtyParity::Odd : TtyParity::Even;
  }
  s.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  s.rtsCtsFlow = (t.c_cflag & CRTSCTS) != 0;
  s.xonXoffOutput = (t.c_iflag & IXON) != 0;
  s.xonXoffInput = (t.c_iflag & IXOFF) != 0;
  return true;
}

bool SetModemLine(int fd, int tiocmBit, bool on) {
  // TIOCMBIS and TIOCMBIC take a pointer to a mask and touch only the lines in it, so raising DTR
  // leaves RTS as it was.
  int bits = tiocmBit;
  return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool GetModemLines(int fd, int& tiocmBits) { return ::ioctl(fd, TIOCMGET, &tiocmBits) == 0; }

bool RequestLowLatency(int fd) {
  const int saved = errno;  // best effort: a refusal is no failure of the caller's
  serial_struct serial{};
  bool done = ::ioctl(fd, TIOCGSERIAL, &serial) == 0;
  if (done && (serial.flags & ASYNC_LOW_LATENCY) == 0) {
    serial.flags |= ASYNC_LOW_LATENCY;
    done = ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
  }
  errno = saved;
  return done;
}

}  // namespace platform
