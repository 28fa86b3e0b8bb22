// File replacement on Windows: a new file created beside the old one, written in binary mode (a line
// keeps the line end it is given), flushed to the disk, moved over it (MoveFileExW, replacing). Windows keeps no mode
// bits: the new file takes its folder's permissions, which also keep a file in the user's profile private to the user.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "platform/file_replacement.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {
namespace {

std::atomic<unsigned> temporaryCounter{0};

std::size_t NameStart(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

// A path that Begin has found to be valid UTF-8 (the temporary one is made from it and ASCII).
std::wstring WideOf(const std::string& path) {
  std::wstring wide;
  WideFromUtf8(path, wide, InvalidText::Refuse);
  return wide;
}

}  // namespace

FileReplacement::BeginResult FileReplacement::Begin(const std::string& path, Access) {
  Abandon();
  std::wstring checked;
  if (!WideFromUtf8(path, checked, InvalidText::Refuse)) return BeginResult::CannotCreate;
  HANDLE file = INVALID_HANDLE_VALUE;
  const std::size_t nameStart = NameStart(path);
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporaryPath_ = path.substr(0, nameStart) + "." + path.substr(nameStart) + "." +
                     std::to_string(GetCurrentProcessId()) + "." + std::to_string(temporaryCounter.fetch_add(1)) +
                     ".tmp";
    file = CreateFileW(WideOf(temporaryPath_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    temporaryPath_.clear();
    return BeginResult::CannotCreate;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!stream_) {
    if (fd < 0) {
      CloseHandle(file);
    } else {
      _close(fd);
    }
    DeleteFileW(WideOf(temporaryPath_).c_str());
    temporaryPath_.clear();
    errno = ENOMEM;
    return BeginResult::CannotCreate;
  }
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
  if (failure == 0 && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_))))) {
    failure = ErrnoFromWin32(GetLastError());
  }
  if (std::fclose(stream_) != 0 && failure == 0) failure = errno;
  stream_ = nullptr;
  CommitResult result = CommitResult::Replaced;
  if (failure != 0) {
    result = CommitResult::CannotWrite;
  } else if (!MoveFileExW(WideOf(temporaryPath_).c_str(), WideOf(path_).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = ErrnoFromWin32(GetLastError());
    result = CommitResult::CannotReplace;
  }
  if (result != CommitResult::Replaced) DeleteFileW(WideOf(temporaryPath_).c_str());
  temporaryPath_.clear();
  errno = failure;
  return result;
}

void FileReplacement::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporaryPath_.empty()) DeleteFileW(WideOf(temporaryPath_).c_str());
  temporaryPath_.clear();
}

}  // namespace platform
