// Parsing a command's arguments with CLI11. CLI11 reports a bad command line by throwing; Parse is the
// one place that catches it, and it words every problem as the commands always have.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace command_line {

// The arguments after the command's name, as they were in argv: bytes, not necessarily UTF-8.
using Arguments = std::vector<std::string>;

// A command's parser: without CLI11's help flag (commands have their own -h,--help and help texts),
// keeping what it does not know for Parse to name.
class Command : public CLI::App {
 public:
  Command() {
    set_help_flag();
    allow_extras();
  }
};

// argv past its first skip entries.
Arguments ArgumentsOf(int argc, char** argv, int skip);

// Fills app's options and positionals from arguments; false with problem set ("Unknown option 'x'.",
// "Missing value after '--port'.") when the command line does not fit them. Options may come before,
// between or after the positionals; "--" ends the options; "--name=value" is "--name value" (also with
// an empty value); a flag takes no value.
bool Parse(Command& app, const Arguments& arguments, std::string& problem);

// An area's command line: its own options (-h, --help) before its command, then the command and what
// follows it. -1 with command and after set; otherwise the exit status, the usage printed: 0 for
// --help alone, 2 for a usage error, said as "kv5300 AREA: problem".
int SplitAreaCommand(const Arguments& arguments, const char* area, const char* usage, std::string& command,
                     Arguments& after);

}  // namespace command_line
