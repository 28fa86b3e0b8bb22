// Opening a file and telling what a path names, in one place for both systems: fopen and stat on POSIX;
// on Windows the W calls, the path taken as UTF-8 (a path that is not valid UTF-8 fails with EILSEQ).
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
