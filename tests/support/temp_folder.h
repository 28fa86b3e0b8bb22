// A new scratch folder for a test, removed with what it holds when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/portable_test_system.h"

namespace testing_support {

class TempFolder {
 public:
  // Named prefix-XXXXXX in the system's temporary folder.
  explicit TempFolder(const std::string& prefix) : path_(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())), error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // With '/' separators, in UTF-8.
  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
