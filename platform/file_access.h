// Opening a file and telling what a path names, in one place for both systems: fopen and stat on POSIX;
// on Windows the W calls, the path taken as UTF-8 (a path that is not valid UTF-8 fails with EILSEQ).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

// std::fopen's modes and result; errno says why on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);

enum class FileKind { Regular, Folder, Fifo, Device, Socket, Other };

// What the path names, links followed; false with errno set when it cannot be seen.
bool KindOfFile(const std::string& path, FileKind& kind);

// The check before a file is opened for reading: only a regular file is, since opening a FIFO waits
// for a writer and a device may never end. Empty when `path` names a regular file; else what stands
// in its way, for a message: "cannot open PATH: reason" when it cannot be seen, or "PATH is a FIFO,
// not " followed by `wanted` ("a HEX file") for a folder, FIFO, device, socket or other special file.
inline std::string NotARegularFile(const std::string& path, const char* wanted) {
  FileKind kind = FileKind::Other;
  if (!KindOfFile(path, kind)) return "cannot open " + path + ": " + std::strerror(errno);
  const char* named = nullptr;
  switch (kind) {
    case FileKind::Regular: return {};
    case FileKind::Folder: named = "a folder"; break;
    case FileKind::Fifo: named = "a FIFO"; break;
    case FileKind::Device: named = "a device"; break;
    case FileKind::Socket: named = "a socket"; break;
    case FileKind::Other: named = "a special file"; break;
  }
  return path + " is " + named + ", not " + wanted;
}

}  // namespace platform
