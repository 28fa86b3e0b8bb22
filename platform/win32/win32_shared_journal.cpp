// Journal appends on Windows: LockFileEx on one byte far past any data (Windows locks are mandatory, so
// a lock on the data would stop the readers), one WriteFile at the end, FlushFileBuffers.
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/shared_journal.h"
#include "platform/win32/folder_making.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {
namespace {

// The byte that every appender locks, 2^62; the POSIX form locks the same one.
constexpr DWORD LockOffsetHigh = 0x40000000;

std::string Reason() { return std::strerror(errno); }

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

bool AppendJournalLine(const std::string& path, std::string_view line, std::string& problem, int lockWaitMs) {
  problem.clear();
  if (line.find('\n') != std::string_view::npos) {
    problem = "cannot append to " + path + ": the line holds a line feed";
    return false;
  }
  std::wstring name;
  if (!WideFromUtf8(path, name, InvalidText::Refuse)) {
    problem = "cannot open " + path + " (" + Reason() + ")";
    return false;
  }
  const auto open = [&] {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE file = open();
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator);
    if (!MakeFolders(folder)) {
      problem = "cannot create the folder " + folder + " (" + Reason() + ")";
      return false;
    }
    file = open();
  }
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    problem = "cannot open " + path + " (" + Reason() + ")";
    return false;
  }
  bool locked = false;
  const auto fail = [&](const std::string& what) {
    problem = what;
    if (locked) {
      OVERLAPPED lock = At(std::uint64_t{LockOffsetHigh} << 32);
      UnlockFileEx(file, 0, 1, 0, &lock);
    }
    CloseHandle(file);
    return false;
  };
  if (GetFileType(file) != FILE_TYPE_DISK) return fail("cannot append to " + path + ": it is not a regular file");

  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
  for (;;) {
    OVERLAPPED lock = At(std::uint64_t{LockOffsetHigh} << 32);
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lock)) break;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      FailWithLastError();
      return fail("cannot lock " + path + " (" + Reason() + ")");
    }
    if (std::chrono::steady_clock::now() >= giveUp)
      return fail("cannot lock " + path + ": another program has held it for " + std::to_string(lockWaitMs / 1000) +
                  " s; check the stations that share it");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  locked = true;

  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    FailWithLastError();
    return fail("cannot check " + path + " (" + Reason() + ")");
  }
  const std::uint64_t before = static_cast<std::uint64_t>(size.QuadPart);
  std::string bytes;
  bytes.reserve(line.size() + 2);
  if (before > 0) {
    char last = '\n';
    DWORD got = 0;
    OVERLAPPED at = At(before - 1);
    if (!ReadFile(file, &last, 1, &got, &at) || got != 1) {
      FailWithLastError();
      return fail("cannot read " + path + " (" + Reason() + ")");
    }
    if (last != '\n') bytes += '\n';
  }
  bytes.append(line);
  bytes += '\n';

  DWORD written = 0;
  OVERLAPPED at = At(before);
  bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) != 0;
  if (!done) FailWithLastError();
  if (done && written != bytes.size()) {
    errno = ENOSPC;
    done = false;
  }
  if (done && !FlushFileBuffers(file)) done = FailWithLastError();
  if (!done) {
    // Nothing of a failed record stays: the next one would start after half a line.
    const int reason = errno;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(before);
    if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file)) FlushFileBuffers(file);
    errno = reason;
    return fail("cannot write " + path + " (" + Reason() + ")");
  }
  OVERLAPPED lock = At(std::uint64_t{LockOffsetHigh} << 32);
  UnlockFileEx(file, 0, 1, 0, &lock);
  CloseHandle(file);
  return true;
}

}  // namespace platform
