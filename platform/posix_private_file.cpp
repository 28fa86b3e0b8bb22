// Private settings files on POSIX: the permission checks that ssh makes of a private key, and files
// written 0600 in folders of mode 0700.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_replacement.h"
#include "platform/private_file.h"

namespace platform {
namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

// Creates the folder and any missing parents with mode 0700.
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Why the file must not be trusted; empty when it may be.
std::string UnsafeReason(int fd, const std::string& path) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return std::string("cannot be checked (") + std::strerror(errno) + ")";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.st_mode & 07777));
  if (file.st_uid != geteuid()) return "belongs to another user; store the codes again with: kv5300 config codes";
  if (file.st_mode & 077)
    return std::string("can be read or changed by others (mode ") + mode + "); make it private with: chmod 600 " + path;
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat parent {};
  if (stat(folder.c_str(), &parent) == 0 && (parent.st_mode & 022)) {
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(parent.st_mode & 07777));
    return "is in a folder that others can write (" + folder + ", mode " + mode + "); close it with: chmod 700 " +
           folder + ", then chmod 600 " + path;
  }
  return {};
}

}  // namespace

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  if (xdg && xdg[0] == '/') return xdg;
  return HomeFolder() + "/.config";
}

PrivateFileRead ReadPrivateFile(const std::string& path, std::string& contents, std::string& reason) {
  contents.clear();
  reason.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? PrivateFileRead::Missing : PrivateFileRead::Unreadable;
  reason = UnsafeReason(fd, path);
  if (!reason.empty()) {
    ::close(fd);
    return PrivateFileRead::Unsafe;
  }
  char chunk[512];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    contents.append(chunk, static_cast<std::size_t>(n));
  }
  std::memset(chunk, 0, sizeof chunk);
  ::close(fd);
  return PrivateFileRead::Read;
}

bool WritePrivateFile(const std::string& path, const std::string& contents, std::string& problem) {
  problem.clear();
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!MakeFolders(folder)) {
    problem = "cannot create the folder " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  // A folder that others can list or write would expose the file or let it be replaced.
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) == 0 && folderInfo.st_uid == geteuid() && (folderInfo.st_mode & 077) &&
      chmod(folder.c_str(), 0700) != 0) {
    problem = "cannot make the folder " + folder + " private (" + std::strerror(errno) + ")";
    return false;
  }
  FileReplacement file;
  if (file.Begin(path, FileReplacement::Access::PrivateToUser) != FileReplacement::BeginResult::Ready) {
    problem = "cannot write " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  // Unbuffered: no copy of the contents stays behind in the stream's buffer.
  std::setvbuf(file.Stream(), nullptr, _IONBF, 0);
  std::fwrite(contents.data(), 1, contents.size(), file.Stream());
  if (file.Commit() != FileReplacement::CommitResult::Replaced) {
    problem = "cannot write " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace platform
