// Opening a file and telling what a path names, by the layers' UTF-8 paths: on Windows through the
// wide calls, since the narrow ones read a path in the ANSI code page.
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
