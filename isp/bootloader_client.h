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

  // '?' every tryIntervalMs until "Synchronized", then the handshake with the crystal in kHz.
  Reply Synchronise(int crystalKhz, int tries, int tryIntervalMs = 100);
  // Sends one command line, skips its echo, reads the return code and, on code 0, dataLines lines.
  Reply Command(const std::string& command, int dataLines = 0, int timeoutMs = 1000);
  // W: count bytes to RAM at address, in blocks with checksums, resending on RESEND.
  Reply WriteRam(std::uint32_t address, const std::uint8_t* data, std::size_t count);
  // R: count bytes from address; a block whose checksum differs is asked for again.
  Reply ReadMemory(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& out);

  static constexpr int MaxResends = 3;

 private:
  int AnswerTimeout(std::size_t bytesSent, int timeoutMs) const;
  Reply Failed(ReadStatus status, const std::string& waitingFor) const;
  // Reads lines until one that is not in `echoes`; the lines the host sent may come back.
  ReadStatus ReadAnswer(std::string& line, const std::vector<std::string>& echoes, int timeoutMs);

  IspLine& line_;
  std::uint32_t baud_;
};

}  // namespace isp
