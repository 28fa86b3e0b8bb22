// What tests need of the system on Linux and on Windows alike: a new scratch folder, a path as the
// layers hold it (UTF-8), and setting or removing an environment variable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace testing_support {

// The path in UTF-8 with '/' separators, as the layers above platform hold paths (on POSIX its bytes).
inline std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Creates a new, empty folder named prefix-XXXXXX in the system's temporary folder; its path with '/'
// separators.
inline std::string MakeTempFolder(const std::string& prefix) {
  std::random_device seed;
  std::mt19937 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path folder = base / (prefix + "-" + std::to_string(random() % 1000000));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return Utf8Path(folder);
    if (error) return {};
  }
}

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnvironment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace testing_support
