#include "platform/win32/folder_making.h"

#include <windows.h>

#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"
#include "platform/windows_folders.h"

namespace platform {
namespace {

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool MakeFolders(const std::string& folder) {
  for (const std::string& each : WindowsFoldersToMake(folder)) {
    std::wstring part;
    if (!WideFromUtf8(each, part, InvalidText::Refuse)) return false;
    if (CreateDirectoryW(part.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    if (IsFolder(part)) continue;
    SetLastError(error);
    return FailWithLastError();
  }
  return true;
}

}  // namespace platform
