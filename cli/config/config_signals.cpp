// Signal handlers of kv5300 config.
#include "cli/config/config_signals.h"

#include "platform/tty.h"

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void GiveBackPortAndEnd(int signal) {
  platform::ReleaseExclusiveDevices();
  // The default action ends the program as the signal would have, exit status included.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

ConfigSignalGuard::ConfigSignalGuard() {
  struct sigaction action {};
  action.sa_handler = GiveBackPortAndEnd;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(EndingSignals[i], &action, &previous_[i]);
}

ConfigSignalGuard::~ConfigSignalGuard() {
  for (int i = 0; i < 3; ++i) sigaction(EndingSignals[i], &previous_[i], nullptr);
}
