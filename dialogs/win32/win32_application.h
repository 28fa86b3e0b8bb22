// The Win32 set-up of a program with windows: the common controls registered, the program's title for
// application boxes, and its icon for the windows that name none, for as long as the object lives.
#pragma once

#include "dialogs/application_info.h"

namespace dialogs {

class Win32Application {
 public:
  // argc and argv are the C runtime's, unused: Windows gives a program its command line itself.
  Win32Application(int& argc, char** argv, const ApplicationInfo& info);
  // The program's icon resource, 0 when it has none.
  static int IconResource();
};

}  // namespace dialogs
