// Numbers typed into fields and numbers in reply texts, read the way the tools always read them.
#pragma once

#include <optional>
#include <string>

namespace NumberText {

// In the manner of atoi: leading white space, an optional sign, decimal digits up to the first other
// character; no digits gives 0. Long digit strings saturate at the int range instead of overflowing.
int ReadDecimal(const std::string& text);

// At most two hexadecimal digits of either case after leading white space; nothing when none.
std::optional<unsigned> ReadHexByte(const std::string& text);

// Hexadecimal digits up to the first other character, saturating; nothing when none.
std::optional<unsigned long> ReadHex(const std::string& text);

}  // namespace NumberText
