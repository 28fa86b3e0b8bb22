// The simulated bootloader. It keeps its own sector maps and UU code, written from the protocol
// description rather than shared with the library, so that the two sides check each other.
#include "simulators/target/target_bootloader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>

namespace simulators {
namespace {

// Plays a serial bootloader one byte at a time. Feed hands bytes to OnByte, which builds lines,
// and OnLine passes each to the handler that state_ selects. OnCommand finishes a command at once
// or starts a W or R exchange, which OnWriteDataLine or OnReadAck carries on block by block until
// dataDone_ reaches dataCount_. Output leaves through the callback given to Init, so Init has to
// succeed before the first Feed. The commands share flash, RAM, the prepared marks and the unlock
// flag; erase and copy also save the flash file if one is set.
enum Code {
  CmdSuccess = 0,
  InvalidCommand = 1,
  SrcAddrError = 2,
  DstAddrError = 3,
  SrcAddrNotMapped = 4,
  DstAddrNotMapped = 5,
  CountError = 6,
  InvalidSector = 7,
  SectorNotBlank = 8,
  SectorNotPrepared = 9,
  CompareError = 10,
  ParamError = 12,
  CmdLocked = 15,
  InvalidCode = 16,
};

constexpr std::uint32_t StagingLow = 0x40000200;         // the bootloader's own RAM lies below
constexpr std::uint32_t StagingHigh = 0x40008000 - 288;  // and in the top 288 bytes
constexpr std::size_t LineBytes = 45;
// A checksum line follows 20 data lines, 20 * 45 = 900 bytes, or fewer at the end of the data.
constexpr std::size_t BlockLines = 20;

// Keeps the low six bits, so callers need not mask what they shift in. Zero becomes a backquote
// rather than a space; UnUu reads both as 0, since 96 - 32 = 64 and 64 & 0x3F = 0.
char Uu(unsigned v) {
  v &= 0x3F;
  return v ? static_cast<char>(v + 32) : '`';
}

// One length character, then four characters for every three bytes, with zeros filling up the last
// group. 45 bytes give 'M' (45 + 32 = 77) and 60 characters; 4 bytes give '$' and 8.
std::string UuLine(const std::uint8_t* d, std::size_t n) {
  std::string s(1, static_cast<char>(n + 32));
  for (std::size_t i = 0; i < n; i += 3) {
    const unsigned a = d[i], b = i + 1 < n ? d[i + 1] : 0, c = i + 2 < n ? d[i + 2] : 0;
    s += Uu(a >> 2);
    s += Uu((a << 4) | (b >> 4));
    s += Uu((b << 2) | (c >> 6));
    s += Uu(c);
  }
  return s;
}

// Appends the decoded bytes to out. A bad character can leave part of the line there, so the
// caller has to discard the block on false.
bool UnUu(const std::string& s, std::vector<std::uint8_t>& out) {
  if (s.empty()) return false;
  const int n = (s[0] - 32) & 0x3F;
  // The length must fit the count exactly: for n = 4 it is 1 + (4 + 2) / 3 * 4 = 9 characters.
  if (n < 1 || static_cast<std::size_t>(n) > LineBytes || s.size() != 1 + static_cast<std::size_t>((n + 2) / 3 * 4))
    return false;
  std::uint32_t group = 0;
  int have = 0, made = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // Bytes above 0x7F fail here whether char is signed (negative) or unsigned (above 0x60).
    if (s[i] < 0x20 || s[i] > 0x60) return false;
    group = (group << 6) | ((static_cast<unsigned>(s[i]) - 32) & 0x3F);
    if (++have == 4) {
      // made < n cuts off the padding: with n = 4 the second group yields just its top byte.
      for (int k = 2; k >= 0 && made < n; --k, ++made) out.push_back(static_cast<std::uint8_t>(group >> (8 * k)));
      group = 0;
      have = 0;
    }
  }
  return true;
}

// Accepts plain decimal digits, no sign or blanks, and leaves v alone on failure. The limit of ten
// digits keeps x far from overflowing 64 bits; 4294967295 passes and 4294967296 does not.
bool Number(const std::string& t, std::uint32_t& v) {
  if (t.empty() || t.size() > 10) return false;
  std::uint64_t x = 0;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    x = x * 10 + static_cast<unsigned>(c - '0');
  }
  if (x > 0xFFFFFFFFull) return false;
  v = static_cast<std::uint32_t>(x);
  return true;
}

