// Reads one line from stdin without echoing it when stdin is a terminal (prompt on stderr).
#pragma once

#include <string>

namespace config_cli {

// False at the end of input. The line comes without its line end.
bool ReadSecretLine(const char* prompt, std::string& line);

}  // namespace config_cli
