// Opening files and their kinds on POSIX: fopen and stat.
#include <sys/stat.h>

#include "platform/file_access.h"

namespace platform {

// Thin wrappers over fopen and stat that leave errno as the failing call set it. KindOfFile
// follows links, so a link to a folder is a Folder and a dangling link fails; character and block
// devices both count as Device.
std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool KindOfFile(const std::string& path, FileKind& kind) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  kind = S_ISREG(info.st_mode)                            ? FileKind::Regular
         : S_ISDIR(info.st_mode)                          ? FileKind::Folder
         : S_ISFIFO(info.st_mode)                         ? FileKind::Fifo
         : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? FileKind::Device
         : S_ISSOCK(info.st_mode)                         ? FileKind::Socket
                                                          : FileKind::Other;
  return true;
}

}  // namespace platform
