// Bootloader protocol client.
#include "isp/bootloader_client.h"

#include <algorithm>
#include <cctype>

#include "isp/uu_codec.h"
#include "platform/clock.h"

namespace isp {
namespace {

// Drives the target in text lines over an IspLine and reports each outcome as a Reply. Command is
// the basis of WriteRam and ReadMemory: both send their command through it, stop if it fails, and
// then move the data in blocks of at most UuBlockBytes, each confirmed before the next. The host's
// own lines may come back as an echo, so answers to handshake lines, commands and written blocks
// are read through ReadAnswer, which skips them. Failed turns a line status into the Reply that
// all of them return.
bool ParseNumber(const std::string& text, long long& value) {
  // Twelve digits stay below 10^12, so the sum in the loop cannot overflow a long long. Signs and
  // spaces are refused too.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Lines of a block as sent, without line ends: what an echo would bring back.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // Text after the last line end is dropped: "a\r\nb\r\nc" gives "a" and "b".
  for (std::size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2) {
    lines.push_back(text.substr(pos, eol - pos));
  }
  return lines;
}

}  // namespace

int BootloaderClient::AnswerTimeout(std::size_t bytesSent, int timeoutMs) const {
  // Without a known baud rate there is no sending time to add, and the division below would be by
  // zero.
  if (baud_ == 0) return timeoutMs;
  // A byte takes ten bits on the wire with its start and stop bit. The 14 bytes of "Synchronized"
  // and its line end at 9600 baud give 140000 / 9600 = 14 ms; the added 1 covers the part lost in
  // the division, so 1000 becomes 1015.
  return timeoutMs + static_cast<int>(bytesSent * 10 * 1000 / baud_) + 1;
}

// waitingFor is a phrase starting with "for" or "to" that completes the sentence in the detail.
// Callers pass a status other than Line; a failed write is passed as Failed and so ends as
// LineFailed.
Reply BootloaderClient::Failed(ReadStatus status, const std::string& waitingFor) const {
  Reply r;
  switch (status) {
    case ReadStatus::Timeout:
      r.error = ClientError::Silent;
      r.detail = "no answer " + waitingFor + " on " + line_.Name();
      break;
    case ReadStatus::Cancelled:
      r.error = ClientError::Cancelled;
      r.detail = "cancelled while waiting " + waitingFor;
      break;
    default:
      r.error = ClientError::LineFailed;
      r.detail = "the line " + line_.Name() + " failed while waiting " + waitingFor;
      break;
  }
  return r;
}

ReadStatus BootloaderClient::ReadAnswer(std::string& line, const std::vector<std::string>& echoes, int timeoutMs) {
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const std::uint32_t elapsed = platform::TickCount() - start;
    // One time limit covers all lines read here, so echoes do not extend it. Once it has passed,
    // ReadLine is asked with no waiting time instead of a negative one.
    const int left = elapsed > static_cast<std::uint32_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(elapsed);
    const ReadStatus s = line_.ReadLine(line, left);
    if (s != ReadStatus::Line) return s;
    // An echo is known by its text alone, in any order and any number of times, so an answer equal
    // to a sent line would be skipped as well.
    if (std::find(echoes.begin(), echoes.end(), line) == echoes.end()) return s;
  }
}

Reply BootloaderClient::Synchronise(int crystalKhz, int tries, int tryIntervalMs) {
  const std::string crystal = std::to_string(crystalKhz);
  inCommandMode_ = false;
  std::string line;
  std::string noise;  // the first line that was no part of the protocol
  bool checked = false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    line_.DropInput();
    if (!line_.Write("?")) return Failed(ReadStatus::Failed, "for \"Synchronized\"");
    const std::uint32_t start = platform::TickCount();
    bool synchronized = false;
    for (;;) {
      const std::uint32_t elapsed = platform::TickCount() - start;
      if (elapsed > static_cast<std::uint32_t>(tryIntervalMs)) break;
      const ReadStatus s = line_.ReadLine(line, tryIntervalMs - static_cast<int>(elapsed));
      if (s == ReadStatus::Timeout) break;
      if (s != ReadStatus::Line) return Failed(s, "for \"Synchronized\"");
      if (line == "Synchronized") {
        synchronized = true;
        break;
      }
      if (noise.empty()) noise = line;
    }
    if (synchronized) {
      // Steps 3 and 4; a target that gets anything unexpected there waits for '?' again, so a
      // failed handshake simply costs one try.
      bool handshake = true;
      for (const std::string& sent : {std::string("Synchronized"), crystal}) {
        if (!line_.Write(sent + "\r\n")) return Failed(ReadStatus::Failed, "for \"OK\"");
        const ReadStatus s = ReadAnswer(line, {sent}, AnswerTimeout(sent.size() + 2, 1000));
        if (s == ReadStatus::Cancelled || s == ReadStatus::Failed) return Failed(s, "for \"OK\" to " + sent);
        if (s != ReadStatus::Line || line != "OK") {
          handshake = false;
          break;
        }
      }
      if (handshake) return {};
      continue;
    }
    // A '?' that comes back without a line end is an echo: command mode, echo on.
    if (!checked && (attempt + 1 >= CommandModeCheckAfter || attempt + 1 == tries || line_.PartialLine())) {
      checked = true;
      Reply r = CheckCommandMode();
      if (r.Ok()) {
        inCommandMode_ = true;
        return r;
      }
      if (r.error == ClientError::Cancelled || r.error == ClientError::LineFailed) return r;
      if (r.error == ClientError::Garbled && noise.empty()) noise = r.detail;
    }
    // Noise that neither synchronises nor answers as a command line will not get better by trying.
    if (checked && !noise.empty()) break;
  }
  Reply r;
  if (!noise.empty()) {
    r.error = ClientError::Garbled;
    r.detail = "the controller on " + line_.Name() + " answered '" + noise + "' instead of \"Synchronized\"";
    return r;
  }
  r.error = ClientError::Silent;
  r.detail = "no \"Synchronized\" after " + std::to_string(tries) + " tries on " + line_.Name();
  return r;
}

