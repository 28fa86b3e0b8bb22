// The application object of kv5300_config_app.
#include "configurator/window/config_app.h"

#include <QApplication>

#include "configurator/window/app_version.h"
#include "configurator/window/config_dialog.h"
#include "configurator/window/config_icon.h"
#include "dialogs/message_box.h"
#include "dialogs/qt/qt_message_boxes.h"

ConfigApp theApp;

int ConfigApp::Run(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(ConfigVersion::ProgramName);
  QApplication::setApplicationVersion(ConfigVersion::ProgramVersion);
  QApplication::setOrganizationName(ConfigVersion::CompanyName);
  QApplication::setApplicationDisplayName(ConfigVersion::ProgramName);
  // Ties the window to its desktop entry (kv5300_config_app.desktop) for the shell's icon and name.
  QApplication::setDesktopFileName(ConfigVersion::ProgramName);
  QApplication::setWindowIcon(ConfigResources::ProgramIcon());
  dialogs::SetApplicationTitle(ConfigVersion::ProgramName);
  InitInstance();
  return 0;
}

bool ConfigApp::InitInstance() {
  ConfigDialog dialog;
  dialogs::QtMessageBoxes boxes(&dialog);
  dialogs::InstallMessageBoxes(&boxes);
  dialog.DoModal();
  dialogs::InstallMessageBoxes(nullptr);
  return false;
}