// What reads of 0x00-0x3F show while the bootloader runs: its own vector table.
std::uint8_t BootVectorByte(std::uint32_t a) {
  static const std::uint8_t word[4] = {0x18, 0xF0, 0x9F, 0xE5};
  return word[a % 4];
}

}  // namespace

bool TargetBootloader::Init(const TargetOptions& options, Output output, std::string& error) {
  given_ = options;
  output_ = std::move(output);
  hangUp_ = false;
  commandsSeen_ = 0;
  linesReceived_ = 0;
  saveError_.clear();
  sectors_.clear();
  for (int i = 0; i < 8; ++i) sectors_.push_back({static_cast<std::uint32_t>(i) * 0x1000, 0x1000});
  std::uint32_t flashSize = 0;
  if (options.modelCode == 1023) {
    for (int i = 0; i < 7; ++i) sectors_.push_back({0x8000 + static_cast<std::uint32_t>(i) * 0x8000, 0x8000});
    partId_ = 196387;
    usableEnd_ = flashSize = 0x40000;
  } else if (options.modelCode == 1024) {
    for (int i = 0; i < 14; ++i) sectors_.push_back({0x8000 + static_cast<std::uint32_t>(i) * 0x8000, 0x8000});
    for (int i = 0; i < 5; ++i) sectors_.push_back({0x78000 + static_cast<std::uint32_t>(i) * 0x1000, 0x1000});
    partId_ = 196389;
    usableEnd_ = 0x7D000;
    flashSize = 0x80000;
  } else {
    error = "unknown model " + std::to_string(options.modelCode) + " (1023 or 1024)";
    return false;
  }
  flash_.assign(flashSize, 0xFF);
  // The bootloader's own code on the 512 kB part: anything but erased flash.
  for (std::uint32_t a = usableEnd_; a < flashSize; ++a) flash_[a] = static_cast<std::uint8_t>(a * 7 + 3);
  options_ = options;  // SaveFlash reads the file's name
  if (!options.flashFile.empty()) {
    if (std::FILE* f = std::fopen(options.flashFile.c_str(), "rb")) {
      const std::size_t n = std::fread(flash_.data(), 1, usableEnd_, f);
      std::fclose(f);
      (void)n;  // a short file leaves the rest erased
    } else if (errno != ENOENT) {
      error = "cannot read " + options.flashFile;
      return false;
    }
    // Saved once at start: a file that cannot be written is refused now, not found out after a
    // programming run whose erases and copies were all lost.
    SaveFlash();
    if (!saveError_.empty()) {
      error = saveError_;
      return false;
    }
  }
  unit_ = 1;
  StartUnit();
  if (options.startInCommandMode) {
    // As a session that ended without a reset left it: synchronised, echo as that session left it,
    // and possibly part of a line that never got its line end.
    state_ = State::Command;
    echo_ = !options.startEchoOff;
    line_ = options.startPendingLine;
  }
  return true;
}

void TargetBootloader::StartUnit() {
  // A fresh controller: nothing of an earlier session survives but the flash.
  options_ = given_;
  if (given_.faultyUnit > 0 && unit_ != given_.faultyUnit) {
    // Faults belong to the one unit named; the others are sound.
    options_.noSync = options_.garbageSync = options_.corruptReadback = options_.resendOnce = false;
    options_.corruptCopy = false;
    options_.refuse.clear();
    options_.silentOn.clear();
    options_.garbageOn.clear();
  }
  state_ = State::WaitSync;
  echo_ = unlocked_ = false;
  servedLines_ = 0;
  line_.clear();
  block_.clear();
  blockLines_ = 0;
  blockBad_ = resendPendingW_ = resendPendingR_ = copyCorrupted_ = false;
  ram_.assign(RamSize, 0);
  prepared_.assign(sectors_.size(), false);
}

void TargetBootloader::NextUnit() {
  ++unit_;
  // A new controller off the line: its flash erased, the bootloader's own area as it was.
  std::fill(flash_.begin(), flash_.begin() + usableEnd_, std::uint8_t{0xFF});
  SaveFlash();
  StartUnit();
}

