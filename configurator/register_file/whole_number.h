// Whole numbers as users type them in register files and on the command line: decimal, or
// hexadecimal after 0x; never octal, never signed.
#pragma once

#include <optional>
#include <string>

namespace RegisterFile {

// Nothing when the text is not such a number or does not fit an int; blanks around it are allowed.
std::optional<int> ReadWholeNumber(const std::string& text);

}  // namespace RegisterFile
