// The application object of kv5300_isp.
#include "flash_tool/window/isp_app.h"

#include <QApplication>

#include "dialogs/message_box.h"
#include "dialogs/qt/qt_message_boxes.h"
#include "flash_tool/window/isp_dialog.h"
#include "flash_tool/window/isp_resources.h"
#include "flash_tool/window/isp_version.h"

IspApp theApp;

int IspApp::Run(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(IspVersion::ProgramName);
  QApplication::setApplicationVersion(IspVersion::ProgramVersion);
  // No display name: Qt would add it to the caption, which must read as the template has it.
  // The rest of the version information, for whoever asks the application for it.
  application.setProperty("FileDescription", IspVersion::FileDescription);
  application.setProperty("ProductName", IspVersion::ProductName);
  application.setProperty("Comments", IspVersion::Comments);
  application.setProperty("PrivateBuild", IspVersion::PrivateBuild);
  application.setProperty("SpecialBuild", IspVersion::SpecialBuild);
  QApplication::setWindowIcon(IspResources::ProgramIcon());
  dialogs::SetApplicationTitle(IspVersion::ProgramName);
  InitInstance();
  // The dialog's result is not looked at.
  return 0;
}

bool IspApp::InitInstance() {
  IspDialog dialog;
  dialogs::QtMessageBoxes boxes(&dialog);
  dialogs::InstallMessageBoxes(&boxes);
  dialog.DoModal();
  dialogs::InstallMessageBoxes(nullptr);
  return false;
}
