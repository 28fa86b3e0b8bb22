// A throw-away configuration folder: XDG_CONFIG_HOME points at it while the object lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

class TempConfigHome {
 public:
  TempConfigHome() {
    char pattern[] = "/tmp/kv5300-config-XXXXXX";
    folder_ = mkdtemp(pattern);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  ~TempConfigHome() {
    if (hadOld_)
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder_);
  }
  const std::string& Folder() const { return folder_; }
  std::string SettingsFile() const { return folder_ + "/kv5300/kv5300_config_app.conf"; }
  void WriteSettings(const std::string& text) const {
    std::filesystem::create_directories(folder_ + "/kv5300");
    std::ofstream(SettingsFile()) << text;
    // Private, as kv5300 config codes writes it: the codes of a file that others may read are not used.
    std::filesystem::permissions(SettingsFile(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

 private:
  std::string folder_, old_;
  bool hadOld_ = false;
};

}  // namespace testing_support
