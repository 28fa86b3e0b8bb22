// Intel HEX reader.
#include "isp/hex_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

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

HexResult Fail(HexError error, const std::string& name, int line, const std::string& what) {
  return {error, name + " line " + std::to_string(line) + ": " + what};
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

HexResult ParseHex(std::string_view text, std::uint32_t limit, const std::string& name, HexImage& image) {
  if (!image.Allocate(limit)) return {HexError::NoMemory, "no memory for a " + std::to_string(limit) + "-byte image"};
  // Stays in force for all following data records until the next address record.
  std::uint32_t base = 0;
  int lineNumber = 0;
  bool ended = false;
  std::size_t pos = 0;
  while (pos < text.size() && !ended) {
    std::size_t eol = text.find('\n', pos);
    // The last line may lack its line end.
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] != ':') return Fail(HexError::Malformed, name, lineNumber, "a record must start with ':'");
    line.remove_prefix(1);
    // Ten digits are the five bytes every record has: length, two offset bytes, type and checksum.
    // This also keeps the size minus 5 below from going negative.
    if (line.size() % 2 != 0 || line.size() < 10) {
      return Fail(HexError::Malformed, name, lineNumber, "record too short or odd number of digits");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < line.size(); i += 2) {
      const int hi = HexDigit(line[i]);
      const int lo = HexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) return Fail(HexError::Malformed, name, lineNumber, "not a hexadecimal digit");
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    const std::size_t count = bytes[0];
    if (bytes.size() != count + 5) {
      return Fail(HexError::Malformed, name, lineNumber,
                  "length byte " + Hex2(count) + " does not match the record's " + std::to_string(bytes.size() - 5) +
                      " data bytes");
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    // The checksum brings the sum of all bytes to 0 modulo 256. The end record 00 00 00 01 sums to
    // 1 and needs FF; a sum of 0 gives 0x100, which the outer mask turns into 00.
    const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
    if (bytes.back() != expected) {
      return Fail(HexError::Malformed, name, lineNumber,
                  "record checksum " + Hex2(bytes.back()) + ", expected " + Hex2(expected));
    }
    const std::uint32_t offset = (std::uint32_t{bytes[1]} << 8) | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;
    switch (type) {
      case 0x00:
        for (std::size_t i = 0; i < count; ++i) {
          // Added in 64 bits, since a base of 0xFFFF0000 with a high offset could pass 32 bits,
          // wrap to a low address and slip under the limit.
          const std::uint64_t address = std::uint64_t{base} + offset + i;
          if (address >= limit) {
            char where[16];
            std::snprintf(where, sizeof where, "0x%llX", static_cast<unsigned long long>(address));
            return Fail(HexError::OutsideFlash, name, lineNumber,
                        std::string("data at ") + where + " lies outside the flash");
          }
          image.Set(static_cast<std::uint32_t>(address), data[i]);
        }
        break;
      case 0x01: ended = true; break;
      case 0x02:
      case 0x04:
        if (count != 2) return Fail(HexError::Malformed, name, lineNumber, "address record needs 2 data bytes");
        // Type 02 gives a segment in units of 16 bytes, type 04 the upper 16 address bits: 10 00
        // in the first and 00 01 in the second both make 0x10000.
        base = ((std::uint32_t{data[0]} << 8) | data[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05: break;
      default: return Fail(HexError::Malformed, name, lineNumber, "unknown record type " + Hex2(type));
    }
  }
  // Without this a file cut off between two records would pass as complete.
  if (!ended) return Fail(HexError::Malformed, name, lineNumber, "no end-of-file record");
  return {};
}

HexResult ReadHexFile(const std::string& path, std::uint32_t limit, HexImage& image) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return {HexError::Unopenable, "cannot open " + path + ": " + std::strerror(errno)};
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  // The error flag has to be read before the stream is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return {HexError::Unopenable, "cannot read " + path};
  return ParseHex(text, limit, path, image);
}

}  // namespace isp
