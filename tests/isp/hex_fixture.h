// Test helper: Intel HEX text for a block of bytes, written to a file in the test's temporary folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace isp_test {

// Builds one record: byte count, 16-bit address, type, data, then the checksum over all of these.
// The count is a single byte, so data may hold at most 255 bytes, and address bits above 15 are
// dropped; HexText carries those in type 4 records.
inline std::string HexRecord(std::uint32_t address, int type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(type)};
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string line = ":";
  char two[4];
  for (std::uint8_t b : body) {
    std::snprintf(two, sizeof two, "%02X", b);
    line += two;
    sum += b;
  }
  // The checksum brings the sum of all record bytes to 0 modulo 256. For 02 00 00 04 00 02 the sum
  // is 08, so F8 follows. The outer mask turns 0x100 into 00 when the sum is already 0.
  std::snprintf(two, sizeof two, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
  return line + two + "\r\n";
}

// Data records of 16 bytes under extended linear address records, then the end-of-file record.
inline std::string HexText(std::uint32_t base, const std::vector<std::uint8_t>& data) {
  std::string text;
  // No 16-bit upper half can equal this start value, so the first data record gets an address
  // record even at base 0.
  std::uint32_t upper = 0xFFFFFFFF;
  for (std::size_t i = 0; i < data.size(); i += 16) {
    const std::uint32_t address = base + static_cast<std::uint32_t>(i);
    if (address >> 16 != upper) {
      upper = address >> 16;
      text += HexRecord(0, 4, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
    }
    const std::size_t n = std::min<std::size_t>(16, data.size() - i);
    text += HexRecord(address & 0xFFFF, 0,
                      std::vector<std::uint8_t>(data.begin() + static_cast<long>(i),
                                                data.begin() + static_cast<long>(i + n)));
  }
  return text + ":00000001FF\r\n";
}

// The same size and seed give the same bytes, so tests call it again for the expected data instead
// of keeping a copy.
inline std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// Binary mode keeps the CR LF line ends as they are on every platform.
inline std::string WriteFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace isp_test
