// Intel HEX files read into a flash-sized image with a map of the bytes the file gives.
#pragma once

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

struct HexResult {
  HexError error = HexError::None;
  std::string detail;  // file, line and what is wrong
};

// Parses HEX text; `name` only labels the details. Records 00, 01, 02 and 04 are used, 03 and 05
// accepted and ignored; every record's checksum is checked; data at or above `limit` is refused.
HexResult ParseHex(std::string_view text, std::uint32_t limit, const std::string& name, HexImage& image);
HexResult ReadHexFile(const std::string& path, std::uint32_t limit, HexImage& image);

}  // namespace isp
