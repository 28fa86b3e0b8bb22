// File replacement on POSIX: a new file created exclusively beside the old one, fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/file_replacement.h"

namespace platform {
namespace {

// Replaces a file by writing a temporary beside it and renaming that over it, so the old contents
// stay until the new ones are complete. Begin creates the temporary and opens stream_, the caller
// writes to that stream, then Commit renames or Abandon deletes. Both leave stream_ null and
// temporaryPath_ empty. The counter gives each attempt in this process another name.
std::atomic<unsigned> temporaryCounter{0};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileReplacement::BeginResult FileReplacement::Begin(const std::string& path, Access access) {
  Abandon();
  const mode_t mode = access == Access::PrivateToUser ? 0600 : 0666;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporaryPath_ = FolderOf(path) + "." + NameOf(path) + "." + std::to_string(getpid()) + "." +
                     std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
    // O_EXCL refuses a name that exists, even as a symbolic link; EEXIST then moves on to the next
    // counter value.
    fd = open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temporaryPath_.clear();
    return BeginResult::CannotCreate;
  }
  const auto fail = [&](BeginResult result) {
    // close and unlink may change errno, which tells the caller why Begin failed.
    const int saved = errno;
    close(fd);
    unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    errno = saved;
    return result;
  };
  struct stat old {};
  // The umask cuts the mode given to open, so the old bits need fchmod; without an old regular
  // file the mode from open stays.
  if (access == Access::KeepOldMode && stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      fchmod(fd, old.st_mode & 07777) != 0) {
    return fail(BeginResult::CannotKeepMode);
  }
  // The umask may have taken bits from 0600 but never adds any: still private.
  if (access == Access::PrivateToUser && fchmod(fd, 0600) != 0) return fail(BeginResult::CannotKeepMode);
  // Once this succeeds the stream owns fd, and fclose closes it.
  stream_ = fdopen(fd, "wb");
  if (!stream_) return fail(BeginResult::CannotCreate);
  path_ = path;
  return BeginResult::Ready;
}

FileReplacement::CommitResult FileReplacement::Commit() {
  if (!stream_) {
    errno = EBADF;
    return CommitResult::CannotWrite;
  }
  int failure = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) failure = errno != 0 ? errno : EIO;
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (failure == 0 && fsync(fileno(stream_)) != 0) failure = errno;
  if (std::fclose(stream_) != 0 && failure == 0) failure = errno;
  stream_ = nullptr;
  CommitResult result = CommitResult::Replaced;
  if (failure != 0) {
    result = CommitResult::CannotWrite;
  } else if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    failure = errno;
    result = CommitResult::CannotReplace;
  }
  if (result != CommitResult::Replaced) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  errno = failure;
  return result;
}

void FileReplacement::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

}  // namespace platform
