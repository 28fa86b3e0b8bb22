// Benchmark: programming and verifying a 64 kB image at 38400 baud against the simulated controller
// pacing its line. Prints the wall time against the time the line needs for the bytes that crossed
// it (the difference is idle time between lines, blocks and commands), and the bytes crossing the
// line per image byte.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "isp/kv5300isp.h"
#include "simulators/target/target_simulator.h"

namespace {

constexpr std::uint32_t Baud = 38400;
constexpr std::uint32_t ImageBase = 0x10000;
constexpr std::uint32_t ImageSize = 0x10000;

std::string WriteImage() {
  const std::string path = "/tmp/bench_programming_" + std::to_string(::getpid()) + ".hex";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  unsigned seed = 1;
  std::fprintf(f, ":02000004%04X%02X\r\n", ImageBase >> 16, (0x100 - ((2 + 4 + (ImageBase >> 24) + ((ImageBase >> 16) & 0xFF)) & 0xFF)) & 0xFF);
  for (std::uint32_t offset = 0; offset < ImageSize; offset += 32) {
    const std::uint32_t address = (ImageBase + offset) & 0xFFFF;
    unsigned sum = 32 + (address >> 8) + (address & 0xFF);
    std::fprintf(f, ":20%04X00", address);
    for (int i = 0; i < 32; ++i) {
      seed = seed * 1103515245u + 12345u;
      const unsigned byte = (seed >> 16) & 0xFF;
      sum += byte;
      std::fprintf(f, "%02X", byte);
    }
    std::fprintf(f, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  std::fprintf(f, ":00000001FF\r\n");
  std::fclose(f);
  return path;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main() {
  simulators::TargetSimulator sim;
  simulators::TargetOptions options;
  options.modelCode = 1023;
  options.baud = Baud;
  std::string error;
  if (!sim.Start(options, error)) {
    std::fprintf(stderr, "bench_programming: %s\n", error.c_str());
    return 1;
  }
  ::setenv("KV5300_COM1", sim.Path().c_str(), 1);
  const std::string image = WriteImage();
  std::uint32_t block[2] = {0, 0};
  Kv5300Isp_BeginRun();
  const Kv5300IspResult* r = Kv5300Isp_Connect(12.0, 1, static_cast<std::int32_t>(Baud), 1023, 0, 0, 0, 1, 200, 200, 0, 115200, block);
  if (r->status == 1) r = Kv5300Isp_Erase(-2, 0, 1, nullptr, nullptr, image.c_str());
  if (r->status != 1) {
    std::fprintf(stderr, "bench_programming: status %d: %s\n", r->status, r->detail);
    return 1;
  }

  const std::uint64_t before = sim.BytesReceived() + sim.BytesSent();
  const auto start = std::chrono::steady_clock::now();
  r = Kv5300Isp_Program(image.c_str(), 0, 0, 0, 1, 0, 0, 0, 0, 0, nullptr, nullptr);
  if (r->status == 1) r = Kv5300Isp_Verify(image.c_str(), 1, nullptr, nullptr);
  const double wall = Seconds(start);
  const std::uint64_t crossed = sim.BytesReceived() + sim.BytesSent() - before;
  Kv5300Isp_Disconnect();
  sim.Stop();
  std::remove(image.c_str());
  if (r->status != 1) {
    std::fprintf(stderr, "bench_programming: status %d: %s\n", r->status, r->detail);
    return 1;
  }

  const double lineTime = static_cast<double>(crossed) * 10.0 / Baud;
  const double overhead = (wall / lineTime - 1.0) * 100.0;
  std::printf("image: %u bytes programmed and verified at %u baud\n", ImageSize, Baud);
  std::printf("wall time: %.2f s; line time for the %llu bytes that crossed it: %.2f s; idle overhead %.1f%% (target <= 10%%)\n",
              wall, static_cast<unsigned long long>(crossed), lineTime, overhead);
  std::printf("bytes on the line per image byte: %.3f\n", static_cast<double>(crossed) / ImageSize);
  return overhead <= 10.0 ? 0 : 1;
}
