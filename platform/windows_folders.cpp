#include "platform/windows_folders.h"

namespace platform {
namespace {

bool IsSeparator(char c, bool backslashOnly) { return c == '\\' || (!backslashOnly && c == '/'); }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The position past the separator that ends the name starting at `from`; path.size() when no separator
// follows it.
std::size_t PastName(const std::string& path, std::size_t from, bool backslashOnly) {
  while (from < path.size() && !IsSeparator(path[from], backslashOnly)) ++from;
  return from < path.size() ? from + 1 : from;
}

bool StartsWithNoCase(const std::string& path, std::size_t at, const char* text) {
  for (; *text; ++text, ++at) {
    if (at >= path.size()) return false;
    char c = path[at];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *text) return false;
  }
  return true;
}

// Where the first folder past the root starts.
std::size_t RootLength(const std::string& path, bool& backslashOnly) {
  backslashOnly = false;
  const auto sep = [&](std::size_t at) { return at < path.size() && IsSeparator(path[at], false); };
  if (sep(0) && sep(1)) {
    if (path.size() > 3 && (path[2] == '?' || path[2] == '.') && sep(3)) {
      // \\?\ and \\.\: a drive, UNC\server\share, or a volume's name, then the folders.
      backslashOnly = path[2] == '?';
      if (StartsWithNoCase(path, 4, "UNC") && (path.size() == 7 || IsSeparator(path[7], backslashOnly))) {
        return PastName(path, PastName(path, 8, backslashOnly), backslashOnly);
      }
      return PastName(path, 4, backslashOnly);
    }
    // \\server\share
    return PastName(path, PastName(path, 2, false), false);
  }
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
}

}  // namespace

std::vector<std::string> WindowsFoldersToMake(const std::string& folder) {
  std::vector<std::string> folders;
  bool backslashOnly = false;
  std::size_t at = RootLength(folder, backslashOnly);
  while (at < folder.size()) {
    std::size_t end = at;
    while (end < folder.size() && !IsSeparator(folder[end], backslashOnly)) ++end;
    if (end > at) folders.push_back(folder.substr(0, end));
    at = end + 1;
  }
  return folders;
}

}  // namespace platform
