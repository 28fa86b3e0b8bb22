// Opening a file and telling what a path names, in one place for both systems: fopen and stat on POSIX;
// on Windows the W calls, the path taken in the process's ANSI code page as the layers above hold it.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// std::fopen's modes and result; errno says why on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);

enum class FileKind { Regular, Folder, Fifo, Device, Socket, Other };

// What the path names, links followed; false with errno set when it cannot be seen.
bool KindOfFile(const std::string& path, FileKind& kind);

}  // namespace platform
