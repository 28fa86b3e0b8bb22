// The command-line arguments on POSIX: argv unchanged.
#include "platform/command_arguments.h"

namespace platform {

bool CommandArguments(int argc, char** argv, std::vector<std::string>& arguments) {
  arguments.assign(argv, argv + argc);
  return true;
}

}  // namespace platform
