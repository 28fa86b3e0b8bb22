// Host side of the bootloader protocol: synchronisation, commands with their return codes, and the
// UU-encoded data exchange of W and R with block checksums and RESEND.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isp/isp_line.h"

namespace isp {

enum class ClientError {
  None,
  Silent,      // no answer in time
  LineFailed,  // the line broke (hang-up, I/O error)
  Cancelled,
  Refused,          // non-zero return code, in `code`
  Garbled,          // an answer that is not what the protocol allows
  ResendExhausted,  // a data block still wrong after three resends
};

struct Reply {
  ClientError error = ClientError::None;
  int code = 0;
  std::vector<std::string> data;  // data lines after a return code 0
  std::string detail;             // for messages: what was sent and what came back

  bool Ok() const { return error == ClientError::None; }
};

class BootloaderClient {
 public:
  // baud lets answer time-outs start when the bytes have left, not when they were queued.
  BootloaderClient(IspLine& line, std::uint32_t baud) : line_(line), baud_(baud) {}

  // '?' every tryIntervalMs until "Synchronized", then the handshake with the crystal in kHz. A
  // controller that an earlier session left in command mode takes each '?' as part of a command
  // line and answers none: after CommandModeCheckAfter silent tries (at once when the tries come back
  // as an echo without a line end, at the latest after the last try) CheckCommandMode looks for
  // one, and a controller found so counts as synchronised (InCommandMode()). Garbled when lines
  // other than the protocol's came back and no try synchronised; Silent when nothing did.
  Reply Synchronise(int crystalKhz, int tries, int tryIntervalMs = 100);
  // Ends whatever line the controller holds with CR LF, waits for its answer to pass, then sends
  // J: a return code 0 and a part id (each possibly after an echo) mean command mode, the id in
  // data[0]. Silent when nothing answers J in checkTimeoutMs, Garbled for any other answer.
  Reply CheckCommandMode(int checkTimeoutMs = 250);
  // Reads and drops whatever arrives until nothing has for quietMs, for at most maxMs: what a
  // controller still sends from an earlier exchange is no answer to the next. False when the line
  // failed or the wait was cancelled.
  bool WaitForQuiet(int quietMs, int maxMs);
  // Whether the last successful Synchronise found the controller in command mode rather than
  // handshaking: echo is then as the earlier session left it.
  bool InCommandMode() const { return inCommandMode_; }
  // Whether a controller answers now, changing nothing: one '?' and, without "Synchronized" in
  // windowMs, the command-mode check. A controller that answered "Synchronized" is left waiting for
  // '?' again (a line other than "Synchronized" ends its handshake). None when it answers in either
  // state (data[0] "Synchronized" or the part id), Silent or Garbled otherwise.
  Reply Probe(int windowMs = 100);
  // Sends one command line, skips its echo, reads the return code and, on code 0, dataLines lines.
  Reply Command(const std::string& command, int dataLines = 0, int timeoutMs = 1000);
  // W: count bytes to RAM at address, in blocks with checksums, resending on RESEND.
  Reply WriteRam(std::uint32_t address, const std::uint8_t* data, std::size_t count);
  // R: count bytes from address; a block whose checksum differs is asked for again.
  Reply ReadMemory(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& out);

  static constexpr int MaxResends = 3;
  static constexpr int CommandModeCheckAfter = 3;

 private:
  int AnswerTimeout(std::size_t bytesSent, int timeoutMs) const;
  Reply Failed(ReadStatus status, const std::string& waitingFor) const;
  // Reads lines until one that is not in `echoes`; the lines the host sent may come back.
  ReadStatus ReadAnswer(std::string& line, const std::vector<std::string>& echoes, int timeoutMs);

  IspLine& line_;
  std::uint32_t baud_;
  bool inCommandMode_ = false;
};

}  // namespace isp
