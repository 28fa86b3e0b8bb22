// Test helper, preloaded into a program under test (LD_PRELOAD): the first open of the file named by
// KV5300_TEST_HELD_OPEN, by any process that has this library, waits until the test releases it, so
// the test knows where that process is and may act meanwhile.
//
// The process claims the hold by creating "<path>.waiting" (which also tells the test it waits),
// then reads the FIFO "<path>.release" to its end: the test opens it for writing and closes it.
// The claim is made once for all processes, so children that inherit this library open the file
// at once.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

void HoldIfNamed(const char* path) {
  const char* held = std::getenv("KV5300_TEST_HELD_OPEN");
  if (!held || !path || std::strcmp(path, held) != 0) return;
  static const OpenFunction realOpen = Next<OpenFunction>("open");
  char waiting[4096], release[4096];
  if (std::snprintf(waiting, sizeof waiting, "%s.waiting", held) >= static_cast<int>(sizeof waiting) ||
      std::snprintf(release, sizeof release, "%s.release", held) >= static_cast<int>(sizeof release)) {
    return;
  }
  const int claim = realOpen(waiting, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (claim < 0) return;  // another process has held it already
  ::close(claim);
  ::mkfifo(release, 0600);
  int gate;
  while ((gate = realOpen(release, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (gate >= 0) {
    char byte;
    for (ssize_t n; (n = ::read(gate, &byte, 1)) != 0;) {
      if (n < 0 && errno != EINTR) break;
    }
    ::close(gate);
  }
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  HoldIfNamed(path);
  static const OpenFunction next = Next<OpenFunction>("open");
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  HoldIfNamed(path);
  static const OpenFunction next = Next<OpenFunction>("open64");
  return next(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  HoldIfNamed(path);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return next(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  HoldIfNamed(path);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  return next(dir, path, flags, mode);
}

std::FILE* fopen(const char* path, const char* mode) {
  HoldIfNamed(path);
  static const auto next = Next<std::FILE* (*)(const char*, const char*)>("fopen");
  return next(path, mode);
}

std::FILE* fopen64(const char* path, const char* mode) {
  HoldIfNamed(path);
  static const auto next = Next<std::FILE* (*)(const char*, const char*)>("fopen64");
  return next(path, mode);
}

}  // extern "C"