Reply BootloaderClient::CheckCommandMode(int checkTimeoutMs) {
  // The pending line's answer (typically 1, INVALID_COMMAND), or nothing for an empty one; lines
  // that keep coming are waited out for at most a second.
  constexpr int QuietMs = 100;
  line_.DropInput();
  if (!line_.Write("\r\n")) return Failed(ReadStatus::Failed, "to end a pending command line");
  std::string line;
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    const ReadStatus s = line_.ReadLine(line, AnswerTimeout(2, QuietMs));
    if (s == ReadStatus::Timeout) break;
    if (s != ReadStatus::Line) return Failed(s, "for the answer to a pending command line");
    if (platform::TickCount() - start > 1000) break;
  }
  line_.DropInput();
  if (!line_.Write("J\r\n")) return Failed(ReadStatus::Failed, "to send 'J'");
  const int timeout = AnswerTimeout(3, checkTimeoutMs);
  ReadStatus s = ReadAnswer(line, {"J"}, timeout);
  if (s != ReadStatus::Line) return Failed(s, "to 'J' in command mode");
  Reply r;
  long long value = 0;
  if (line == "0") {
    s = line_.ReadLine(line, timeout);
    if (s != ReadStatus::Line) return Failed(s, "for the part id in command mode");
    if (ParseNumber(line, value)) {
      r.data.push_back(line);
      return r;
    }
  }
  r.error = ClientError::Garbled;
  r.detail = "'" + line + "' in answer to 'J'";
  return r;
}

bool BootloaderClient::WaitForQuiet(int quietMs, int maxMs) {
  const std::uint32_t start = platform::TickCount();
  std::string line;
  for (;;) {
    line_.DropInput();
    const ReadStatus s = line_.ReadLine(line, quietMs);
    if (s == ReadStatus::Cancelled || s == ReadStatus::Failed) return false;
    if (s == ReadStatus::Timeout && !line_.PartialLine()) return true;
    if (platform::TickCount() - start > static_cast<std::uint32_t>(maxMs)) return true;
  }
}

Reply BootloaderClient::Probe(int windowMs) {
  line_.DropInput();
  if (!line_.Write("?")) return Failed(ReadStatus::Failed, "for \"Synchronized\"");
  std::string line, noise;
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    const std::uint32_t elapsed = platform::TickCount() - start;
    if (elapsed > static_cast<std::uint32_t>(windowMs)) break;
    const ReadStatus s = line_.ReadLine(line, windowMs - static_cast<int>(elapsed));
    if (s == ReadStatus::Timeout) break;
    if (s != ReadStatus::Line) return Failed(s, "for \"Synchronized\"");
    if (line == "Synchronized") {
      if (!line_.Write("-\r\n")) return Failed(ReadStatus::Failed, "to end the handshake");
      Reply r;
      r.data.push_back(line);
      return r;
    }
    if (noise.empty()) noise = line;
  }
  Reply r = CheckCommandMode();
  if (r.error == ClientError::Silent && !noise.empty()) {
    r.error = ClientError::Garbled;
    r.detail = "'" + noise + "' in answer to '?'";
  }
  return r;
}

