// The simulators' command lines: long options read by getopt_long, and the numbers they take.
#include "simulators/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace simulators {

// Drives getopt_long over argv, leaving the meaning of each option to the caller's handler, and
// checks numbers strictly for such handlers.
bool ParseLongOptions(int argc, char** argv, const option* longOptions, const OptionHandler& handle,
                      std::string& errorText, bool& helpWanted) {
  helpWanted = false;
  // getopt keeps its position in globals; this restarts it for a repeated call.
  optind = 1;
  // Keeps getopt from printing, as errorText carries the message.
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, "h", longOptions, nullptr);
    if (code == -1) break;
    if (code == 'h') {
      helpWanted = true;
      return true;
    }
    if (code == '?' || code == ':') {
      errorText = std::string("unknown or incomplete option ") + (optind > 0 ? argv[optind - 1] : "");
      return false;
    }
    if (!handle(code, optarg, errorText)) return false;
  }
  if (optind < argc) {
    errorText = std::string("unexpected argument ") + argv[optind];
    return false;
  }
  return true;
}

bool ReadOptionNumber(const char* text, int base, long low, long high, long& value) {
  // strtol reports overflow through errno but does not clear it.
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, base);
  // Refuses empty text (end == text) and leftovers such as the x in "12x".
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace simulators
