// Absolute, clean paths from the bytes of an argument.
#include "cli/path_argument.h"

#include <filesystem>

#include "platform/current_folder.h"
#include "platform/file_paths.h"

namespace {

// ".." stops at the root; a trailing separator goes, as a file dialog gives no such name.
std::string Clean(const std::filesystem::path& path) {
  std::filesystem::path clean = path.lexically_normal();
  if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path();
  return platform::Utf8FromPath(clean);
}

}  // namespace

std::string AbsolutePathBytes(const std::string& path) {
  if (path.empty()) return path;
#ifdef _WIN32
  // "\\server\share\...": the standard library takes no server for a root, so what follows it is
  // cleaned on its own.
  if (path.size() >= 2 && path.find_first_not_of(platform::PathSeparators) >= 2) {
    const std::size_t server = path.find_first_of(platform::PathSeparators, 2);
    const std::string root = "\\\\" + path.substr(2, server == std::string::npos ? server : server - 2);
    return server == std::string::npos ? root + '\\' : root + Clean(platform::PathFromUtf8(path.substr(server)));
  }
#endif
  std::filesystem::path given = platform::PathFromUtf8(path);
  if (!given.is_absolute()) {
    const std::string folder = platform::CurrentFolder();
    if (folder.empty()) return path;
    // On Windows "\name" keeps the working folder's drive: operator/ takes the root name of the left.
    given = platform::PathFromUtf8(folder) / given;
    if (!given.is_absolute()) return path;
  }
  return Clean(given);
}
