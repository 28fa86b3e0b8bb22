// A throw-away configuration folder: XDG_CONFIG_HOME (on Windows APPDATA) points at it while the
// object lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_paths.h"
#include "platform/private_file.h"
#include "tests/support/portable_test_system.h"

namespace testing_support {

#ifdef _WIN32
constexpr char ConfigHomeVariable[] = "APPDATA";
#else
constexpr char ConfigHomeVariable[] = "XDG_CONFIG_HOME";
#endif

class TempConfigHome {
 public:
  TempConfigHome() {
    folder_ = MakeTempFolder("kv5300-config");
    const char* old = std::getenv(ConfigHomeVariable);
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    SetEnvironment(ConfigHomeVariable, folder_);
  }
  ~TempConfigHome() {
    if (hadOld_)
      SetEnvironment(ConfigHomeVariable, old_);
    else
      UnsetEnvironment(ConfigHomeVariable);
    std::filesystem::remove_all(folder_);
  }
  const std::string& Folder() const { return folder_; }
  std::string SettingsFile() const {
    constexpr char separator = platform::PreferredPathSeparator;
    return folder_ + separator + "kv5300" + separator + "kv5300_config_app.conf";
  }
  // Private, as kv5300 config codes writes it: the codes of a file that others may read (on Windows, one
  // not sealed for the user) are not used.
  void WriteSettings(const std::string& text) const {
#ifdef _WIN32
    std::string problem;
    if (!platform::WritePrivateFile(SettingsFile(), text, problem)) ADD_FAILURE() << problem;
#else
    std::filesystem::create_directories(folder_ + "/kv5300");
    std::ofstream(SettingsFile()) << text;
    std::filesystem::permissions(SettingsFile(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  }

 private:
  std::string folder_, old_;
  bool hadOld_ = false;
};

}  // namespace testing_support
