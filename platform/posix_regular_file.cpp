// Small regular files on POSIX: stat, a non-blocking open, fstat again, bounded reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"

namespace platform {
namespace {

// Reads fd to its end, but no more than limit bytes; false on a read error (errno says why).
bool ReadUpTo(int fd, std::size_t limit, std::string& bytes) {
  bytes.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return true;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::uint64_t& size) {
  bytes.clear();
  size = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return RegularFileRead::Failed;
  if (S_ISDIR(info.st_mode)) return RegularFileRead::Folder;
  if (!S_ISREG(info.st_mode)) return RegularFileRead::NotRegular;
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    size = static_cast<std::uint64_t>(info.st_size);
    return RegularFileRead::TooLarge;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return RegularFileRead::Failed;
  RegularFileRead result = RegularFileRead::Read;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = RegularFileRead::NotRegular;
  } else if (!ReadUpTo(fd, limit + 1, bytes)) {
    result = RegularFileRead::Failed;
  } else if (bytes.size() > limit) {
    bytes.clear();
    result = RegularFileRead::TooLarge;
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return result;
}

}  // namespace platform
