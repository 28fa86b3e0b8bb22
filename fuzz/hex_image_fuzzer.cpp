// The programming library's HEX reader on any text: it refuses what it cannot read, and what it
// accepts lies inside the flash it was given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "isp/hex_image.h"

namespace {
// Small enough that every execution can afford the image, large enough for four 16 KB windows.
constexpr std::uint32_t FlashLimit = 0x10000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  isp::HexImage image;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const isp::HexResult result = isp::ParseHex(text, FlashLimit, "fuzz.hex", image);
  if (result.error != isp::HexError::None) {
    if (result.detail.empty()) std::abort();  // every refusal says why
    return 0;
  }
  if (image.End() > FlashLimit) std::abort();
  if (!image.Empty()) {
    if (image.Lowest() >= image.End() || !image.Given(image.Lowest()) || !image.Given(image.End() - 1)) std::abort();
    if (!image.Touches(image.Lowest(), image.End() - image.Lowest())) std::abort();
  }
  return 0;
}
