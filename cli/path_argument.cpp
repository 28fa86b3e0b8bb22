// Absolute, clean paths from the bytes of an argument.
#include "cli/path_argument.h"

#include <unistd.h>

#include <vector>

namespace {

// Lexical clean-up of an absolute path.
std::string CleanAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string clean;
  for (const std::string& part : parts) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

}  // namespace

std::string AbsolutePathBytes(const std::string& path) {
  if (path.empty()) return path;
  if (path.front() == '/') return CleanAbsolute(path);
  std::vector<char> folder(4096);
  if (!::getcwd(folder.data(), folder.size())) return path;
  return CleanAbsolute(std::string(folder.data()) + "/" + path);
}
