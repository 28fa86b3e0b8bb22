// Register files for the window: the shared reader and writer, with the window's all-or-nothing load.
#include "configurator/window/settings_file.h"

#if defined(_WIN32)
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"
#include "platform/file_replacement.h"

namespace SettingsFile {
namespace {

// A settings file the window saves is a few kilobytes.
constexpr std::int64_t LargestSettingsFile = 1 << 20;

constexpr char TooLarge[] = "more than the 1 MiB (1048576 bytes) that a settings file may have";
static_assert(LargestSettingsFile == 1048576);

#if defined(_WIN32)
// Until the regular-file read moves into platform/ for both systems: the same checks through the
// standard library (a FIFO or device cannot be swapped in on Windows). Paths reach it as ANSI text.
bool ReadSettingsBytes(const std::string& path, std::string& bytes, std::string& reason) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    reason = std::strerror(ENOENT);
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    reason = std::filesystem::is_directory(status) ? "it is a folder, not a file" : "it is not a regular file";
    return false;
  }
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
  if (!error && size > LargestSettingsFile) {
    reason = "it holds " + std::to_string(size) + " bytes, " + TooLarge;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  bytes.assign(static_cast<std::size_t>(LargestSettingsFile) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (static_cast<std::int64_t>(bytes.size()) > LargestSettingsFile) {
    reason = std::string("it holds ") + TooLarge;
    return false;
  }
  return true;
}
#else
// Reads fd to its end, but no more than limit bytes; false with reason on a read error.
bool ReadUpTo(int fd, std::int64_t limit, std::string& bytes, std::string& reason) {
  bytes.resize(static_cast<std::size_t>(limit));
  std::int64_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<std::size_t>(limit - filled));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    filled += got;
  }
  bytes.resize(static_cast<std::size_t>(filled));
  return true;
}

// The whole file, taken only from a regular file of at most LargestSettingsFile bytes: a device, a FIFO
// or a huge file would hold the window's thread or fill its memory. Nothing is opened that is not a
// regular file, and the open never waits (for a FIFO swapped in after the check).
bool ReadSettingsBytes(const std::string& path, std::string& bytes, std::string& reason) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
    return false;
  }
  if (info.st_size > LargestSettingsFile) {
    reason = "it holds " + std::to_string(info.st_size) + " bytes, " + TooLarge;
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  bool taken = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!taken) reason = "it is not a regular file";
  // One byte more than allowed shows a file that grew since the check.
  taken = taken && ReadUpTo(fd, LargestSettingsFile + 1, bytes, reason);
  ::close(fd);
  if (taken && static_cast<std::int64_t>(bytes.size()) > LargestSettingsFile) {
    reason = std::string("it holds ") + TooLarge;
    taken = false;
  }
  return taken;
}
#endif

}  // namespace

bool Save(const std::string& path, const dialogs::Controls& controls, std::string& problem) {
  std::vector<RegisterFile::RegisterReading> readings;
  for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) {
    const std::optional<std::uint8_t> value = FeatureMap::Encode(reg, controls);
    readings.push_back({&reg, value ? std::optional<unsigned>(*value) : std::nullopt});
  }
  // A register without a value here was empty in the window, not silent on the line.
  const std::string document = RegisterFile::ReadingsToJson(readings, controls, "nothing to write in the window");

  // Replaced whole, in binary mode: a failed save leaves the old file as it was.
  platform::FileReplacement file;
  bool saved = file.Begin(path, platform::FileReplacement::Access::KeepOldMode) ==
               platform::FileReplacement::BeginResult::Ready;
  if (saved) {
    saved = std::fwrite(document.data(), 1, document.size(), file.Stream()) == document.size() &&
            file.Commit() == platform::FileReplacement::CommitResult::Replaced;
  }
  if (!saved) problem = "Cannot save the settings to " + path + ": " + std::strerror(errno) + ".";
  return saved;
}

bool Load(const std::string& path, dialogs::Controls& controls, std::string& problem) {
  std::string json;
  std::string reason;
  if (!ReadSettingsBytes(path, json, reason)) {
    problem = "Cannot load settings from " + path + ": " + reason + ".\nNo setting was changed.";
    return false;
  }

  // A dry run on a panel of the same lists first, so a bad entry late in the file changes nothing.
  dialogs::MemoryPanel trial;
  FeatureMap::FillFontLists(trial);
  RegisterFile::WriteRequest request;
  if (!RegisterFile::LoadWriteRequest(json, trial, request, RegisterFile::Accept::OnlyShown)) {
    problem = "Cannot load settings from " + path + ":";
    for (const std::string& p : request.problems) problem += "\n" + p;
    problem += "\nNo setting was changed.";
    return false;
  }
  request = {};
  RegisterFile::LoadWriteRequest(json, controls, request, RegisterFile::Accept::OnlyShown);
  return true;
}

}  // namespace SettingsFile
