// Intel HEX files read into a flash-sized image with a map of the bytes the file gives. A file is read
// as a stream, a line at a time: memory stays at the image and one line, whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace isp {

class HexImage {
 public:
  // Sized for a flash of `limit` bytes, erased (0xFF); false when the memory cannot be had.
  bool Allocate(std::uint32_t limit);

  std::uint32_t Limit() const { return limit_; }
  bool Given(std::uint32_t address) const { return address < limit_ && given_[address]; }
  std::uint8_t At(std::uint32_t address) const { return bytes_[address]; }
  const std::uint8_t* Bytes() const { return bytes_.get(); }
  void Set(std::uint32_t address, std::uint8_t value);
  // Whether the file gives any byte in [start, start + size).
  bool Touches(std::uint32_t start, std::uint32_t size) const;
  bool Empty() const { return highest_ == 0; }
  std::uint32_t Lowest() const { return lowest_; }
  std::uint32_t End() const { return highest_; }  // one past the highest byte given

 private:
  std::uint32_t limit_ = 0;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::unique_ptr<bool[]> given_;
  std::uint32_t lowest_ = 0;
  std::uint32_t highest_ = 0;
};

enum class HexError { None, Unopenable, Malformed, OutsideFlash, NoMemory };

// The largest flash of the printer family (the KV5320's 512 kB) and the largest HEX file taken for
// it: 32 times as many characters, twice a file that gives every byte in a data record of its own.
constexpr std::uint32_t LargestFlashBytes = 0x80000;
constexpr std::uint64_t HexFileLimit = 32ull * LargestFlashBytes;  // 16 MiB
// The longest record, ':' and (255 + 5) bytes in hexadecimal, with room for blanks after it.
constexpr std::size_t HexLineLimit = 1024;

struct HexResult {
  HexError error = HexError::None;
  std::string detail;  // file, line and what is wrong
};

// Parses HEX text; `name` only labels the details. Records 00, 01, 02 and 04 are used, 03 and 05
// accepted and ignored; every record's checksum is checked; data at or above `limit` is refused, and
// so is a record that gives a byte an earlier record gave another value (the same value again is
// taken). The first line that is not blank must be a record; a line longer than HexLineLimit, or
// text beyond HexFileLimit before the end-of-file record, is refused at once. Nothing after the
// end-of-file record is looked at.
HexResult ParseHex(std::string_view text, std::uint32_t limit, const std::string& name, HexImage& image);
// The same for the file at `path`, read as a stream. Only a regular file is opened: a folder, a FIFO
// (whose open waits for a writer) or a device is refused as Unopenable without being opened.
HexResult ReadHexFile(const std::string& path, std::uint32_t limit, HexImage& image);

}  // namespace isp
