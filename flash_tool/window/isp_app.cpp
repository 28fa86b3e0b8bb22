// The application object of kv5300_isp.
#include "flash_tool/window/isp_app.h"

#include "dialogs/message_box.h"
#include "dialogs/toolkit_dialog.h"
#include "flash_tool/window/isp_dialog.h"
#include "flash_tool/window/isp_template.h"
#include "flash_tool/window/isp_version.h"

IspApp theApp;

int IspApp::Run(int argc, char** argv) {
  dialogs::ApplicationInfo info;
  info.name = IspVersion::ProgramName;
  info.version = IspVersion::ProgramVersion;
  info.iconResource = IspIconResource;
  // The rest of the version information, for whoever asks the application for it.
  info.properties = {{"FileDescription", IspVersion::FileDescription},
                     {"ProductName", IspVersion::ProductName},
                     {"Comments", IspVersion::Comments},
                     {"PrivateBuild", IspVersion::PrivateBuild},
                     {"SpecialBuild", IspVersion::SpecialBuild}};
  dialogs::ToolkitApplication application(argc, argv, info);
  InitInstance();
  // The dialog's result is not looked at.
  return 0;
}

bool IspApp::InitInstance() {
  IspDialog dialog;
  dialogs::ToolkitMessageBoxes boxes(&dialog);
  dialogs::InstallMessageBoxes(&boxes);
  dialog.DoModal();
  dialogs::InstallMessageBoxes(nullptr);
  return false;
}
