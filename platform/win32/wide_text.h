// UTF-8 text (the layers' paths) as the UTF-16 that the W calls of Win32 take, and back.
#pragma once

#include <string>

namespace platform {

// Invalid UTF-8 becomes U+FFFD, so a bad name fails to open rather than naming another file.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace platform
