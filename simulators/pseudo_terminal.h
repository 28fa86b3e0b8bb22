// The simulators' line: a raw pseudo-terminal whose slave path a client opens as its serial port,
// with optional pacing of every byte at a baud rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simulators {

// CLOCK_MONOTONIC in nanoseconds, and a sleep to an absolute point of it: pacing sleeps to deadlines
// so that it does not drift.
std::uint64_t MonotonicNs();
void SleepUntilNs(std::uint64_t deadline);

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Opens the master in raw mode and keeps a slave fd open so the master never reads EIO when the
  // client closes. Returns false with errorText set on failure.
  bool Open(std::string& errorText);
  void Close();

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }

  // Line rate for pacing: every written byte takes 10 bit times (8N1). 0 writes at once.
  void SetBaud(std::uint32_t baud) { baud_ = baud; }

  // Waits up to timeoutMs (-1: forever) for input and reads what is there; 0 on time-out, -1 on error.
  // Each call first gives back an exclusive mode that a client which died left on the line.
  long ReadSome(std::uint8_t* buffer, std::size_t capacity, int timeoutMs);

  // A client takes the line with flock and TIOCEXCL. TIOCEXCL stays on the tty while this side keeps
  // the slave open, so a client killed before it could give it back would lock out every later
  // client without root. With no client holding the lock any more, the mode is stale: drop it.
  void ReleaseStaleExclusive();
  // Writes all bytes, paced at the baud rate; false on error, or when the client has taken nothing
  // for WriteStallLimitMs while the line's buffer was full.
  bool WriteAll(const std::uint8_t* bytes, std::size_t count);
  bool WriteAll(const std::string& text) {
    return WriteAll(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  // Drops the slave fd held open, so a client sees a hang-up once it has closed its own side.
  void HangUp();

  static constexpr int WriteStallLimitMs = 5000;

 private:
  int master_ = -1;
  int keptSlave_ = -1;
  std::string slavePath_;
  std::uint32_t baud_ = 0;
};

}  // namespace simulators
