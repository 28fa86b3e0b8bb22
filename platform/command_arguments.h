// The program's command-line arguments as UTF-8, the text of every layer above. On POSIX they are
// argv's bytes as given (a file name that is not UTF-8 keeps them on its way to open()); on Windows
// they come from the UTF-16 command line, as the C runtime's argv would lose what the ANSI code page
// cannot hold.
#pragma once

#include <string>
#include <vector>

namespace platform {

// False when an argument cannot be had as UTF-8 (on Windows: a lone surrogate in the command line).
bool CommandArguments(int argc, char** argv, std::vector<std::string>& arguments);

}  // namespace platform
