// Interrupts on POSIX: signal handlers for SIGINT and SIGTERM (and SIGHUP for giving devices back).
#include <csignal>

#include "platform/interrupts.h"
#include "platform/tty.h"

namespace platform {
namespace {

void (*volatile interruptCallback)() = nullptr;

void OnInterruptSignal(int) {
  if (void (*callback)() = interruptCallback) callback();
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void GiveBackDevicesAndEnd(int signal) {
  ReleaseExclusiveDevices();
  // The default action ends the program as the signal would have, exit status included.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

struct InterruptHandler::Saved {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

// SA_RESTART: a write to stdout that the signal interrupts goes on (poll still returns EINTR).
InterruptHandler::InterruptHandler(void (*onInterrupt)()) : saved_(std::make_unique<Saved>()) {
  interruptCallback = onInterrupt;
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &saved_->interrupt);
  ::sigaction(SIGTERM, &action, &saved_->terminate);
}

InterruptHandler::~InterruptHandler() {
  ::sigaction(SIGINT, &saved_->interrupt, nullptr);
  ::sigaction(SIGTERM, &saved_->terminate, nullptr);
  interruptCallback = nullptr;
}

struct DevicesReleasedOnEnd::Saved {
  struct sigaction previous[3];
};

DevicesReleasedOnEnd::DevicesReleasedOnEnd() : saved_(std::make_unique<Saved>()) {
  struct sigaction action {};
  action.sa_handler = GiveBackDevicesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(EndingSignals[i], &action, &saved_->previous[i]);
}

DevicesReleasedOnEnd::~DevicesReleasedOnEnd() {
  for (int i = 0; i < 3; ++i) ::sigaction(EndingSignals[i], &saved_->previous[i], nullptr);
}

}  // namespace platform
