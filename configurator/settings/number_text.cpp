// atoi-style and hexadecimal reading with saturation.
#include "configurator/settings/number_text.h"

#include <climits>

namespace NumberText {
namespace {

// Reads numbers leniently: leading blanks are skipped and reading stops at the first character
// that is not a digit, so "12 ms" is 12. Without digits ReadDecimal gives 0 while the two
// hexadecimal readers give nothing.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t SkipSpace(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

}  // namespace

int ReadDecimal(const std::string& text) {
  std::size_t i = SkipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a magnitude beyond INT_MAX so INT_MIN itself is reachable; stops growing there.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at the limit on each step, so the next multiplication by ten cannot overflow long long.
    if (value > limit) value = limit;
  }
  return static_cast<int>(negative ? -value : value);
}

std::optional<unsigned> ReadHexByte(const std::string& text) {
  std::size_t i = SkipSpace(text);
  unsigned value = 0;
  int digits = 0;
  // Stops after two digits: "1F3" gives 0x1F, where ReadHex gives 0x1F3. No prefix is known, so
  // "0x1F" ends at the x and gives 0.
  for (; i < text.size() && digits < 2; ++i, ++digits) {
    const int d = HexDigit(text[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  if (digits == 0) return std::nullopt;
  return value;
}

std::optional<unsigned long> ReadHex(const std::string& text) {
  std::size_t i = SkipSpace(text);
  unsigned long value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) break;
    any = true;
    // Tested before multiplying: up to ULONG_MAX >> 4, sixteen times the value plus a digit still
    // fits; above it the result stays at ULONG_MAX.
    value = value > (ULONG_MAX >> 4) ? ULONG_MAX : value * 16 + static_cast<unsigned long>(d);
  }
  if (!any) return std::nullopt;
  return value;
}

}  // namespace NumberText
