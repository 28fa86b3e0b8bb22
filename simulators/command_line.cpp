// The simulators' command lines on CLI11.
#include "simulators/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace simulators {

bool ParseOptions(OptionTable& table, int argc, char** argv, std::string& errorText, bool& helpWanted) {
  helpWanted = false;
  // A flag takes no value: "--no-sync=1" is refused.
  for (CLI::Option* option : table.get_options()) option->disable_flag_override();
  try {
    table.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    helpWanted = true;
  } catch (const CLI::ParseError& error) {
    errorText = error.what();
    return false;
  }
  return true;
}

bool ReadOptionNumber(const std::string& text, int base, long low, long high, long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, base);
  return errno == 0 && end != text.c_str() && *end == '\0' && value >= low && value <= high;
}

}  // namespace simulators
