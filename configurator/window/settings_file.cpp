// Register files for the window: the shared reader and writer, with the window's all-or-nothing load.
#include "configurator/window/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <vector>

#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

namespace SettingsFile {
namespace {

// A settings file the window saves is a few kilobytes.
constexpr qint64 LargestSettingsFile = 1 << 20;

constexpr char TooLarge[] = "more than the 1 MiB (1048576 bytes) that a settings file may have";
static_assert(LargestSettingsFile == 1048576);

// Reads fd to its end, but no more than limit bytes; false with reason on a read error.
bool ReadUpTo(int fd, qint64 limit, QByteArray& bytes, std::string& reason) {
  bytes.resize(limit);
  qint64 filled = 0;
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
  bytes.resize(filled);
  return true;
}

// The whole file, taken only from a regular file of at most LargestSettingsFile bytes: a device, a FIFO
// or a huge file would hold the window's thread or fill its memory. Nothing is opened that is not a
// regular file, and the open never waits (for a FIFO swapped in after the check).
bool ReadSettingsBytes(const std::string& path, QByteArray& bytes, std::string& reason) {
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
  if (taken && bytes.size() > LargestSettingsFile) {
    reason = std::string("it holds ") + TooLarge;
    taken = false;
  }
  return taken;
}

}  // namespace

bool Save(const std::string& path, const dialogs::Controls& controls, std::string& problem) {
  std::vector<RegisterFile::RegisterReading> readings;
  for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) {
    const std::optional<std::uint8_t> value = FeatureMap::Encode(reg, controls);
    readings.push_back({&reg, value ? std::optional<unsigned>(*value) : std::nullopt});
  }
  // A register without a value here was empty in the window, not silent on the line.
  const std::string document = RegisterFile::ReadingsToJson(readings, controls, "nothing to write in the window");

  QSaveFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::WriteOnly) || file.write(document.data(), static_cast<qint64>(document.size())) < 0 ||
      !file.commit()) {
    problem = "Cannot save the settings to " + path + ": " + file.errorString().toStdString() + ".";
    return false;
  }
  return true;
}

bool Load(const std::string& path, dialogs::Controls& controls, std::string& problem) {
  QByteArray json;
  std::string reason;
  if (!ReadSettingsBytes(path, json, reason)) {
    problem = "Cannot load settings from " + path + ": " + reason + ".\nNo setting was changed.";
    return false;
  }

  // A dry run on a panel of the same lists first, so a bad entry late in the file changes nothing.
  dialogs::MemoryPanel trial;
  FeatureMap::FillFontLists(trial);
  RegisterFile::WriteRequest request;
  if (!RegisterFile::LoadWriteRequest(json.toStdString(), trial, request, RegisterFile::Accept::OnlyShown)) {
    problem = "Cannot load settings from " + path + ":";
    for (const std::string& p : request.problems) problem += "\n" + p;
    problem += "\nNo setting was changed.";
    return false;
  }
  request = {};
  RegisterFile::LoadWriteRequest(json.toStdString(), controls, request, RegisterFile::Accept::OnlyShown);
  return true;
}

}  // namespace SettingsFile
