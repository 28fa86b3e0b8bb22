// UU encoding and block checksums of the bootloader's data exchange.
#include "isp/uu_codec.h"

namespace isp {
namespace {

// Turns raw bytes into printable lines and back, without keeping any state. EncodeBlock cuts its
// input into lines of at most 45 bytes, has UuEncodeLine encode each, and ends with the decimal
// checksum of the raw bytes. UuDecodeLine reverses a single line and leaves checksums to its
// caller.
char Encode6(unsigned value) {
  value &= 0x3Fu;
  return value == 0 ? '`' : static_cast<char>(value + 32);
}

}  // namespace

std::string UuEncodeLine(const std::uint8_t* data, std::size_t count) {
  std::string line;
  line.reserve(1 + (count + 2) / 3 * 4);
  // The count is not checked here; callers keep it within UuLineBytes. A full line starts with 45
  // + 32 = 77, 'M'.
  line.push_back(static_cast<char>(count + 32));
  for (std::size_t i = 0; i < count; i += 3) {
    const unsigned b0 = data[i];
    const unsigned b1 = i + 1 < count ? data[i + 1] : 0;
    const unsigned b2 = i + 2 < count ? data[i + 2] : 0;
    line.push_back(Encode6(b0 >> 2));
    // Encode6 masks to six bits, so the high bits of b0 shifted up here drop out.
    line.push_back(Encode6((b0 << 4) | (b1 >> 4)));
    line.push_back(Encode6((b1 << 2) | (b2 >> 6)));
    line.push_back(Encode6(b2));
  }
  return line;
}

bool UuDecodeLine(std::string_view line, std::vector<std::uint8_t>& out) {
  if (line.empty()) return false;
  const int count = line[0] - 32;
  if (count < 1 || count > static_cast<int>(UuLineBytes)) return false;
  const std::size_t chars = static_cast<std::size_t>(count + 2) / 3 * 4;
  if (line.size() != 1 + chars) return false;
  unsigned values[4];
  int produced = 0;
  for (std::size_t i = 1; i < line.size(); i += 4) {
    for (int k = 0; k < 4; ++k) {
      const char c = line[i + static_cast<std::size_t>(k)];
      if (c < 0x20 || c > 0x60) return false;
      // The mask makes the back-quote (96 - 32 = 64) zero, just like a space.
      values[k] = static_cast<unsigned>(c - 32) & 0x3Fu;
    }
    const std::uint8_t bytes[3] = {
        static_cast<std::uint8_t>((values[0] << 2) | (values[1] >> 4)),
        static_cast<std::uint8_t>((values[1] << 4) | (values[2] >> 2)),
        static_cast<std::uint8_t>((values[2] << 6) | values[3]),
    };
    // Padding is dropped: a count of 4 comes as 8 characters, decodes to 6 bytes and appends 4.
    for (int k = 0; k < 3 && produced < count; ++k, ++produced) out.push_back(bytes[k]);
  }
  return true;
}

std::uint32_t BlockChecksum(const std::uint8_t* data, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += data[i];
  return sum;
}

std::string EncodeBlock(const std::uint8_t* data, std::size_t count) {
  std::string text;
  // Empty input skips the loop and yields just the checksum line "0".
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = count - done < UuLineBytes ? count - done : UuLineBytes;
    text += UuEncodeLine(data + done, n);
    text += "\r\n";
    done += n;
  }
  text += std::to_string(BlockChecksum(data, count));
  text += "\r\n";
  return text;
}

}  // namespace isp
