// The Qt set-up of a program with windows: the QApplication, told the program's name, version,
// organisation and icon, for as long as the object lives.
#pragma once

#include <QApplication>

#include "dialogs/application_info.h"

namespace dialogs {

class QtApplication {
 public:
  QtApplication(int& argc, char** argv, const ApplicationInfo& info);

 private:
  QApplication application_;
};

}  // namespace dialogs