Reply BootloaderClient::Command(const std::string& command, int dataLines, int timeoutMs) {
  if (!line_.Write(command + "\r\n")) return Failed(ReadStatus::Failed, "to send '" + command + "'");
  std::string line;
  const int timeout = AnswerTimeout(command.size() + 2, timeoutMs);
  ReadStatus s = ReadAnswer(line, {command}, timeout);
  if (s != ReadStatus::Line) return Failed(s, "to '" + command + "'");
  long long code = 0;
  Reply r;
  if (!ParseNumber(line, code)) {
    r.error = ClientError::Garbled;
    r.detail = "answer '" + line + "' to '" + command + "' is not a return code";
    return r;
  }
  r.code = static_cast<int>(code);
  // Codes that carry their own data lines: a failed blank check and a failed compare.
  int lines = dataLines;
  if (code != 0) lines = (command[0] == 'I' && code == 8) ? 2 : (command[0] == 'M' && code == 10) ? 1 : 0;
  for (int i = 0; i < lines; ++i) {
    s = line_.ReadLine(line, timeoutMs);
    if (s != ReadStatus::Line) return Failed(s, "for the data of '" + command + "'");
    r.data.push_back(line);
  }
  if (code != 0) {
    r.error = ClientError::Refused;
    r.detail = "the target answered '" + command + "' with code " + std::to_string(code);
    for (const auto& d : r.data) r.detail += " " + d;
  }
  return r;
}

Reply BootloaderClient::WriteRam(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
  const std::string command = "W " + std::to_string(address) + " " + std::to_string(count);
  Reply r = Command(command);
  if (!r.Ok()) return r;
  std::string line;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, UuBlockBytes);
    const std::string block = EncodeBlock(data + done, n);
    // Resends repeat the same text, so the echo lines are worked out once per block.
    const std::vector<std::string> echoes = SplitLines(block);
    for (int resends = 0;; ++resends) {
      if (!line_.Write(block)) return Failed(ReadStatus::Failed, "to send data of '" + command + "'");
      const ReadStatus s = ReadAnswer(line, echoes, AnswerTimeout(block.size(), 1000));
      if (s != ReadStatus::Line) return Failed(s, "for \"OK\" to a block of '" + command + "'");
      if (line == "OK") break;
      if (line != "RESEND") {
        r.error = ClientError::Garbled;
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, as the run fails
        r.detail = "answer '" + line + "' to a data block of '" + command + "'";
        return r;
      }
      // With MaxResends at 3 a block goes out four times at most: resends is 0 on the first pass,
      // and a RESEND at 3 gives up.
      if (resends == MaxResends) {
        r.error = ClientError::ResendExhausted;
        r.detail = "the target still asked for a data block of '" + command + "' again after " +
                   std::to_string(MaxResends) + " resends";
        return r;
      }
    }
    // Reached only after "OK", so the next block starts behind data the target has accepted. A
    // count of 0 sends the command and no block.
    done += n;
  }
  return r;
}

Reply BootloaderClient::ReadMemory(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& out) {
  const std::string command = "R " + std::to_string(address) + " " + std::to_string(count);
  Reply r = Command(command);
  if (!r.Ok()) return r;
  // A refused command leaves out as it was. A failure further on leaves it with the blocks
  // confirmed so far.
  out.clear();
  std::string line;
  std::vector<std::uint8_t> block;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, UuBlockBytes);
    // Rounds up to whole lines: n equal to UuLineBytes gives one line, one byte more gives two.
    const std::size_t lines = (n + UuLineBytes - 1) / UuLineBytes;
    for (int resends = 0;; ++resends) {
      block.clear();
      bool wellFormed = true;
      for (std::size_t i = 0; i < lines; ++i) {
        const ReadStatus s = line_.ReadLine(line, 1000);
        if (s != ReadStatus::Line) return Failed(s, "for data of '" + command + "'");
        // A bad line does not end the loop: the rest of the block and its checksum still have to
        // be read before asking for it again.
        if (!UuDecodeLine(line, block)) wellFormed = false;
      }
      const ReadStatus s = line_.ReadLine(line, 1000);
      if (s != ReadStatus::Line) return Failed(s, "for the block checksum of '" + command + "'");
      long long sum = 0;
      // The size is checked as well as the sum, because lines can decode cleanly and still give
      // too few or too many bytes.
      if (wellFormed && block.size() == n && ParseNumber(line, sum) &&
          sum == static_cast<long long>(BlockChecksum(block.data(), block.size()))) {
        if (!line_.Write("OK\r\n")) return Failed(ReadStatus::Failed, "to acknowledge data of '" + command + "'");
        break;
      }
      if (resends == MaxResends) {
        r.error = ClientError::ResendExhausted;
        r.detail = "a data block of '" + command + "' was still wrong after " + std::to_string(MaxResends) + " resends";
        return r;
      }
      if (!line_.Write("RESEND\r\n"))
        return Failed(ReadStatus::Failed, "to ask for a block of '" + command + "' again");
    }
    out.insert(out.end(), block.begin(), block.end());
    done += n;
  }
  return r;
}

}  // namespace isp
