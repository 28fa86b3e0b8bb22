// Times whole logo conversions of three 10872-byte logos (the largest image: 32768 bytes) and reports
// the time per conversion, the peak memory and the read and write system calls per conversion, which
// show that the files move in large blocks rather than a byte at a time.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/posting.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/logo_worker.h"

namespace {

constexpr int LogoLength = 10872;

struct IoCounts {
  long long reads = 0;
  long long writes = 0;
};

// Read and write system calls of this process so far, from the kernel's own accounting.
IoCounts ReadIoCounts() {
  IoCounts counts;
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") counts.reads = value;
    if (key == "syscw:") counts.writes = value;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const int conversions = argc > 1 ? std::atoi(argv[1]) : 200;
  char pattern[] = "/tmp/kv5300-logo-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = std::string(pattern) + "/";

  LogoJob job;
  dialogs::MessageQueue window;
  job.window = &window;
  job.outputPath = dir + "LOGO.HEX";
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<char> bytes(LogoLength);
    for (int i = 0; i < LogoLength; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((i * 31 + slot) & 0xFF);
    job.logoPaths[static_cast<std::size_t>(slot)] = dir + "LOGO" + std::to_string(slot + 1) + ".PRN";
    std::ofstream(job.logoPaths[static_cast<std::size_t>(slot)], std::ios::binary).write(bytes.data(), LogoLength);
  }

  const IoCounts before = ReadIoCounts();
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int i = 0; i < conversions; ++i) {
    LogoWorker(&job);
    const auto done = window.TryTake();
    if (!done || done->wParam != JobDoneConversion) ++failed;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const IoCounts after = ReadIoCounts();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double perConversionMs = std::chrono::duration<double, std::milli>(elapsed).count() / conversions;
  std::printf("logo conversion: 3 logos of %d bytes, image 32768 bytes, LOGO.HEX %ju bytes\n", LogoLength,
              static_cast<std::uintmax_t>(std::filesystem::file_size(job.outputPath)));
  std::printf("  conversions            %d (%d failed)%s\n", conversions, failed, failed ? ": " : "");
  if (failed) std::printf("  last error             %s\n", job.errorText.c_str());
  std::printf("  time per conversion    %.3f ms\n", perConversionMs);
  std::printf("  peak memory (RSS)      %ld KiB\n", usage.ru_maxrss);
  std::printf("  read calls/conversion  %.1f\n", static_cast<double>(after.reads - before.reads) / conversions);
  std::printf("  write calls/conversion %.1f\n", static_cast<double>(after.writes - before.writes) / conversions);
  std::filesystem::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
