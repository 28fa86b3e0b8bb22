// Text between the UTF-8 strings of the layers above and the UTF-16 of the W functions of Win32. Text
// that is not valid in its encoding (bad UTF-8, a lone surrogate) is refused, never replaced, so a
// path is opened as given or not at all. dialogs/win32 keeps its own conversion for the texts the windows
// show, which replaces what it cannot convert; a path the file dialogs return goes through this one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// False, with wide emptied and errno EILSEQ, when text is not valid UTF-8.
bool WideFromUtf8(std::string_view text, std::wstring& wide);

// False, with text emptied and errno EILSEQ, when wide is not valid UTF-16.
bool Utf8FromWide(std::wstring_view wide, std::string& text);

}  // namespace platform
