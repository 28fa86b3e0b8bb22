// kv5300_target_sim: the printer controller's bootloader on a pseudo-terminal. Prints the path of the
// line on its first line, then serves until stopped by a signal or until it hangs up on request.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "simulators/target/target_simulator.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  simulators::TargetOptions options;
  std::string errorText;
  bool help = false;
  if (!simulators::ParseTargetSimArguments(argc, argv, options, errorText, help)) {
    std::fprintf(stderr, "kv5300_target_sim: %s\n\n%s", errorText.c_str(), simulators::TargetSimUsage);
    return 2;
  }
  if (help) {
    std::fputs(simulators::TargetSimUsage, stdout);
    return 0;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  simulators::TargetSimulator simulator;
  if (!simulator.Start(options, errorText)) {
    std::fprintf(stderr, "kv5300_target_sim: %s\n", errorText.c_str());
    return 1;
  }
  std::printf("%s\n", simulator.Path().c_str());
  std::fflush(stdout);
  while (!stopRequested && simulator.Serving()) ::usleep(50 * 1000);
  simulator.Stop();
  return 0;
}
