// What ends a program from outside, taken over while an object lives: Ctrl-C and the requests to end
// (SIGINT and SIGTERM; on Windows Ctrl-C, Ctrl-Break, closing the console and the parent's cancel
// event, see ChildProcess::Interrupt).
#pragma once

#include <memory>

namespace platform {

// While it lives, those call onInterrupt instead of ending the program. onInterrupt runs in a signal
// handler (POSIX) or on a thread of its own (Windows): it may only set flags and ask for a cancel.
class InterruptHandler {
 public:
  explicit InterruptHandler(void (*onInterrupt)());
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// While it lives, SIGINT, SIGTERM and SIGHUP end the program the default way (exit status included),
// but only after every device opened exclusively has that mode back, so the next program can open it.
// On Windows the system closes an ending program's handles, which frees its ports: nothing to do.
class DevicesReleasedOnEnd {
 public:
  DevicesReleasedOnEnd();
  ~DevicesReleasedOnEnd();
  DevicesReleasedOnEnd(const DevicesReleasedOnEnd&) = delete;
  DevicesReleasedOnEnd& operator=(const DevicesReleasedOnEnd&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform
