// The command-line arguments on Windows: GetCommandLineW split by CommandLineToArgvW (the C runtime's
// rules), each argument converted to UTF-8. argv is not used: it is in the ANSI code page.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "platform/command_arguments.h"
#include "platform/win32/utf16_text.h"

namespace platform {

bool CommandArguments(int, char**, std::vector<std::string>& arguments) {
  arguments.clear();
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return false;
  bool valid = true;
  for (int i = 0; i < count && valid; ++i) {
    std::string text;
    valid = Utf8FromWide(wide[i], text, InvalidText::Refuse);
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  if (!valid) arguments.clear();
  return valid;
}

}  // namespace platform
