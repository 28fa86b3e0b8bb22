// The program's standard streams and its terminal (the console on Windows): whether a stream is one,
// stdin read as raw bytes, and input without echo for secrets.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

enum class StandardStream { Input, Output, Error };

// stdout and stderr write bytes unchanged from here on: on Windows no CR goes before each LF, so the
// output (JSON lines among it) is the same on both systems. Nothing to do on POSIX.
void WriteStandardStreamsAsBytes();

// The stream is an interactive terminal (on Windows a console, not a file, pipe or NUL).
bool IsTerminal(StandardStream stream);

// Reads up to size bytes of stdin as they come, unbuffered and unchanged (no CR LF translation):
// the count, 0 at its end, -1 on failure with errno set (EINTR: try again).
long ReadStandardInput(char* buffer, std::size_t size);

// While it lives, the terminal does not echo what is typed, but still ends lines on Enter and shows
// that line end. Ctrl-C, Ctrl-\ and the other signals that end the program (on Windows Ctrl-C,
// Ctrl-Break and closing the console) put the echo back first. Nothing happens when stdin is no
// terminal.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform
