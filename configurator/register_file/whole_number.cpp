// Decimal-or-0x numbers.
#include "configurator/register_file/whole_number.h"

#include <climits>

namespace RegisterFile {
namespace {

// Parses a number strictly: blanks at both ends are trimmed, 0x selects base 16, and one stray
// character refuses the whole text.
constexpr char Blanks[] = " \t\n\v\f\r";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is above both bases, so the single test against base refuses letters in decimal text and
  // non-digits alike.
  return 99;
}

}  // namespace

std::optional<int> ReadWholeNumber(const std::string& given) {
  const std::size_t first = given.find_first_not_of(Blanks);
  if (first == std::string::npos) return std::nullopt;
  const std::string text = given.substr(first, given.find_last_not_of(Blanks) - first + 1);
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const int base = hex ? 16 : 10;
  // No sign and no octal: a leading zero must not turn "010" into 8.
  if (digits.empty()) return std::nullopt;
  long long number = 0;
  for (const char c : digits) {
    const int digit = DigitValue(c);
    if (digit >= base) return std::nullopt;
    number = number * base + digit;
    // Tested after each digit, so number cannot outgrow long long however long the text:
    // 0x7FFFFFFF passes, 0x80000000 does not.
    if (number > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(number);
}

}  // namespace RegisterFile
