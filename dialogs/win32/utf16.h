// Text across the Win32 calls: UTF-16 for the W functions, UTF-8 everywhere else.
#pragma once

#include <string>

namespace dialogs {

// Malformed UTF-8 becomes U+FFFD rather than cutting the text short.
std::wstring ToUtf16(const std::string& text);
std::string ToUtf8(const std::wstring& text);
std::string ToUtf8(const wchar_t* text, int length);

}  // namespace dialogs
