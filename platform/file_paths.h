// Path separators of the system: '/' on POSIX; on Windows '\' as well, and '\' where a path is made.
#pragma once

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

}  // namespace platform
