// Opening files and their kinds on Windows: _wfopen and GetFileAttributesExW.
#include <windows.h>

#include <string>

#include "platform/file_access.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {

// Both functions widen the path for the wide-character calls. OpenFile hands on the null that
// _wfopen returns on failure, while KindOfFile looks up attributes by name and, on failure, sets
// errno and leaves kind untouched.
std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(WideFromAnsi(path).c_str(), WideFromAnsi(mode).c_str());
}

bool KindOfFile(const std::string& path, FileKind& kind) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExW(WideFromAnsi(path).c_str(), GetFileExInfoStandard, &attributes)) {
    return FailWithLastError();
  }
  // The directory bit is tested first, so it wins if both are set.
  kind = (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
         : (attributes.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? FileKind::Device
                                                                  : FileKind::Regular;
  return true;
}

}  // namespace platform
