// Echo-free line input for the access codes.
#include "cli/config/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace config_cli {
namespace {

// The terminal as it was before echo went off, for the signal handlers.
termios savedTerminal{};
volatile std::sig_atomic_t echoOff = 0;

constexpr int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void RestoreAndEnd(int signal) {
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Echo stays off only inside this object's life; a signal that ends the program (Ctrl-C, Ctrl-\) puts
// it back first.
class QuietTerminal {
 public:
  QuietTerminal() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = RestoreAndEnd;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 4; ++i) sigaction(EndingSignals[i], &action, &previous_[i]);
    termios quiet = savedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    active_ = true;
  }
  ~QuietTerminal() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoOff = 0;
    for (int i = 0; i < 4; ++i) sigaction(EndingSignals[i], &previous_[i], nullptr);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  bool active_ = false;
  struct sigaction previous_[4];
};

}  // namespace

bool ReadSecretLine(const char* prompt, std::string& line) {
  line.clear();
  const bool terminal = isatty(STDIN_FILENO) == 1;
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
  }
  bool any = false;
  {
    std::optional<QuietTerminal> quiet;
    if (terminal) quiet.emplace();
    // Byte by byte from the descriptor, so nothing of the code sits in a stdio buffer afterwards.
    char c = 0;
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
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
