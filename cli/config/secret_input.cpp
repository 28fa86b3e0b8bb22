// Echo-free line input for the access codes.
#include "cli/config/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace config_cli {

bool ReadSecretLine(const char* prompt, std::string& line) {
  line.clear();
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios quiet = saved;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      quiet.c_lflag |= ECHONL;
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
  }
  // Byte by byte from the descriptor, so nothing of the code sits in a stdio buffer afterwards.
  bool any = false;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (c != '\r') line.push_back(c);
  }
  c = 0;
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return any;
}

}  // namespace config_cli