// Rewrites the whole image each time. A failure stays in saveError_ until the next Init, even if a
// later save works.
void TargetBootloader::SaveFlash() {
  if (options_.flashFile.empty()) return;
  std::FILE* f = std::fopen(options_.flashFile.c_str(), "wb");
  if (!f || std::fwrite(flash_.data(), 1, flash_.size(), f) != flash_.size())
    saveError_ = "cannot write " + options_.flashFile;
  if (f) std::fclose(f);
}

void TargetBootloader::Feed(const std::uint8_t* bytes, std::size_t count) {
  // Once a hang-up is requested, the rest of the input is dropped.
  for (std::size_t i = 0; i < count && !hangUp_; ++i) OnByte(bytes[i]);
}

void TargetBootloader::Synchronize() {
  // Also how a reset shows here: a '?' that starts a line stands for the modem-line reset that a
  // pseudo-terminal cannot carry, so a new host session finds the bootloader waiting to synchronise.
  state_ = State::HandshakeSync;
  echo_ = true;
  // A new session starts locked and with no sector prepared. Flash, RAM and the flags of the
  // once-only faults carry over.
  unlocked_ = false;
  prepared_.assign(sectors_.size(), false);
  line_.clear();
  output_("Synchronized\r\n", TargetOutput::Handshake);
}

void TargetBootloader::OnByte(std::uint8_t byte) {
  if (state_ == State::WaitSync) {
    if (byte == '?' && options_.garbageSync) {
      output_("\xF8\x80~\x1C\r\n", TargetOutput::Handshake);  // as at a baud rate it did not find
    } else if (byte == '?' && !options_.noSync) {
      Synchronize();
    }
    return;
  }
  if (byte == 0x11 || byte == 0x13) return;  // XON/XOFF
  // A real controller stays synchronised until it is reset, and takes this '?' as part of a line.
  if (byte == '?' && line_.empty() && state_ != State::WriteData && !StaysSynchronised()) {
    if (!options_.noSync) Synchronize();
    return;
  }
  if (echo_) output_(std::string(1, static_cast<char>(byte)), TargetOutput::Echo);
  if (byte == 0x1B) {  // ESC aborts the command in progress
    line_.clear();
    if (state_ == State::WriteData || state_ == State::ReadAck) state_ = State::Command;
    return;
  }
  if (byte == '\r') return;  // lines end at LF, so an echo of CR LF comes before the answer
  if (byte == '\n') {
    if (line_.empty()) return;
    std::string line;
    line.swap(line_);
    ++linesReceived_;
    OnLine(line);
    return;
  }
  if (line_.size() < 256) line_.push_back(static_cast<char>(byte));
}

// Sends nothing to the host. Blocks already stored in RAM stay there.
void TargetBootloader::AbandonDataExchange() {
  if (!InDataExchange()) return;
  state_ = State::Command;
  line_.clear();
  block_.clear();
  blockLines_ = 0;
  blockBad_ = false;
}

void TargetBootloader::OnLine(const std::string& line) {
  switch (state_) {
    case State::HandshakeSync:
      if (line == "Synchronized") {
        output_("OK\r\n", TargetOutput::Handshake);
        state_ = State::HandshakeCrystal;
      } else {
        state_ = State::WaitSync;
      }
      return;
    case State::HandshakeCrystal: {
      std::uint32_t khz = 0;
      if (Number(line, khz) && khz > 0) {
        output_("OK\r\n", TargetOutput::Handshake);
        state_ = State::Command;
      } else {
        state_ = State::WaitSync;
      }
      return;
    }
    case State::Command: OnCommand(line); return;
    case State::WriteData:
      ++servedLines_;
      OnWriteDataLine(line);
      return;
    case State::ReadAck:
      ++servedLines_;
      OnReadAck(line);
      return;
    case State::WaitSync:
    case State::Running: return;
  }
}

bool TargetBootloader::ValidSectors(std::uint32_t first, std::uint32_t last) const {
  return first <= last && last < sectors_.size();
}

