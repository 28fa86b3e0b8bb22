// Opening files and their kinds on Windows: _wfopen and GetFileAttributesExW.
#include <windows.h>

#include <string>

#include "platform/file_access.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  std::wstring widePath, wideMode;
  if (!WideFromUtf8(path, widePath, InvalidText::Refuse) || !WideFromUtf8(mode, wideMode, InvalidText::Refuse))
    return nullptr;
  return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool KindOfFile(const std::string& path, FileKind& kind) {
  std::wstring widePath;
  if (!WideFromUtf8(path, widePath, InvalidText::Refuse)) return false;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &attributes)) {
    return FailWithLastError();
  }
  kind = (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
         : (attributes.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? FileKind::Device
                                                                  : FileKind::Regular;
  return true;
}

}  // namespace platform
