// Registering what the dialogs use before the first one opens.
#include "dialogs/win32/win32_application.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "dialogs/message_box.h"

namespace dialogs {
namespace {
int programIcon = 0;
}

Win32Application::Win32Application(int&, char**, const ApplicationInfo& info) {
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  SetApplicationTitle(info.name);
  programIcon = info.iconResource;
}

int Win32Application::IconResource() { return programIcon; }

}  // namespace dialogs
