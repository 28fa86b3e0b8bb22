// UTF-8 to UTF-16 and back with the system's converters, which refuse invalid text when asked to.
#include "platform/win32/utf16_text.h"

#include <windows.h>

#include <cerrno>
#include <climits>

namespace platform {

// Converts strictly between UTF-8 and UTF-16, each way in two passes: the first call measures and
// checks the text, the second fills a string of exactly that length. Lengths are passed
// explicitly, so embedded zeros are converted too and no terminator is counted. Empty input
// returns early, because the system calls reject a length of 0.
bool WideFromUtf8(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX) {
    errno = EILSEQ;
    return false;
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length > 0) {
    wide.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) == length) {
      return true;
    }
  }
  wide.clear();
  errno = EILSEQ;
  return false;
}

bool Utf8FromWide(std::wstring_view wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  // One UTF-16 unit becomes at most 3 bytes of UTF-8 (a surrogate pair makes 4 from two), so this
  // limit keeps the byte count within an int.
  if (wide.size() > INT_MAX / 3) {
    errno = EILSEQ;
    return false;
  }
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                         nullptr);
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), length, nullptr, nullptr) ==
        length) {
      return true;
    }
  }
  text.clear();
  errno = EILSEQ;
  return false;
}

}  // namespace platform