bool TargetBootloader::SectorsOf(std::uint32_t address, std::uint32_t count, std::uint32_t& first,
                                 std::uint32_t& last) const {
  // Comparing with usableEnd_ - address avoids a 32-bit wrap of address + count, and the sum below
  // relies on it.
  if (count == 0 || address >= usableEnd_ || count > usableEnd_ - address) return false;
  bool found = false;
  for (std::uint32_t s = 0; s < sectors_.size(); ++s) {
    const auto& r = sectors_[s];
    // Overlap test on half-open ranges: 512 bytes at 0x7F00 end at 0x8100 and touch sectors 7 and
    // 8.
    if (address < r.start + r.size && address + count > r.start) {
      if (!found) first = s;
      last = s;
      found = true;
    }
  }
  return found;
}

bool TargetBootloader::Readable(std::uint32_t address, std::uint32_t count) const {
  // The 64-bit sum cannot wrap. A range must lie wholly in flash or wholly in RAM, so one that
  // runs from flash into the gap is refused.
  const std::uint64_t end = std::uint64_t{address} + count;
  if (end <= flash_.size()) return true;
  return address >= RamBase && end <= std::uint64_t{RamBase} + RamSize;
}

// Checks no bounds: R and M call Readable on the range first.
std::uint8_t TargetBootloader::ReadByte(std::uint32_t a) const {
  if (a >= RamBase) return ram_[a - RamBase];
  return a < 0x40 ? BootVectorByte(a) : flash_[a];
}

// StagingHigh is an exclusive end, 0x40007EE0, so 4096 bytes can start at 0x40006EE0 at the
// latest.
bool TargetBootloader::InStagingRam(std::uint32_t address, std::uint32_t count) const {
  return address >= StagingLow && std::uint64_t{address} + count <= StagingHigh;
}

