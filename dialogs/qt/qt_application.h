// The Qt set-up of a program with windows: the QApplication, told the program's name, version,
// organisation and icon, for as long as the object lives.
#pragma once

#include <QApplication>
#include <optional>

#include "dialogs/application_info.h"
#include "dialogs/qt/qt_resources.h"

namespace dialogs {

class QtApplication {
 public:
  QtApplication(int& argc, char** argv, const ApplicationInfo& info);

 private:
  QApplication application_;
  // The program's icon, read once for the application and the windows that show it.
  std::optional<SharedResourceIcon> icon_;
};

}  // namespace dialogs
