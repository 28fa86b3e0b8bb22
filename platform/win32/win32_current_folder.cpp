// The working folder on Windows: GetCurrentDirectoryW, in UTF-8.
#include <windows.h>

#include "platform/current_folder.h"
#include "platform/win32/utf16_text.h"

namespace platform {

std::string CurrentFolder() {
  std::wstring folder(32768, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return {};
  folder.resize(length);
  std::string text;
  Utf8FromWide(folder, text, InvalidText::Refuse);
  return text;
}

}  // namespace platform