void TargetBootloader::OnCommand(const std::string& line) {
  if (options_.hangupAfter >= 0 && commandsSeen_ >= options_.hangupAfter) {
    hangUp_ = true;
    return;
  }
  ++commandsSeen_;
  std::istringstream in(line);
  std::string letter;
  in >> letter;
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (letter.size() != 1) return Answer(InvalidCommand);
  const char c = letter[0];
  // What a programming run sends; a part id read is also how a host asks whether anyone is there.
  if (c != 'J' && std::string("AUKPEIWCRMG").find(c) != std::string::npos) ++servedLines_;
  if (options_.refuse.find(c) != std::string::npos) return Answer(InvalidCommand);
  if (options_.silentOn.find(c) != std::string::npos) return;
  // Line noise where the return code should be; the command itself is not carried out.
  if (options_.garbageOn.find(c) != std::string::npos) return Send("\x7F#\xE5Q~\xA2\r\n");

  std::vector<std::uint32_t> args;
  const std::size_t numeric = c == 'G' ? 1 : words.size();
  for (std::size_t i = 0; i < numeric && i < words.size(); ++i) {
    std::uint32_t v = 0;
    if (!Number(words[i], v)) return Answer(ParamError);
    args.push_back(v);
  }
  auto needs = [&](std::size_t n) { return words.size() == n; };

  switch (c) {
    case 'A':
      if (!needs(1) || args[0] > 1) return Answer(ParamError);
      echo_ = args[0] == 1;
      return Answer(CmdSuccess);
    case 'U':
      if (!needs(1)) return Answer(ParamError);
      if (args[0] != 23130) return Answer(InvalidCode);
      unlocked_ = true;
      return Answer(CmdSuccess);
    case 'J':
      if (!needs(0)) return Answer(ParamError);
      return Send("0\r\n" + std::to_string(partId_) + "\r\n");
    case 'K':
      if (!needs(0)) return Answer(ParamError);
      return Send("0\r\n2\r\n12\r\n");
    case 'P':
      if (!needs(2)) return Answer(ParamError);
      if (!ValidSectors(args[0], args[1])) return Answer(InvalidSector);
      for (std::uint32_t s = args[0]; s <= args[1]; ++s) prepared_[s] = true;
      return Answer(CmdSuccess);
    case 'E': {
      if (!needs(2)) return Answer(ParamError);
      if (!unlocked_) return Answer(CmdLocked);
      if (!ValidSectors(args[0], args[1])) return Answer(InvalidSector);
      for (std::uint32_t s = args[0]; s <= args[1]; ++s) {
        if (!prepared_[s]) return Answer(SectorNotPrepared);
      }
      for (std::uint32_t s = args[0]; s <= args[1]; ++s) {
        std::fill_n(flash_.begin() + sectors_[s].start, sectors_[s].size, std::uint8_t{0xFF});
      }
      prepared_.assign(sectors_.size(), false);
      SaveFlash();
      return Answer(CmdSuccess);
    }
    case 'I': {
      if (!needs(2)) return Answer(ParamError);
      if (!ValidSectors(args[0], args[1])) return Answer(InvalidSector);
      const std::uint32_t from = sectors_[args[0]].start;
      const std::uint32_t to = sectors_[args[1]].start + sectors_[args[1]].size;
      for (std::uint32_t a = from; a < to; a += 4) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) word |= std::uint32_t{flash_[a + static_cast<std::uint32_t>(k)]} << (8 * k);
        if (word != 0xFFFFFFFFu) {
          return Send("8\r\n" + std::to_string(a - from) + "\r\n" + std::to_string(word) + "\r\n");
        }
      }
      return Answer(CmdSuccess);
    }
    case 'W':
      if (!needs(2)) return Answer(ParamError);
      if (args[0] % 4) return Answer(DstAddrError);
      if (args[1] % 4) return Answer(CountError);
      if (!InStagingRam(args[0], args[1])) return Answer(DstAddrNotMapped);
      Answer(CmdSuccess);
      if (args[1] == 0) return;
      dataAddress_ = args[0];
      dataCount_ = args[1];
      dataDone_ = 0;
      block_.clear();
      blockLines_ = 0;
      blockBad_ = false;
      state_ = State::WriteData;
      return;
    case 'C': {
      if (!needs(3)) return Answer(ParamError);
      if (!unlocked_) return Answer(CmdLocked);
      const std::uint32_t f = args[0], r = args[1], n = args[2];
      if (f % 256) return Answer(DstAddrError);
      if (r % 4) return Answer(SrcAddrError);
      if (n != 256 && n != 512 && n != 1024 && n != 4096) return Answer(CountError);
      if (!InStagingRam(r, n)) return Answer(SrcAddrNotMapped);
      std::uint32_t first = 0, last = 0;
      if (!SectorsOf(f, n, first, last)) return Answer(DstAddrNotMapped);
      for (std::uint32_t s = first; s <= last; ++s) {
        if (!prepared_[s]) return Answer(SectorNotPrepared);
      }
      // Programming only clears bits, as flash does.
      for (std::uint32_t i = 0; i < n; ++i) flash_[f + i] &= ram_[r - RamBase + i];
      if (options_.corruptCopy && !copyCorrupted_) {
        // Past the remapped vectors, so that a read-back can see it too.
        const std::uint32_t at = std::max<std::uint32_t>(f, 0x40);
        if (at < f + n) {
          flash_[at] ^= 0x10;
          copyCorrupted_ = true;
        }
      }
      prepared_.assign(sectors_.size(), false);
      SaveFlash();
      return Answer(CmdSuccess);
    }
    case 'R':
      if (!needs(2)) return Answer(ParamError);
      if (args[0] % 4) return Answer(SrcAddrError);
      if (args[1] % 4) return Answer(CountError);
      if (!Readable(args[0], args[1])) return Answer(SrcAddrNotMapped);
      Answer(CmdSuccess);
      if (args[1] == 0) return;
      dataAddress_ = args[0];
      dataCount_ = args[1];
      dataDone_ = 0;
      state_ = State::ReadAck;
      SendReadBlock();
      return;
    case 'M': {
      if (!needs(3)) return Answer(ParamError);
      if (args[0] % 4) return Answer(SrcAddrError);
      if (args[1] % 4) return Answer(DstAddrError);
      if (args[2] % 4) return Answer(CountError);
      if (!Readable(args[0], args[2])) return Answer(SrcAddrNotMapped);
      if (!Readable(args[1], args[2])) return Answer(DstAddrNotMapped);
      for (std::uint32_t i = 0; i < args[2]; ++i) {
        if (ReadByte(args[0] + i) != ReadByte(args[1] + i)) return Send("10\r\n" + std::to_string(i) + "\r\n");
      }
      return Answer(CmdSuccess);
    }
    case 'G':
      if (words.size() != 2 || (words[1] != "A" && words[1] != "T")) return Answer(ParamError);
      if (!unlocked_) return Answer(CmdLocked);
      if (!Readable(args[0], 4)) return Answer(14);  // ADDR_NOT_MAPPED
      Answer(CmdSuccess);
      state_ = State::Running;
      return;
    default: return Answer(InvalidCommand);
  }
}

