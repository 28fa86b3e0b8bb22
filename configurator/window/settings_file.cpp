// Register files for the window: the shared reader and writer, with the window's all-or-nothing load.
#include "configurator/window/settings_file.h"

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
#include "platform/regular_file.h"

namespace SettingsFile {
namespace {

// A settings file the window saves is a few kilobytes.
constexpr std::size_t LargestSettingsFile = 1 << 20;

constexpr char TooLarge[] = "more than the 1 MiB (1048576 bytes) that a settings file may have";
static_assert(LargestSettingsFile == 1048576);

// The whole file, taken only from a regular file of at most LargestSettingsFile bytes (see
// platform/regular_file.h for why and how).
bool ReadSettingsBytes(const std::string& path, std::string& bytes, std::string& reason) {
  std::uint64_t size = 0;
  switch (platform::ReadRegularFile(path, LargestSettingsFile, bytes, size)) {
    case platform::RegularFileRead::Read: return true;
    case platform::RegularFileRead::Failed: reason = std::strerror(errno); break;
    case platform::RegularFileRead::Folder: reason = "it is a folder, not a file"; break;
    case platform::RegularFileRead::NotRegular: reason = "it is not a regular file"; break;
    case platform::RegularFileRead::TooLarge:
      reason = size > 0 ? "it holds " + std::to_string(size) + " bytes, " + TooLarge
                        : std::string("it holds ") + TooLarge;
      break;
  }
  return false;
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

  // Replaced whole, in binary mode: a failed save leaves the old file, and the text is the same bytes on
  // every system.
  platform::FileReplacement file;
  bool saved = file.Begin(path, platform::FileReplacement::Access::KeepOldMode) ==
               platform::FileReplacement::BeginResult::Ready;
  if (saved) {
    std::fwrite(document.data(), 1, document.size(), file.Stream());
    saved = file.Commit() == platform::FileReplacement::CommitResult::Replaced;
  }
  if (!saved) problem = "Cannot save the settings to " + path + ": " + std::strerror(errno) + ".";
  return saved;
}

bool Load(const std::string& path, dialogs::Controls& controls, std::string& problem) {
  std::string json, reason;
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
