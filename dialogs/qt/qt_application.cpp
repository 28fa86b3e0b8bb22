// The program's QApplication and what it tells the desktop.
#include "dialogs/qt/qt_application.h"

#include "dialogs/message_box.h"

namespace dialogs {

QtApplication::QtApplication(int& argc, char** argv, const ApplicationInfo& info) : application_(argc, argv) {
  const QString name = QString::fromStdString(info.name);
  QApplication::setApplicationName(name);
  QApplication::setApplicationVersion(QString::fromStdString(info.version));
  if (!info.organization.empty()) QApplication::setOrganizationName(QString::fromStdString(info.organization));
  // No display name: on X11 Qt would append it to every box caption ("Caption — program").
  for (const auto& [key, value] : info.properties) application_.setProperty(key.c_str(), QString::fromStdString(value));
  // Ties the window to its desktop entry (<name>.desktop) for the shell's icon and name.
  QApplication::setDesktopFileName(name);
  if (info.iconResource != 0) {
    icon_.emplace(info.iconResource);
    QApplication::setWindowIcon(icon_->Icon());
  }
  SetApplicationTitle(info.name);
}

}  // namespace dialogs
