// Journal appends on POSIX: an open file description lock (F_OFD_SETLK, which also keeps the threads
// of one program apart and works on NFS) on one byte far past any data, one write(), fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/file_paths.h"
#include "platform/shared_journal.h"

namespace platform {
namespace {

// The byte that every appender locks: far past any data, so that a system whose locks are mandatory
// (a Windows share) still lets readers read. The Win32 form locks the same byte.
constexpr off_t LockOffset = off_t{1} << 62;

// Where the kernel has no open file description locks, process locks (F_SETLK) keep programs apart
// and this mutex the threads of this one.
std::mutex appending;

std::string Reason() { return std::strerror(errno); }

bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = LockOffset;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return synced;
}

}  // namespace

bool AppendJournalLine(const std::string& path, std::string_view line, std::string& problem, int lockWaitMs) {
  problem.clear();
  if (line.find('\n') != std::string_view::npos) {
    problem = "cannot append to " + path + ": the line holds a line feed";
    return false;
  }
  const std::lock_guard<std::mutex> oneAtATime(appending);
  const std::size_t separator = LastPathSeparator(path);
  const std::string folder = separator == std::string::npos ? "." : separator == 0 ? "/" : path.substr(0, separator);
  constexpr int Flags = O_RDWR | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  bool created = false;
  int fd = ::open(path.c_str(), Flags);
  if (fd < 0 && errno == ENOENT) {
    if (!MakeFolders(folder)) {
      problem = "cannot create the folder " + folder + " (" + Reason() + ")";
      return false;
    }
    fd = ::open(path.c_str(), Flags | O_CREAT, 0666);
    created = fd >= 0;
  }
  if (fd < 0) {
    problem = "cannot open " + path + " (" + Reason() + ")";
    return false;
  }
  const auto fail = [&](const std::string& what) {
    problem = what;
    ::close(fd);
    return false;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot check " + path + " (" + Reason() + ")");
  if (!S_ISREG(info.st_mode)) return fail("cannot append to " + path + ": it is not a regular file");

  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
  while (!TryLock(fd, F_WRLCK)) {
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
      return fail("cannot lock " + path + " (" + Reason() + ")");
    if (std::chrono::steady_clock::now() >= giveUp)
      return fail("cannot lock " + path + ": another program has held it for " + std::to_string(lockWaitMs / 1000) +
                  " s; check the stations that share it");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The size under the lock: no one else appends until it is given back.
  if (::fstat(fd, &info) != 0) return fail("cannot check " + path + " (" + Reason() + ")");
  const off_t before = info.st_size;
  std::string bytes;
  bytes.reserve(line.size() + 2);
  if (before > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, before - 1) != 1) return fail("cannot read " + path + " (" + Reason() + ")");
    if (last != '\n') bytes += '\n';
  }
  bytes.append(line);
  bytes += '\n';

  ssize_t written = -1;
  do {
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  int reason = errno;
  bool done = written == static_cast<ssize_t>(bytes.size());
  if (written >= 0 && !done) reason = ENOSPC;  // a short write: the disk took only part of it
  if (done && ::fsync(fd) != 0) {
    reason = errno;
    done = false;
  }
  if (!done) {
    // Nothing of a failed record stays: the next one would start after half a line.
    if (::ftruncate(fd, before) == 0) ::fsync(fd);
    errno = reason;
    return fail("cannot write " + path + " (" + Reason() + ")");
  }
  if (created && !SyncFolder(folder)) return fail("cannot flush the folder " + folder + " (" + Reason() + ")");
  ::close(fd);  // gives the lock back
  return true;
}

}  // namespace platform
