// Reading and writing the access-code settings file.
#include "configurator/settings/access_codes.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace AccessCodes {
namespace {

constexpr char FileName[] = "kv5300_config_app.conf";
constexpr char Hint[] = "; nothing was sent. Store the codes with: kv5300 config codes";

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  if (xdg && xdg[0] == '/') return xdg;
  return HomeFolder() + "/.config";
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Creates the folder and any missing parents with mode 0700.
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Why the settings file must not be trusted; empty when it may be.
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

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string SettingsFilePath() { return ConfigFolder() + "/kv5300/" + FileName; }

bool IsWellFormed(const std::string& code) {
  if (code.size() != 8) return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

void Wipe(std::string& code) {
  volatile char* p = code.data();
  for (std::size_t i = 0; i < code.size(); ++i) p[i] = 0;
  code.clear();
}

LoadResult Load(const std::string& key, std::string& code, std::string& problem) {
  Wipe(code);
  problem.clear();
  const std::string path = SettingsFilePath();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      problem = key + " is missing: there is no settings file " + path + Hint;
      return LoadResult::Missing;
    }
    problem = key + " cannot be read from " + path + " (" + std::strerror(errno) + ")" + Hint;
    return LoadResult::FileUnreadable;
  }
  const std::string unsafe = UnsafeReason(fd, path);
  if (!unsafe.empty()) {
    ::close(fd);
    problem = key + " is not used: " + path + " " + unsafe + "; nothing was sent";
    return LoadResult::Unsafe;
  }
  std::string contents;
  char chunk[512];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    contents.append(chunk, static_cast<std::size_t>(n));
  }
  std::memset(chunk, 0, sizeof chunk);
  ::close(fd);
  std::istringstream file(contents);
  Wipe(contents);
  // INI form: keys of the [General] section or before any section; the last one wins.
  std::string line, section;
  bool found = false;
  while (std::getline(file, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      section = Trim(trimmed.substr(1, trimmed.size() - 2));
      continue;
    }
    if (!section.empty() && section != "General") continue;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos || Trim(trimmed.substr(0, equals)) != key) continue;
    Wipe(code);
    code = Trim(trimmed.substr(equals + 1));
    found = true;
  }
  Wipe(line);
  if (!found) {
    problem = key + " is missing from " + path + Hint;
    return LoadResult::Missing;
  }
  if (!IsWellFormed(code)) {
    Wipe(code);
    problem = key + " in " + path + " is not 8 upper-case letters and digits" + Hint;
    return LoadResult::Malformed;
  }
  return LoadResult::Loaded;
}

bool Store(const std::string& unlockCode, const std::string& lockCode, std::string& problem) {
  problem.clear();
  if (!IsWellFormed(unlockCode) || !IsWellFormed(lockCode)) {
    problem = std::string(IsWellFormed(unlockCode) ? LockKey : UnlockKey) +
              " is not 8 upper-case letters and digits; " + SettingsFilePath() + " was not changed";
    return false;
  }
  const std::string folder = ConfigFolder() + "/kv5300";
  const std::string path = folder + "/" + FileName;
  if (!MakeFolders(folder)) {
    problem = "cannot create the folder " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  // A folder that others can list or write would expose the codes or let them be replaced.
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) == 0 && folderInfo.st_uid == geteuid() && (folderInfo.st_mode & 077) &&
      chmod(folder.c_str(), 0700) != 0) {
    problem = "cannot make the folder " + folder + " private (" + std::strerror(errno) + ")";
    return false;
  }
  // Written beside the file and renamed over it, so a failure never leaves half a file.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());  // mkstemp creates with mode 0600
  if (fd < 0) {
    problem = "cannot write " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  std::string text = std::string("[General]\n") + UnlockKey + "=" + unlockCode + "\n" + LockKey + "=" + lockCode + "\n";
  const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  const int savedErrno = errno;
  Wipe(text);
  if (::close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    problem = "cannot write " + path + " (" + std::strerror(written ? errno : savedErrno) + ")";
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace AccessCodes
