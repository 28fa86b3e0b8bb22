// Builds the logo image: header, entries, head and tail filters, and the checks on every logo file.
#include "flash_tool/logo/logo_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flash_tool/logo/logo_file.h"
#include "platform/file_access.h"

// BuildLogoImage lays down the fixed header, then reads each non-empty path into one reused
// buffer, checks the file and appends its entry, so entries follow in slot order. An empty slot
// takes no room; the digit in the entry head tells which slot a logo belongs to. The first failing
// file ends the build with its reason in error, and image then keeps whatever was appended before
// it, so it counts only after a true result.
const char MakersNotice[] = "Logo image built by the KV5300 tools";
static_assert(sizeof MakersNotice - 1 <= MakersNoticeLength);

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::int32_t HeadLength = 16;
constexpr std::int32_t TailLength = 8;

void Put(std::vector<std::uint8_t>& image, const char* text, std::size_t length) {
  image.insert(image.end(), text, text + length);
}

void PutZeros(std::vector<std::uint8_t>& image, std::size_t count) { image.insert(image.end(), count, 0x00); }

void PutLineEnd(std::vector<std::uint8_t>& image) {
  image.push_back(0x0D);
  image.push_back(0x0A);
}

bool IsHeadCommand(std::uint8_t b) { return b == '@' || b == 'J' || b == 'T'; }
bool IsTailCommand(std::uint8_t b) { return b == 'j' || b == '@'; }

// Reads one logo file; on failure says which file and why.
bool ReadLogo(const std::string& path, unsigned char* buffer, std::int32_t& length, std::string& error) {
  // Only a regular file is opened: opening a FIFO waits for a writer, a device may never end.
  platform::FileKind kind = platform::FileKind::Other;
  if (platform::KindOfFile(path, kind) && kind != platform::FileKind::Regular) {
    error = "Logo file " + platform::NotARegularFile(path, "a logo print file");
    return false;
  }
  std::FILE* file = platform::OpenFile(path, "rb");
  if (file == nullptr) {
    error = "Cannot open logo file " + path + ": " + std::strerror(errno);
    return false;
  }
  length = ReadLogoFile(file, buffer);
  const bool failed = std::ferror(file) != 0;
  const int readErrno = errno;
  const bool endMet = std::feof(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "Cannot read logo file " + path + ": " + std::strerror(readErrno);
    return false;
  }
  if (length == 0 && !endMet) {
    error = "Logo file " + path + " is too long: it has 65536 bytes or more, a logo holds at most 65535";
    return false;
  }
  if (length == 0) {
    error = "Logo file " + path + " is empty";
    return false;
  }
  if (length < LogoMinLength) {
    error = "Logo file " + path + " is too short: it has " + std::to_string(length) +
            " bytes, a logo needs at least 24";
    return false;
  }
  return true;
}

}  // namespace

// The pieces must add up to LogoHeaderSize: 16 + 32 + 46 + 34 = 128. Nothing checks the sum at run
// time, so a changed text needs its fill changed with it.
void AppendLogoHeader(std::vector<std::uint8_t>& image) {
  Put(image, "KVLG01", 6);
  PutZeros(image, 7);
  PutLineEnd(image);
  PutZeros(image, 1);
  Put(image, "KVLG_??? REV ??", 15);
  PutZeros(image, 14);
  PutLineEnd(image);
  PutZeros(image, 1);
  const std::size_t noticeLength = sizeof MakersNotice - 1;
  Put(image, MakersNotice, noticeLength);
  image.insert(image.end(), MakersNoticeLength - noticeLength, ' ');
  PutZeros(image, 4);
  PutLineEnd(image);
  PutZeros(image, 1);
  image.push_back('&');
  PutZeros(image, 33);
}

void AppendLogoEntry(std::vector<std::uint8_t>& image, int slot, const unsigned char* bytes, std::int32_t length) {
  Put(image, "Logo0", 5);
  // The digit counts from zero: slot 1 gives "Logo00", slot 8 "Logo07".
  image.push_back(static_cast<std::uint8_t>('0' + (slot - 1)));
  // Low byte first: a length of 300 (0x012C) is stored as 2C 01.
  image.push_back(static_cast<std::uint8_t>(length & 0xFF));
  image.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
  // The predecessor is always the file's own byte, so a cleared letter never hides a following ESC.
  const std::int32_t tailStart = length - TailLength;
  for (std::int32_t i = 0; i < length; ++i) {
    std::uint8_t b = bytes[i];
    const bool afterEsc = i > 0 && bytes[i - 1] == Esc;
    // The letter's own index decides, not that of the ESC: a letter at 15 is cleared, one at 16 is
    // not. In the tail of a 100-byte logo, a letter at 92 is cleared even though its ESC at 91
    // lies outside.
    if (afterEsc && i < HeadLength && IsHeadCommand(b)) b = 0x00;
    if (afterEsc && i >= tailStart && IsTailCommand(b)) b = 0x00;
    image.push_back(b);
  }
}

bool BuildLogoImage(const std::array<std::string, LogoSlotCount>& logoPaths, std::vector<std::uint8_t>& image,
                    std::string& error) {
  image.clear();
  image.reserve(LogoImageMaxLength);
  AppendLogoHeader(image);
  std::vector<unsigned char> buffer(LogoReadBufferSize);
  for (int slot = 1; slot <= LogoSlotCount; ++slot) {
    const std::string& path = logoPaths[static_cast<std::size_t>(slot - 1)];
    if (path.empty()) continue;
    std::int32_t length = 0;
    if (!ReadLogo(path, buffer.data(), length, error)) return false;
    // Tested before appending. After the header a single logo may have 32632 bytes (128 + 8 +
    // 32632 = 32768); anything beyond would pass the HEX writer's address limit, where bytes are
    // dropped without an error.
    const std::size_t reached = image.size() + LogoEntryHeadSize + static_cast<std::size_t>(length);
    if (reached > LogoImageMaxLength) {
      error = "Logo file " + path + " does not fit: with it the logo image reaches " + std::to_string(reached) +
              " bytes, one image holds at most 32768 (header and entries); use smaller or fewer logos";
      return false;
    }
    AppendLogoEntry(image, slot, buffer.data(), length);
  }
  return true;
}
