// Benchmark: programming against simulated controllers that pace a full-duplex line.
//   single: 64 kB program + verify through the library at 38400 and 115200 baud, read-back and
//           compare, each against the line time of the bytes exchanged (target <= 1.05 x), and the
//           bytes compare moves against read-back's (target <= 0.55 x);
//   dense:  a dense 32 kB image at 38400 in compare mode, the whole kv5300 flash run (target <= 13 s);
//   gang:   kv5300 flash with four ports at 115200 against one port (target <= 1.15 x its wall time);
//   unit:   kv5300 flash --verify compare with three files, alone and as a gang of two, at 115200: per
//           unit, from the controller's first answer to the run's "done" line, against the line's own
//           time (the bytes that crossed it at the baud rate) plus the controller's erase time, which
//           the simulator does not spend (target <= 0.3 s over).
// Arguments name the parts to run (default all; "single:BAUD" for one baud rate). Exit status 1 when a run fails or
// misses its target.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "isp/kv5300isp.h"
#include "simulators/target/target_simulator.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Dense pseudo-random data from `base`, in 32-byte records.
std::string WriteImage(const std::string& name, std::uint32_t base, std::uint32_t size) {
  // The process id keeps two benchmarks running at once from overwriting each other's image. The
  // caller removes the file.
  std::string path = "/tmp/bench_programming_" + std::to_string(::getpid()) + "_" + name + ".hex";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  // A fixed seed gives the same bytes on every run, so timings of different runs compare like with
  // like.
  unsigned seed = 1;
  // No upper half of a 32-bit address can equal this, so the first data record always gets an
  // extended address record before it, even at base 0.
  std::uint32_t upper = 0xFFFFFFFF;
  for (std::uint32_t offset = 0; offset < size; offset += 32) {
    const std::uint32_t address = base + offset;
    if (address >> 16 != upper) {
      upper = address >> 16;
      // Data records carry just 16 address bits; this record supplies the upper 16 for those that
      // follow. At base 0x10000 the sum is 2 + 4 + 0 + 1 = 7, so the checksum is F9.
      std::fprintf(f, ":02000004%04X%02X\r\n", upper,
                   (0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
    }
    // The record's checksum covers its length, both address bytes, the type and the data. The type
    // is 0 and adds nothing, so the sum starts from 32 and the address.
    unsigned sum = 32 + ((address >> 8) & 0xFF) + (address & 0xFF);
    std::fprintf(f, ":20%04X00", address & 0xFFFF);
    for (int i = 0; i < 32; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Takes bits 16 to 23 of the generator's state, since the low bits of such a generator
      // repeat after short periods.
      const unsigned byte = (seed >> 16) & 0xFF;
      sum += byte;
      std::fprintf(f, "%02X", byte);
    }
    // The two's complement of the sum's low byte, so that all bytes of a record add up to 0 modulo
    // 256. The outer mask turns 0x100, the result for a low byte of 0, into 00.
    std::fprintf(f, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  std::fprintf(f, ":00000001FF\r\n");
  std::fclose(f);
  return path;
}

bool StartSim(simulators::TargetSimulator& sim, std::uint32_t baud) {
  simulators::TargetOptions options;
  // The same model code that SingleRun hands to Kv5300Isp_Connect; change the two together.
  options.modelCode = 1023;
  options.baud = baud;
  std::string error;
  if (!sim.Start(options, error)) {
    std::fprintf(stderr, "bench_programming: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Starts out as a failed run, so an early return needs to set nothing.
struct SingleFigures {
  double wall = 0;
  std::uint64_t bytes = 0;
  bool ok = false;
};

// Program + verify through the library, connected and erased beforehand.
SingleFigures SingleRun(const std::string& image, std::uint32_t baud, bool compare) {
  SingleFigures figures;
  simulators::TargetSimulator sim;
  if (!StartSim(sim, baud)) return figures;
  ::setenv("KV5300_COM1", sim.Path().c_str(), 1);
  Kv5300Isp_SetVerifyMode(compare ? KV5300ISP_VERIFY_COMPARE : KV5300ISP_VERIFY_READBACK);
  std::uint32_t block[2] = {0, 0};
  Kv5300Isp_BeginRun();
  const Kv5300IspResult* r = Kv5300Isp_Connect(12.0, 1, static_cast<std::int32_t>(baud), 1023, 0, 0, 0, 1, 200, 200, 0,
                                               115200, block);
  // A step runs only when the one before it ended with status 1, so r still holds the first
  // failure when it is printed below.
  if (r->status == 1) r = Kv5300Isp_Erase(-2, 0, 1, nullptr, nullptr, image.c_str());
  if (r->status == 1) {
    // Counters and clock are read after connect and erase, so the figures cover programming and
    // verifying alone, with the bytes of both directions added up.
    const std::uint64_t before = sim.BytesReceived() + sim.BytesSent();
    const auto start = std::chrono::steady_clock::now();
    r = Kv5300Isp_Program(image.c_str(), 0, 0, 0, 1, 0, 0, 0, 0, 0, nullptr, nullptr);
    if (r->status == 1) r = Kv5300Isp_Verify(image.c_str(), 1, nullptr, nullptr);
    figures.wall = Seconds(start);
    figures.bytes = sim.BytesReceived() + sim.BytesSent() - before;
  }
  // Printed before the disconnect, while r still stands for the step that failed; the result is
  // not owned here.
  if (r->status != 1) std::fprintf(stderr, "bench_programming: status %d: %s\n", r->status, r->detail);
  figures.ok = r->status == 1;
  Kv5300Isp_Disconnect();
  sim.Stop();
  return figures;
}

bool Single(const std::string& image, const std::vector<std::uint32_t>& bauds) {
  bool met = true;
  for (std::uint32_t baud : bauds) {
    SingleFigures modes[2];
    // The loop value doubles as the index into modes: 0 is read-back, 1 is compare.
    for (int compare = 0; compare < 2; ++compare) {
      const SingleFigures f = SingleRun(image, baud, compare != 0);
      if (!f.ok) return false;
      // Ten bits a byte, with start and stop bit: at 38400 baud 65536 bytes take about 17.07 s.
      // Both directions are summed, so traffic that overlaps on the full-duplex line can bring the
      // ratio below 1.
      const double line = static_cast<double>(f.bytes) * 10.0 / baud;
      const double ratio = f.wall / line;
      std::printf("single %6u baud %-8s: %6.2f s, line time %6.2f s for %7llu bytes: %.3f x (target <= 1.05)\n", baud,
                  compare ? "compare" : "readback", f.wall, line, static_cast<unsigned long long>(f.bytes), ratio);
      // A missed target is remembered and the remaining figures are still measured; a failed run,
      // above, ends the part at once.
      met = met && ratio <= 1.05;
      modes[compare] = f;
    }
    const double bytes = static_cast<double>(modes[1].bytes) / static_cast<double>(modes[0].bytes);
    std::printf("single %6u baud: compare moves %.3f x the bytes of read-back (target <= 0.55)\n", baud, bytes);
    met = met && bytes <= 0.55;
  }
  return met;
}

std::string Kv5300Path() {
  char self[4096];
  // readlink writes no terminator, so the path is built from the returned length. The last
  // component is then replaced, which finds the kv5300 beside this benchmark; if the link cannot
  // be read, the bare name leaves the search to the shell.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "kv5300";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "kv5300";
}

// A whole kv5300 flash run against `ports` simulators; its wall time, or a negative one on failure.
double CommandRun(int ports, std::uint32_t baud, const std::string& image, const char* verify) {
  // Held by pointer, so a simulator stays where it is when the vector grows. They live until this
  // function returns, past the end of the command that talks to them.
  std::vector<std::unique_ptr<simulators::TargetSimulator>> sims;
  std::string command = Kv5300Path() + " flash --baud " + std::to_string(baud) + " --verify " + verify +
                        " --firmware " + image;
  for (int i = 0; i < ports; ++i) {
    sims.push_back(std::make_unique<simulators::TargetSimulator>());
    if (!StartSim(*sims.back(), baud)) return -1;
    command += " --port " + sims.back()->Path();
  }
  command += " >/dev/null 2>&1";
  // The simulators are already running here, so the time covers the shell and the command, from
  // its start to its exit.
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double wall = Seconds(start);
  if (status != 0) {
    std::fprintf(stderr, "bench_programming: %s failed\n", command.c_str());
    return -1;
  }
  return wall;
}

bool Dense() {
  const std::string image = WriteImage("dense32", 0x0, 0x8000);
  const SingleFigures library = SingleRun(image, 38400, true);
  const double wall = CommandRun(1, 38400, image, "compare");
  std::remove(image.c_str());
  if (wall < 0 || !library.ok) return false;
  std::printf("dense 32 kB at 38400 baud, compare: program + verify %.2f s (line time %.2f s); whole kv5300 flash "
              "run with connect and erase: %.2f s (target <= 13 s)\n",
              library.wall, static_cast<double>(library.bytes) * 10.0 / 38400, wall);
  return wall <= 13.0;
}

bool Gang(const std::string& image) {
  const double one = CommandRun(1, 115200, image, "readback");
  const double four = CommandRun(4, 115200, image, "readback");
  if (one < 0 || four < 0) return false;
  std::printf("gang at 115200 baud, 64 kB read-back: one port %.2f s, four ports %.2f s: %.3f x (target <= 1.15)\n",
              one, four, four / one);
  // Ports served one after another would come out near 4; a single port at 10 s allows four ports
  // 11.5 s.
  return four / one <= 1.15;
}

// The time a simulated controller first answered: from a thread that watches its line.
class FirstAnswer {
 public:
  explicit FirstAnswer(const simulators::TargetSimulator& sim)
      : watcher_([this, &sim] {
          while (!stop_.load() && sim.BytesSent() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          at_ = std::chrono::steady_clock::now();
        }) {}
  ~FirstAnswer() { Stop(); }
  FirstAnswer(const FirstAnswer&) = delete;
  FirstAnswer& operator=(const FirstAnswer&) = delete;
  std::chrono::steady_clock::time_point At() {
    Stop();
    return at_;
  }

 private:
  void Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point at_{};
  std::thread watcher_;
};

// kv5300 flash --progress json with `ports` simulators at `baud`; per unit the seconds over its line
// and erase time, from its first answer to its "done" line. False when a run fails.
bool UnitTimes(int ports, std::uint32_t baud, const std::vector<std::string>& files, std::vector<double>& over) {
  std::vector<std::unique_ptr<simulators::TargetSimulator>> sims;
  std::vector<std::unique_ptr<FirstAnswer>> answers;
  std::string command = Kv5300Path() + " flash --progress json --verify compare --baud " + std::to_string(baud);
  const char* labels[] = {"firmware", "fonts", "headers"};
  for (std::size_t i = 0; i < files.size() && i < 3; ++i) command += std::string(" --") + labels[i] + " " + files[i];
  for (int i = 0; i < ports; ++i) {
    sims.push_back(std::make_unique<simulators::TargetSimulator>());
    if (!StartSim(*sims.back(), baud)) return false;
    command += " --port " + sims.back()->Path();
  }
  for (const auto& sim : sims) answers.push_back(std::make_unique<FirstAnswer>(*sim));
  std::FILE* run = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!run) return false;
  std::vector<std::chrono::steady_clock::time_point> done(sims.size());
  std::vector<bool> passed(sims.size(), false);
  char line[8192];
  while (std::fgets(line, sizeof line, run)) {
    const std::string text = line;
    if (text.find("\"event\":\"done\"") == std::string::npos) continue;
    for (std::size_t i = 0; i < sims.size(); ++i) {
      if (text.find("\"port\":\"" + sims[i]->Path() + "\"") != std::string::npos) {
        done[i] = std::chrono::steady_clock::now();
        passed[i] = true;
      }
    }
  }
  const int status = ::pclose(run);
  for (std::size_t i = 0; i < sims.size(); ++i) {
    const auto first = answers[i]->At();
    if (!passed[i]) {
      std::fprintf(stderr, "bench_programming: %s failed (status %d)\n", command.c_str(), status);
      return false;
    }
    const double unit = std::chrono::duration<double>(done[i] - first).count();
    const double lineTime = static_cast<double>(sims[i]->BytesReceived() + sims[i]->BytesSent()) * 10.0 / baud;
    constexpr double EraseTime = 0;  // the simulator erases at once
    over.push_back(unit - lineTime - EraseTime);
    std::printf("unit %s %u baud, 3 files, compare: %.3f s from the first answer to done; line %.3f s + erase %.1f s: "
                "%+.3f s (target <= 0.3)\n",
                ports == 1 ? "alone" : "in a gang", baud, unit, lineTime, EraseTime, over.back());
  }
  return true;
}

bool Unit() {
  const std::vector<std::string> files = {WriteImage("unit_firmware", 0x0, 0x8000),
                                          WriteImage("unit_fonts", 0x10000, 0x4000),
                                          WriteImage("unit_headers", 0x30000, 0x2000)};
  std::vector<double> over;
  const bool ran = UnitTimes(1, 115200, files, over) && UnitTimes(2, 115200, files, over);
  for (const std::string& f : files) std::remove(f.c_str());
  return ran && std::all_of(over.begin(), over.end(), [](double o) { return o <= 0.3; });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> parts(argv + 1, argv + argc);
  if (parts.empty()) parts = {"single", "dense", "gang", "unit"};
  const std::string image = WriteImage("64k", 0x10000, 0x10000);
  bool met = true;
  for (const std::string& part : parts) {
    if (part == "single") {
      met = Single(image, {38400, 115200}) && met;
    } else if (part.rfind("single:", 0) == 0) {
      met = Single(image, {static_cast<std::uint32_t>(std::atoi(part.c_str() + 7))}) && met;
    } else if (part == "dense") {
      met = Dense() && met;
    } else if (part == "gang") {
      met = Gang(image) && met;
    } else if (part == "unit") {
      met = Unit() && met;
    } else {
      std::fprintf(stderr, "bench_programming: unknown part '%s' (single, dense, gang, unit)\n", part.c_str());
      met = false;
    }
  }
  std::remove(image.c_str());
  return met ? 0 : 1;
}