void TargetBootloader::OnWriteDataLine(const std::string& line) {
  const std::uint32_t remaining = dataCount_ - dataDone_;
  const std::size_t blockBytes = std::min<std::size_t>(remaining, LineBytes * BlockLines);
  // Rounds up: of 1000 bytes the first block has 900 in 20 lines, the second 100 in (100 + 44) /
  // 45 = 3.
  const std::size_t lines = (blockBytes + LineBytes - 1) / LineBytes;
  if (blockLines_ < lines) {
    // A bad line still counts, so the checksum line is recognised in its place and the host gets
    // one RESEND for the whole block.
    if (!UnUu(line, block_)) blockBad_ = true;
    ++blockLines_;
    return;
  }
  // The block's checksum line.
  std::uint32_t sum = 0, given = 0;
  for (std::uint8_t b : block_) sum += b;
  // The size test also guards the copy into RAM below: a block is stored only with exactly the
  // bytes still due.
  const bool good = !blockBad_ && block_.size() == blockBytes && Number(line, given) && given == sum;
  // resendPendingW_ turns true once the forced RESEND has been used. Requiring a good block keeps
  // a real transmission error from using it up.
  const bool forcedResend = good && options_.resendOnce && !resendPendingW_;
  if (forcedResend) resendPendingW_ = true;
  if (!good || forcedResend) {
    // dataDone_ stays as it is, so the host's next lines are taken as the same block again.
    block_.clear();
    blockLines_ = 0;
    blockBad_ = false;
    return Send("RESEND\r\n");
  }
  std::copy(block_.begin(), block_.end(), ram_.begin() + (dataAddress_ + dataDone_ - RamBase));
  dataDone_ += static_cast<std::uint32_t>(blockBytes);
  block_.clear();
  blockLines_ = 0;
  Send("OK\r\n");
  if (dataDone_ == dataCount_) state_ = State::Command;
}

// Builds the block from dataDone_ without moving it, so calling this again repeats the same block.
void TargetBootloader::SendReadBlock() {
  const std::uint32_t n = std::min<std::uint32_t>(dataCount_ - dataDone_, LineBytes * BlockLines);
  std::vector<std::uint8_t> data(n);
  for (std::uint32_t i = 0; i < n; ++i) data[i] = ReadByte(dataAddress_ + dataDone_ + i);
  // The bit is flipped before the sum is taken, so the checksum matches the wrong data and does
  // not reveal it. A long read from 0 gets byte 64 of its first block altered and the first byte
  // of each later block.
  if (options_.corruptReadback) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = dataAddress_ + dataDone_ + i;
      if (a >= 0x40 && a < RamBase) {
        data[i] ^= 0x01;
        break;
      }
    }
  }
  std::string text;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < n; i += LineBytes) {
    const std::size_t k = std::min<std::size_t>(LineBytes, n - i);
    text += UuLine(data.data() + i, k) + "\r\n";
  }
  for (std::uint8_t b : data) sum += b;
  // Only the checksum is off by one, so the block sent again after RESEND has the same data and
  // the right sum.
  if (options_.resendOnce && !resendPendingR_) {
    resendPendingR_ = true;
    ++sum;
  }
  Send(text + std::to_string(sum) + "\r\n");
}

void TargetBootloader::OnReadAck(const std::string& line) {
  if (line == "RESEND") return SendReadBlock();
  // Anything else ends the read and is carried out as a new command.
  if (line != "OK") {
    state_ = State::Command;
    return OnCommand(line);
  }
  // Moves on by the size SendReadBlock has just sent, only now that the host has confirmed it. The
  // OK for the last block gets no answer.
  dataDone_ += std::min<std::uint32_t>(dataCount_ - dataDone_, LineBytes * BlockLines);
  if (dataDone_ == dataCount_) {
    state_ = State::Command;
    return;
  }
  SendReadBlock();
}

}  // namespace simulators
