// UTF-8 to UTF-16 and back with the system's converters, which refuse invalid text when asked to and
// otherwise put U+FFFD in its place.
#include "platform/win32/utf16_text.h"

#include <windows.h>

#include <cerrno>
#include <climits>

namespace platform {

bool WideFromUtf8(std::string_view text, std::wstring& wide, InvalidText invalid) {
  wide.clear();
  if (text.empty()) return true;
  const DWORD flags = invalid == InvalidText::Refuse ? MB_ERR_INVALID_CHARS : 0;
  if (text.size() <= INT_MAX) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    if (length > 0) {
      wide.resize(static_cast<std::size_t>(length));
      if (MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), length) == length) return true;
    }
  }
  wide.clear();
  errno = EILSEQ;
  return invalid == InvalidText::Replace;
}

bool Utf8FromWide(std::wstring_view wide, std::string& text, InvalidText invalid) {
  text.clear();
  if (wide.empty()) return true;
  const DWORD flags = invalid == InvalidText::Refuse ? WC_ERR_INVALID_CHARS : 0;
  if (wide.size() <= INT_MAX / 3) {
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length > 0) {
      text.resize(static_cast<std::size_t>(length));
      if (WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, text.data(), length, nullptr, nullptr) == length) {
        return true;
      }
    }
  }
  text.clear();
  errno = EILSEQ;
  return invalid == InvalidText::Replace;
}

std::wstring ShownWide(std::string_view text) {
  std::wstring wide;
  WideFromUtf8(text, wide, InvalidText::Replace);
  return wide;
}

std::string ShownUtf8(std::wstring_view wide) {
  std::string text;
  Utf8FromWide(wide, text, InvalidText::Replace);
  return text;
}

}  // namespace platform
