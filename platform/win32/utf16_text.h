// Text between the UTF-8 strings of the layers above and the UTF-16 of the W functions of Win32. Each
// conversion says what becomes of text that is not valid in its encoding (bad UTF-8, a lone surrogate):
// a path or a name handed to the system is refused, so it is opened as given or not at all; a text only
// shown (a label, a message box) has each bad sequence replaced by U+FFFD rather than cut short.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class InvalidText { Refuse, Replace };

// Refuse: false, with wide emptied and errno EILSEQ, when text is not valid UTF-8. Replace: always true.
bool WideFromUtf8(std::string_view text, std::wstring& wide, InvalidText invalid);

// Refuse: false, with text emptied and errno EILSEQ, when wide is not valid UTF-16. Replace: always true.
bool Utf8FromWide(std::wstring_view wide, std::string& text, InvalidText invalid);

// The replacing conversions, for texts that are shown.
std::wstring ShownWide(std::string_view text);
std::string ShownUtf8(std::wstring_view wide);

}  // namespace platform
