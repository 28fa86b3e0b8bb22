// The standard streams and terminal on POSIX: isatty, read(2) and termios.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/console.h"

namespace platform {
namespace {

// The terminal as it was before echo went off, for the signal handlers.
termios savedTerminal{};
volatile std::sig_atomic_t echoOff = 0;

// The four entries match Saved::previous and the bounds of both loops in EchoOff; change them
// together.
constexpr int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void RestoreAndEnd(int signal) {
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  // With the default action back, raising the signal again ends the process by that signal, so its
  // parent sees the true cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return STDIN_FILENO;
    case StandardStream::Output: return STDOUT_FILENO;
    case StandardStream::Error: break;
  }
  return STDERR_FILENO;
}

}  // namespace

void WriteStandardStreamsAsBytes() {}

bool IsTerminal(StandardStream stream) { return ::isatty(Descriptor(stream)) == 1; }

long ReadStandardInput(char* buffer, std::size_t size) { return ::read(STDIN_FILENO, buffer, size); }

struct EchoOff::Saved {
  bool active = false;
  struct sigaction previous[4];
};

EchoOff::EchoOff() : saved_(std::make_unique<Saved>()) {
  // Fails when standard input is no terminal; active then stays false and the destructor changes
  // nothing.
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  struct sigaction action {};
  action.sa_handler = RestoreAndEnd;
  sigemptyset(&action.sa_mask);
  // The handlers go in before echo is turned off, so none of these signals can end the program and
  // leave the terminal silent.
  for (int i = 0; i < 4; ++i) sigaction(EndingSignals[i], &action, &saved_->previous[i]);
  termios quiet = savedTerminal;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // Still echoes the newline, so the cursor moves on when the user presses Enter.
  quiet.c_lflag |= ECHONL;
  echoOff = 1;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  saved_->active = true;
}

EchoOff::~EchoOff() {
  if (!saved_->active) return;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  // Cleared only after the terminal is restored: a signal in between merely restores it twice.
  echoOff = 0;
  for (int i = 0; i < 4; ++i) sigaction(EndingSignals[i], &saved_->previous[i], nullptr);
}

}  // namespace platform
