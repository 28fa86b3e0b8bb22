// Echo-free line input for the access codes.
#include "cli/config/secret_input.h"

#include <cstdio>
#include <optional>

#include "platform/console.h"

namespace config_cli {

bool ReadSecretLine(const char* prompt, std::string& line) {
  line.clear();
  const bool terminal = platform::IsTerminal(platform::StandardStream::Input);
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
  }
  bool any = false;
  {
    // Echo stays off only inside this block; a signal that ends the program puts it back first.
    std::optional<platform::EchoOff> quiet;
    if (terminal) quiet.emplace();
    // Byte by byte from the descriptor, so nothing of the code sits in a stdio buffer afterwards.
    char c = 0;
    for (;;) {
      const long n = platform::ReadStandardInput(&c, 1);
      if (n <= 0) break;
      any = true;
      if (c == '\n') break;
      if (c != '\r') line.push_back(c);
    }
    c = 0;
  }
  return any;
}

}  // namespace config_cli
