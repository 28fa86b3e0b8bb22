// Decimal-or-0x numbers.
#include "configurator/register_file/whole_number.h"

namespace RegisterFile {

std::optional<int> ReadWholeNumber(const QString& given) {
  const QString text = given.trimmed();
  const bool hex = text.startsWith("0x", Qt::CaseInsensitive);
  const QString digits = hex ? text.mid(2) : text;
  // QString::toInt takes a sign; a leading zero must not turn "010" into octal 8 either.
  if (digits.isEmpty() || digits.startsWith('+') || digits.startsWith('-')) return std::nullopt;
  bool ok = false;
  const int number = digits.toInt(&ok, hex ? 16 : 10);
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace RegisterFile
