// Small regular files on Windows: the attributes first, then CreateFileW (which never waits) and
// GetFileType, so that only a file on a disk is read; bounded ReadFile calls.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/regular_file.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::uint64_t& size) {
  bytes.clear();
  size = 0;
  std::wstring name;
  if (!WideFromUtf8(path, name, InvalidText::Refuse)) return RegularFileRead::Failed;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes)) {
    FailWithLastError();
    return RegularFileRead::Failed;
  }
  if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return RegularFileRead::Folder;
  if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return RegularFileRead::NotRegular;
  const std::uint64_t checkedSize = (std::uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
  if (checkedSize > limit) {
    size = checkedSize;
    return RegularFileRead::TooLarge;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    return RegularFileRead::Failed;
  }
  RegularFileRead result = RegularFileRead::Read;
  BY_HANDLE_FILE_INFORMATION opened{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &opened) ||
      (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result = RegularFileRead::NotRegular;
  } else {
    // One byte more than allowed shows a file that grew since the check.
    bytes.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1 << 20));
      DWORD got = 0;
      if (!ReadFile(file, bytes.data() + filled, chunk, &got, nullptr)) {
        FailWithLastError();
        result = RegularFileRead::Failed;
        break;
      }
      if (got == 0) break;
      filled += got;
    }
    bytes.resize(result == RegularFileRead::Read ? filled : 0);
    if (result == RegularFileRead::Read && filled > limit) {
      bytes.clear();
      result = RegularFileRead::TooLarge;
    }
  }
  const int saved = errno;
  CloseHandle(file);
  errno = saved;
  return result;
}

}  // namespace platform
