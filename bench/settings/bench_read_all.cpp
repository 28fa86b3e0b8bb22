// Read All against the printer simulator at 9600 baud: wall time against the protocol's floor
// (twelve reply pauses plus the line time of every byte exchanged) and CPU time against wall time.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "configurator/link/printer_link.h"
#include "configurator/settings/feature_map.h"
#include "configurator/settings/printer_commands.h"
#include "configurator/settings/settings_operations.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "simulators/printer/printer_simulator.h"

namespace {

constexpr std::uint32_t Baud = 9600;
constexpr int Runs = 5;

class CountingBoxes : public dialogs::MessageBoxes {
 public:
  void Show(dialogs::BoxKind, const std::string& text, const std::string&, dialogs::BoxIcon) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    ++count;
  }
  int count = 0;
};

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  simulators::PrinterSimOptions options;
  options.baud = Baud;
  simulators::PrinterSimulator printer(options);
  std::string error;
  if (!printer.Open(error)) {
    std::fprintf(stderr, "bench_settings_read_all: %s\n", error.c_str());
    return 1;
  }
  printer.Start();
  PrinterLink::UsePort(printer.Path());
  CountingBoxes boxes;
  dialogs::InstallMessageBoxes(&boxes);

  // The floor: each register's query frame and its one-byte reply cross the line (10 bits a byte),
  // and the tool waits its reply pause after every query.
  const int registers = static_cast<int>(FeatureMap::Registers().size());
  const int lineBytes = registers * (3 + 1);
  const double floorMs = registers * static_cast<double>(PrinterCommands::ReplyPauseMs) + lineBytes * 10000.0 / Baud;

  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  SettingsOperations::ReadAll(panel);  // warm-up: first open of the line
  double wallTotal = 0, cpuTotal = 0, worstWall = 0;
  for (int run = 0; run < Runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    if (SettingsOperations::ReadAll(panel) != SettingsOperations::Done) {
      std::fprintf(stderr, "bench_settings_read_all: Read All failed\n");
      return 1;
    }
    const double cpu = ThreadCpuMs() - cpuStart;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    wallTotal += wall;
    cpuTotal += cpu;
    if (wall > worstWall) worstWall = wall;
  }
  printer.Stop();

  const double wall = wallTotal / Runs;
  const double cpu = cpuTotal / Runs;
  const double wallRatio = wall / floorMs;
  const double cpuRatio = cpu / wall;
  const bool wallOk = std::fabs(wallRatio - 1.0) <= 0.05;
  const bool cpuOk = cpuRatio < 0.05;
  std::printf("Read All at %u baud, %d runs: wall %.1f ms (worst %.1f), floor %.1f ms, CPU %.2f ms\n", Baud, Runs, wall,
              worstWall, floorMs, cpu);
  std::printf("wall / floor = %.3f  (target within 5%% of 1): %s\n", wallRatio, wallOk ? "met" : "MISSED");
  std::printf("CPU / wall   = %.4f  (target under 0.05): %s\n", cpuRatio, cpuOk ? "met" : "MISSED");
  return wallOk && cpuOk && boxes.count == 0 ? 0 : 1;
}
