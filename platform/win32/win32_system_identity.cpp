// Host name, random bytes and the data folder on Windows.
#include <windows.h>
// After windows.h, whose types they use.
#include <bcrypt.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_identity.h"
#include "platform/win32/utf16_text.h"

namespace platform {

std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = sizeof name / sizeof name[0];
  std::string text;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0 || !Utf8FromWide(name, text))
    return "unknown";
  return text;
}

bool RandomBytes(unsigned char* buffer, std::size_t size) {
  if (size > 0xFFFFFFFFu ||
      BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    errno = EIO;
    return false;
  }
  return true;
}

std::string UserDataFolder() {
  std::string text;
  const wchar_t* localAppData = _wgetenv(L"LOCALAPPDATA");
  if (localAppData && *localAppData && Utf8FromWide(localAppData, text)) return text;
  wchar_t folder[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK &&
      Utf8FromWide(folder, text))
    return text;
  return ".";
}

}  // namespace platform
