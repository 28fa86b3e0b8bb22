// Low-level serial device helpers on termios, shared by the serial port of the printer link and the
// programming library's line.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class TtyParity { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

struct TtyLineSettings {
  std::uint32_t baud = 9600;
  int dataBits = 8;  // 5..8
  TtyParity parity = TtyParity::None;
  bool twoStopBits = false;
  bool rtsCtsFlow = false;     // CRTSCTS
  bool xonXoffOutput = false;  // IXON
  bool xonXoffInput = false;   // IXOFF
};

// Opens a device for reading and writing, non-blocking, without becoming its controlling terminal.
// With exclusive set, a device that another program holds (flock or TIOCEXCL) is refused with EBUSY,
// and the open takes the device for itself. Returns the fd, or -1 with errno set.
int OpenDevice(const std::string& path, bool exclusive);

// Closes a device that OpenDevice opened. One opened exclusively gives its tty's exclusive mode back
// first: the tty keeps TIOCEXCL while anyone else holds it open (a simulator keeps the slave side of
// its pseudo-terminal), which would refuse the next open by a user without privilege.
void CloseDevice(int fd, bool exclusive);

// Gives back the exclusive mode (TIOCEXCL) of every tty that OpenDevice opened exclusively and that is
// still open. A tty keeps that mode while anyone holds it open (a simulator keeps the slave side of its
// pseudo-terminal), so a program that ends without closing would lock out the next user without
// privilege. Async-signal-safe: for the handler of a signal that ends the program.
void ReleaseExclusiveDevices();

// The termios speed constant for a baud rate; 0 when the rate has none.
unsigned BaudToSpeed(std::uint32_t baud);
std::uint32_t SpeedToBaud(unsigned speed);

// Puts the device in raw mode with these settings. False with errno on failure (ENOTTY: not a tty).
bool ApplyLineSettings(int fd, const TtyLineSettings& settings);
bool ReadLineSettings(int fd, TtyLineSettings& settings);

// Modem lines. False where the device has none (pseudo-terminals answer ENOTTY or EINVAL).
bool SetModemLine(int fd, int tiocmBit, bool on);
bool GetModemLines(int fd, int& tiocmBits);

// Sets ASYNC_LOW_LATENCY on a serial driver that keeps the flag (TIOCGSERIAL/TIOCSSERIAL): a USB
// serial adapter then passes input on at once instead of holding it for its latency timer. False,
// changing nothing, where the driver has no such setting (pseudo-terminals) or refuses it.
bool RequestLowLatency(int fd);

}  // namespace platform
