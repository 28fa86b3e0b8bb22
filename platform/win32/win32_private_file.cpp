// Private settings files on Windows, in the user's profile (%APPDATA%), whose folders only the user
// may open. The files are kept as plain text for now; their contents are not yet sealed with DPAPI.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_replacement.h"
#include "platform/private_file.h"
#include "platform/win32/win32_errors.h"

namespace platform {
namespace {

// Creates the folder and any missing parents.
bool MakeFolders(const std::string& path) {
  for (std::size_t separator = path.find_first_of("/\\", 3);; separator = path.find_first_of("/\\", separator + 1)) {
    const std::string part = path.substr(0, separator);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return FailWithLastError();
    }
    if (separator == std::string::npos) return true;
  }
}

}  // namespace

std::string UserConfigFolder() {
  const char* appData = std::getenv("APPDATA");
  return appData && *appData ? appData : ".";
}

PrivateFileRead ReadPrivateFile(const std::string& path, std::string& contents, std::string& reason) {
  contents.clear();
  reason.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return errno == ENOENT ? PrivateFileRead::Missing : PrivateFileRead::Unreadable;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) != 0;) contents.append(chunk, n);
  std::memset(chunk, 0, sizeof chunk);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    errno = EIO;
    return PrivateFileRead::Unreadable;
  }
  return PrivateFileRead::Read;
}

bool WritePrivateFile(const std::string& path, const std::string& contents, std::string& problem) {
  problem.clear();
  const std::size_t separator = path.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator);
  if (!MakeFolders(folder)) {
    problem = "cannot create the folder " + folder + " (" + std::strerror(errno) + ")";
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
