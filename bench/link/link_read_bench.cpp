// Reads with a 10 ms time-out against a silent pseudo-terminal, 200 times: how much of the wall
// time the process spends on the CPU while it waits, and how late after its deadline each time-out
// is reported.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"
#include "simulators/pseudo_terminal.h"

namespace {

// With the 10 ms time-out below, 200 reads make a run of about 2 seconds.
constexpr int Reads = 200;
constexpr std::uint32_t TimeoutMs = 10;
constexpr double CpuShareLimit = 0.10;
constexpr double LatenessLimitMs = 2.0;

// Keeps the text of the latest box instead of showing it, so boxes raised inside the timed loop
// cost no output and main can quote the text afterwards.
class CountingBoxes : public dialogs::MessageBoxes {
 public:
  void Show(dialogs::BoxKind, const std::string& text, const std::string&, dialogs::BoxIcon) override {
    ++count;
    last = text;
  }
  int count = 0;
  std::string last;
};

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// User and system time of the whole process, all threads included: a wait that spins shows up
// whether it burns its time in its own loop or in system calls.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

}  // namespace

int main() {
  simulators::PseudoTerminal silentPeer;
  std::string error;
  if (!silentPeer.Open(error)) {
    std::fprintf(stderr, "bench_link_read: %s\n", error.c_str());
    return 1;
  }
  CountingBoxes boxes;
  dialogs::InstallMessageBoxes(&boxes);
  PrinterLink::UsePort(silentPeer.SlavePath());
  // Opened before the clocks are read, so the cost of opening is not counted.
  if (PrinterLink::Open() != 0) {
    std::fprintf(stderr, "bench_link_read: cannot open %s: %s\n", silentPeer.SlavePath().c_str(), boxes.last.c_str());
    return 1;
  }

  std::uint8_t reply[64];
  std::int32_t received = 0;
  double worstLateMs = 0, totalLateMs = 0;
  int timedOut = 0;
  const double wallStart = Seconds(CLOCK_MONOTONIC);
  const double cpuStart = CpuSeconds();
  for (int i = 0; i < Reads; ++i) {
    const double start = Seconds(CLOCK_MONOTONIC);
    const int result = PortChannel::Read(reply, sizeof reply, 0, received, TimeoutMs);
    // Elapsed time less the time-out: a read that returns after 11.3 ms is 1.3 ms late. An early
    // return gives a negative value, which lowers the mean but not the worst, as that starts at 0.
    const double lateMs = (Seconds(CLOCK_MONOTONIC) - start) * 1000.0 - TimeoutMs;
    // The comparison adds 1 for a read that returned -9, the time-out result, and 0 for other
    // results.
    timedOut += result == -9;
    worstLateMs = std::max(worstLateMs, lateMs);
    totalLateMs += lateMs;
  }
  const double cpu = CpuSeconds() - cpuStart;
  const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
  PrinterLink::Close();
  // Withdrawn while boxes still exists, so no pointer to a dead object stays installed.
  dialogs::InstallMessageBoxes(nullptr);

  const double share = cpu / wall;
  std::printf("%d reads of %u ms against a silent line: %d timed out (\"%s\")\n", Reads, TimeoutMs, timedOut,
              boxes.last.c_str());
  std::printf("cpu time %.1f ms of %.1f ms wall: %.2f%% (limit %.0f%%)\n", cpu * 1000, wall * 1000, share * 100,
              CpuShareLimit * 100);
  std::printf("time-out reported after its deadline: mean %.2f ms, worst %.2f ms (limit %.1f ms)\n",
              totalLateMs / Reads, worstLateMs, LatenessLimitMs);
  // One read that ends otherwise than by time-out fails the whole run. The CPU share must stay
  // below its limit, so 0.2 s in 2 s already fails, while a lateness of exactly 2.0 ms passes.
  const bool ok = timedOut == Reads && share < CpuShareLimit && worstLateMs <= LatenessLimitMs;
  std::printf("%s\n", ok ? "within limits" : "OUT OF LIMITS");
  return ok ? 0 : 1;
}
