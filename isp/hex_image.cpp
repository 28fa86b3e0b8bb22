// Intel HEX reader.
#include "isp/hex_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file_access.h"

namespace isp {
namespace {

// Turns Intel HEX text into a HexImage. ReadHexFile loads the whole file and hands it to ParseHex,
// which sizes the image with Allocate and then stores data bytes through Set, record by record.
// Set also keeps the map and the span of given bytes that Touches relies on. Parsing stops at the
// first error, so an image that comes with an error may already hold the records before it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

}  // namespace

bool HexImage::Allocate(std::uint32_t limit) {
  // The nothrow form gives null instead of an exception, which lets ParseHex report NoMemory.
  bytes_.reset(new (std::nothrow) std::uint8_t[limit]);
  given_.reset(new (std::nothrow) bool[limit]);
  if (!bytes_ || !given_) {
    // Both arrays go if either is missing; with the limit at 0, Given then answers false without
    // looking at the map.
    bytes_.reset();
    given_.reset();
    limit_ = 0;
    return false;
  }
  std::memset(bytes_.get(), 0xFF, limit);
  std::memset(given_.get(), 0, limit);
  limit_ = limit;
  lowest_ = highest_ = 0;
  return true;
}

// The address must be below the limit, which ParseHex checks before calling. A byte given twice
// keeps the later value.
void HexImage::Set(std::uint32_t address, std::uint8_t value) {
  // An end of 0 means empty, since any byte stored makes it at least 1. The first byte at 0x100
  // sets the span to 0x100 up to 0x101.
  if (highest_ == 0 || address < lowest_) lowest_ = address;
  if (address + 1 > highest_) highest_ = address + 1;
  bytes_[address] = value;
  given_[address] = true;
}

bool HexImage::Touches(std::uint32_t start, std::uint32_t size) const {
  if (Empty() || start >= highest_ || start + size <= lowest_) return false;
  // Clipping to the span keeps the index inside the map. The map itself must still be asked, as
  // the span can have gaps: with bytes only at 0x100 and 0x300, the range 0x200 to 0x2FF lies
  // inside it and gives false.
  const std::uint32_t end = std::min(start + size, highest_);
  for (std::uint32_t a = std::max(start, lowest_); a < end; ++a) {
    if (given_[a]) return true;
  }
  return false;
}

namespace {

// Takes HEX text in pieces of any size, splits it into lines and reads each record into the image.
// Only the line being assembled is held.
class HexParser {
 public:
  HexParser(std::uint32_t limit, const std::string& name, HexImage& image) : limit_(limit), name_(name), image_(image) {
    line_.reserve(HexLineLimit);
  }

  // Allocates the image; an error when its memory cannot be had.
  HexResult Begin() {
    if (!image_.Allocate(limit_))
      return {HexError::NoMemory, "no memory for a " + std::to_string(limit_) + "-byte image"};
    return {};
  }

  // False once the text is refused (Finish says why) or the end-of-file record was met.
  bool Feed(const char* data, std::size_t size) {
    for (std::size_t at = 0; at < size && Going();) {
      const char* eol = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
      const std::size_t piece = eol ? static_cast<std::size_t>(eol - (data + at)) : size - at;
      if (!Count(piece + (eol ? 1 : 0))) return false;
      // A line that is no record is refused at its first characters, not at its end, which a file
      // that is no HEX file may never reach.
      if (!StartsARecord(std::string_view(data + at, piece))) {
        Refuse(HexError::Malformed, lineNumber_ + 1, "a record must start with ':'");
        return false;
      }
      if (line_.size() + piece > HexLineLimit) {
        Refuse(HexError::Malformed, lineNumber_ + 1,
               "line longer than " + std::to_string(HexLineLimit) + " characters: no record is that long");
        return false;
      }
      line_.append(data + at, piece);
      at += piece;
      if (!eol) break;
      ++at;
      ++lineNumber_;
      Record(line_);
      line_.clear();
    }
    return Going();
  }

  // The result once the text has ended: a last line without a line end is read too.
  HexResult Finish() {
    if (Going() && !line_.empty()) {
      ++lineNumber_;
      Record(line_);
    }
    if (Going()) Refuse(HexError::Malformed, lineNumber_, "no end-of-file record");
    return result_;
  }

 private:
  bool Going() const { return result_.error == HexError::None && !ended_; }

  // Whether the line so far, with `more` after it, is still a record or blank.
  bool StartsARecord(std::string_view more) const {
    if (!line_.empty() && line_[0] == ':') return true;
    const std::string_view start = line_.empty() ? more : std::string_view(line_);
    if (!start.empty() && start[0] == ':') return true;
    return more.find_first_not_of(" \t\r") == std::string_view::npos;
  }

