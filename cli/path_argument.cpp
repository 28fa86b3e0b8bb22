// Absolute, clean paths from the bytes of an argument.
#include "cli/path_argument.h"

#include <vector>

#include "platform/current_folder.h"

namespace {

#ifdef _WIN32
// Windows takes both slashes; a path comes back with its own, after a root of "X:" or "\\server".
constexpr char Separators[] = "/\\";
constexpr char Separator = '\\';

bool IsSeparator(char c) { return c == '/' || c == Separator; }
#else
constexpr char Separators[] = "/";
constexpr char Separator = '/';
#endif

// Lexical clean-up of the part of an absolute path after its root; ".." stops at the root.
std::string CleanAbsolute(const std::string& root, const std::string& rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of(Separators, start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string clean = root;
  for (const std::string& part : parts) clean += Separator + part;
  return parts.empty() ? root + Separator : clean;
}

// The length of an absolute path's root ("" on POSIX, "C:" or "\\server" on Windows); npos when the
// path is relative.
std::size_t RootLength(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const std::size_t server = path.find_first_of(Separators, 2);
    return server == std::string::npos ? path.size() : server;
  }
#else
  if (!path.empty() && path.front() == '/') return 0;
#endif
  return std::string::npos;
}

}  // namespace

std::string AbsolutePathBytes(const std::string& path) {
  if (path.empty()) return path;
  std::size_t root = RootLength(path);
  if (root != std::string::npos) return CleanAbsolute(path.substr(0, root), path.substr(root));
  const std::string folder = platform::CurrentFolder();
  if (folder.empty()) return path;
#ifdef _WIN32
  // "\name" is on the working folder's drive.
  if (IsSeparator(path[0])) {
    root = RootLength(folder);
    return CleanAbsolute(folder.substr(0, root == std::string::npos ? 0 : root), path);
  }
#endif
  root = RootLength(folder);
  if (root == std::string::npos) return path;
  return CleanAbsolute(folder.substr(0, root), folder.substr(root) + Separator + path);
}
