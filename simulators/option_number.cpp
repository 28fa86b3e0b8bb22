// Numbers in the simulators' command-line options.
#include "simulators/option_number.h"

#include <cerrno>
#include <cstdlib>

namespace simulators {

bool ReadOptionNumber(const char* text, int base, long low, long high, long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, base);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace simulators