  void Refuse(HexError error, int line, const std::string& what) {
    result_ = {error, name_ + " line " + std::to_string(line) + ": " + what};
  }

  // Text past the largest file of the largest flash is refused before it is read any further.
  bool Count(std::size_t bytes) {
    seen_ += bytes;
    if (seen_ <= HexFileLimit) return true;
    Refuse(HexError::Malformed, lineNumber_ + 1,
           "the file goes on past " + std::to_string(HexFileLimit >> 20) +
               " MiB without an end-of-file record, more than any HEX file of the printer's flash");
    return false;
  }

  void Record(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) return;
    if (line[0] != ':') return Refuse(HexError::Malformed, lineNumber_, "a record must start with ':'");
    line.remove_prefix(1);
    if (line.size() % 2 != 0 || line.size() < 10) {
      return Refuse(HexError::Malformed, lineNumber_, "record too short or odd number of digits");
    }
    std::uint8_t bytes[HexLineLimit / 2];
    const std::size_t byteCount = line.size() / 2;
    for (std::size_t i = 0; i < byteCount; ++i) {
      const int hi = HexDigit(line[2 * i]);
      const int lo = HexDigit(line[2 * i + 1]);
      if (hi < 0 || lo < 0) return Refuse(HexError::Malformed, lineNumber_, "not a hexadecimal digit");
      bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    const std::size_t count = bytes[0];
    if (byteCount != count + 5) {
      return Refuse(HexError::Malformed, lineNumber_,
                    "length byte " + Hex2(count) + " does not match the record's " + std::to_string(byteCount - 5) +
                        " data bytes");
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < byteCount; ++i) sum += bytes[i];
    const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
    if (bytes[byteCount - 1] != expected) {
      return Refuse(HexError::Malformed, lineNumber_,
                    "record checksum " + Hex2(bytes[byteCount - 1]) + ", expected " + Hex2(expected));
    }
    const std::uint32_t offset = (std::uint32_t{bytes[1]} << 8) | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes + 4;
    switch (type) {
      case 0x00:
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint64_t address = std::uint64_t{base_} + offset + i;
          if (address >= limit_) {
            return Refuse(HexError::OutsideFlash, lineNumber_,
                          "data at " + HexAddress(address) + " lies outside the flash");
          }
          const auto at = static_cast<std::uint32_t>(address);
          if (image_.Given(at) && image_.At(at) != data[i]) {
            return Refuse(HexError::Malformed, lineNumber_,
                          "gives 0x" + Hex2(data[i]) + " at " + HexAddress(address) +
                              ", where an earlier record gave 0x" + Hex2(image_.At(at)) +
                              ": the file says two things for one address");
          }
          image_.Set(at, data[i]);
        }
        break;
      case 0x01: ended_ = true; break;
      case 0x02:
      case 0x04:
        if (count != 2) return Refuse(HexError::Malformed, lineNumber_, "address record needs 2 data bytes");
        base_ = ((std::uint32_t{data[0]} << 8) | data[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05: break;
      default: return Refuse(HexError::Malformed, lineNumber_, "unknown record type " + Hex2(type));
    }
  }

  static std::string HexAddress(std::uint64_t address) {
    char where[24];
    std::snprintf(where, sizeof where, "0x%llX", static_cast<unsigned long long>(address));
    return where;
  }

  const std::uint32_t limit_;
  const std::string& name_;
  HexImage& image_;
  std::string line_;
  std::uint32_t base_ = 0;
  int lineNumber_ = 0;
  std::uint64_t seen_ = 0;
  bool ended_ = false;
  HexResult result_;
};

}  // namespace

HexResult ParseHex(std::string_view text, std::uint32_t limit, const std::string& name, HexImage& image) {
  HexParser parser(limit, name, image);
  if (HexResult begun = parser.Begin(); begun.error != HexError::None) return begun;
  parser.Feed(text.data(), text.size());
  return parser.Finish();
}

HexResult ReadHexFile(const std::string& path, std::uint32_t limit, HexImage& image) {
  if (const std::string refused = platform::NotARegularFile(path, "a HEX file"); !refused.empty()) {
    return {HexError::Unopenable, refused};
  }
  HexParser parser(limit, path, image);
  if (HexResult begun = parser.Begin(); begun.error != HexError::None) return begun;
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return {HexError::Unopenable, "cannot open " + path + ": " + std::strerror(errno)};
  char buffer[16384];
  bool going = true;
  for (std::size_t n; going && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) going = parser.Feed(buffer, n);
  const bool failed = going && std::ferror(f) != 0;
  const int readErrno = errno;
  std::fclose(f);
  if (failed) return {HexError::Unopenable, "cannot read " + path + ": " + std::strerror(readErrno)};
  return parser.Finish();
}

}  // namespace isp
