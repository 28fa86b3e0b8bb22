// Benchmark: the HEX reader on files that must not cost memory or time in proportion to their size: a
// 2 GB file of zero bytes, a 2 GB file whose end record comes first, text beyond the 16 MiB limit, and a
// dense file of the whole KV5320 flash. Reports the time of each read and the peak memory of the
// process above what it held before the first; the target is the image's memory (two bytes per byte of
// flash) and at most 4 MiB more, and each refusal within 1 s. Exit status 1 when a read ends otherwise
// than expected or a target is missed.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "isp/hex_image.h"

namespace {

constexpr std::uint32_t Flash = 0x7D000;  // the KV5320's usable flash

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string Record(std::uint32_t address, int type, const std::uint8_t* data, int count) {
  char text[16];
  unsigned sum = static_cast<unsigned>(count) + ((address >> 8) & 0xFF) + (address & 0xFF) +
                 static_cast<unsigned>(type);
  std::snprintf(text, sizeof text, ":%02X%04X%02X", count, address & 0xFFFF, type);
  std::string line = text;
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%02X", data[i]);
    line += text;
    sum += data[i];
  }
  std::snprintf(text, sizeof text, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text;
}

// The whole flash in 32-byte records, written as it goes.
bool WriteDense(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  unsigned seed = 7;
  for (std::uint32_t address = 0; address < Flash; address += 32) {
    if (address % 0x10000 == 0) {
      const std::uint8_t upper[2] = {static_cast<std::uint8_t>(address >> 24),
                                     static_cast<std::uint8_t>(address >> 16)};
      std::fputs(Record(0, 4, upper, 2).c_str(), f);
    }
    std::uint8_t data[32];
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::fputs(Record(address, 0, data, 32).c_str(), f);
  }
  std::fputs(":00000001FF\r\n", f);
  return std::fclose(f) == 0;
}

// One record, again and again, past the limit.
bool WriteEndless(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::uint8_t data[32] = {1, 2, 3};
  const std::string record = Record(0x100, 0, data, 32);
  for (std::uint64_t written = 0; written <= isp::HexFileLimit; written += record.size()) std::fputs(record.c_str(), f);
  return std::fclose(f) == 0;
}

bool WriteSized(const std::string& path, const std::string& start, std::uintmax_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs(start.c_str(), f);
  if (std::fclose(f) != 0) return false;
  std::error_code error;
  std::filesystem::resize_file(path, size, error);
  return !error;
}

}  // namespace

int main() {
  const std::string dir = "/tmp/bench_hex_read_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::string path;
    bool written;
    isp::HexError expected;
  };
  const std::uint8_t one[1] = {5};
  const Case cases[] = {
      {"2 GB of zero bytes", dir + "/zeros.hex", WriteSized(dir + "/zeros.hex", "", 2'000'000'000),
       isp::HexError::Malformed},
      {"2 GB after an end record", dir + "/after_end.hex",
       WriteSized(dir + "/after_end.hex", Record(0x40, 0, one, 1) + ":00000001FF\r\n", 2'000'000'000),
       isp::HexError::None},
      {"text past 16 MiB", dir + "/endless.hex", WriteEndless(dir + "/endless.hex"), isp::HexError::Malformed},
      {"the whole KV5320 flash", dir + "/dense.hex", WriteDense(dir + "/dense.hex"), isp::HexError::None},
  };
  const long before = PeakKib();
  bool ok = true;
  for (const Case& c : cases) {
    if (!c.written) {
      std::printf("%-28s cannot write %s\n", c.name, c.path.c_str());
      ok = false;
      continue;
    }
    isp::HexImage image;
    const auto began = std::chrono::steady_clock::now();
    const isp::HexResult result = isp::ReadHexFile(c.path, Flash, image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const bool expected = result.error == c.expected;
    const bool quick = c.expected == isp::HexError::None || seconds <= 1.0;
    std::printf("%-28s %8.3f s  %s%s\n", c.name, seconds,
                expected ? "as expected" : "UNEXPECTED: ", expected ? "" : result.detail.c_str());
    ok = ok && expected && quick;
  }
  const long grownKib = PeakKib() - before;
  const long targetKib = 2 * Flash / 1024 + 4096;
  std::printf("peak memory above the start: %ld KiB (target <= %ld KiB: the image and 4 MiB)\n", grownKib, targetKib);
  std::filesystem::remove_all(dir);
  return ok && grownKib <= targetKib ? 0 : 1;
}
