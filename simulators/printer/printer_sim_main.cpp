// kv5300_printer_sim: a simulated KV5300 printer on a pseudo-terminal whose path it prints first.
#include <csignal>
#include <cstdio>

#include "simulators/printer/printer_simulator.h"

namespace {
simulators::PrinterSimulator* running = nullptr;
void OnSignal(int) {
  if (running) running->RequestStop();
}
}  // namespace

int main(int argc, char** argv) {
  simulators::PrinterSimOptions options;
  std::string errorText;
  bool help = false;
  if (!simulators::ParsePrinterSimArguments(argc, argv, options, errorText, help)) {
    std::fprintf(stderr, "kv5300_printer_sim: %s\n\n%s", errorText.c_str(), simulators::PrinterSimUsage);
    return 2;
  }
  if (help) {
    std::fputs(simulators::PrinterSimUsage, stdout);
    return 0;
  }
  simulators::PrinterSimulator printer(options);
  if (!printer.Open(errorText)) {
    std::fprintf(stderr, "kv5300_printer_sim: %s\n", errorText.c_str());
    return 1;
  }
  running = &printer;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::printf("%s\n", printer.Path().c_str());
  std::fflush(stdout);
  printer.Serve();
  if (printer.HungUp()) std::fprintf(stderr, "kv5300_printer_sim: hung up as asked\n");
  running = nullptr;
  // A save that failed while serving lost registers the clients set: say so, and end as a failure.
  if (const std::string error = printer.SaveError(); !error.empty()) {
    std::fprintf(stderr, "kv5300_printer_sim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
