// Text between the narrow strings of the layers above and the W functions of Win32. The narrow strings
// are in the process's ANSI code page, as the C runtime gives argv and as fopen and the A functions
// take them, so a name passed through reaches the system as the user typed it.
#pragma once

#include <string>

namespace platform {

std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text);

}  // namespace platform
