// Path separators of the system: '/' on POSIX; on Windows '\' as well, and '\' where a path is made.
// And the std::filesystem path of a UTF-8 path string, and back.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

#ifdef _WIN32
constexpr char PathSeparators[] = "/\\";
constexpr char PreferredPathSeparator = '\\';
#else
constexpr char PathSeparators[] = "/";
constexpr char PreferredPathSeparator = '/';
#endif

// The position of the path's last separator, std::string::npos when it has none.
inline std::size_t LastPathSeparator(const std::string& path) { return path.find_last_of(PathSeparators); }

// The path that the UTF-8 string names. std::filesystem::path takes a plain std::string in the ANSI
// code page on Windows; as char8_t it is read as UTF-8 there, and kept byte for byte on POSIX.
inline std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The UTF-8 string of the path: on POSIX its bytes as they are.
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace platform
