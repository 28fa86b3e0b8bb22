// The application object of kv5300_config_app.
#include "configurator/window/config_app.h"

#include "configurator/window/app_version.h"
#include "configurator/window/config_dialog.h"
#include "configurator/window/config_templates.h"
#include "dialogs/message_box.h"
#include "dialogs/toolkit_dialog.h"

// Runs the program as one modal window. Run creates the toolkit application first, and it outlives
// the dialog that InitInstance builds and shows.
ConfigApp theApp;

int ConfigApp::Run(int argc, char** argv) {
  dialogs::ApplicationInfo info;
  info.name = ConfigVersion::ProgramName;
  info.version = ConfigVersion::ProgramVersion;
  info.organization = ConfigVersion::CompanyName;
  info.iconResource = ConfigResources::IconId;
  dialogs::ToolkitApplication application(argc, argv, info);
  InitInstance();
  return 0;
}

bool ConfigApp::InitInstance() {
  ConfigDialog dialog;
  dialogs::ToolkitMessageBoxes boxes(&dialog);
  dialogs::InstallMessageBoxes(&boxes);
  dialog.DoModal();
  // The installed pointer refers to a local object, so it is cleared before boxes and dialog are
  // destroyed.
  dialogs::InstallMessageBoxes(nullptr);
  return false;
}
