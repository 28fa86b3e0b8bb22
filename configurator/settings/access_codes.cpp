// Reading and writing the access-code settings file.
#include "configurator/settings/access_codes.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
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
  errno = 0;
  std::ifstream file(path);
  if (!file) {
    if (errno == ENOENT || access(path.c_str(), F_OK) != 0) {
      problem = key + " is missing: there is no settings file " + path + Hint;
      return LoadResult::Missing;
    }
    problem = key + " cannot be read from " + path + " (" + std::strerror(errno ? errno : EACCES) + ")" + Hint;
    return LoadResult::FileUnreadable;
  }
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
  const std::string config = ConfigFolder();
  const std::string folder = config + "/kv5300";
  const std::string path = folder + "/" + FileName;
  if (!MakeFolder(config) || !MakeFolder(folder)) {
    problem = "cannot create the folder " + folder + " (" + std::strerror(errno) + ")";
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
