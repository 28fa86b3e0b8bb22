// The About box on its template.
#include "configurator/window/about_dialog.h"

#include "configurator/window/config_templates.h"

AboutDialog::AboutDialog() : dialogs::ToolkitDialog(ConfigResources::AboutDialogTemplate()) {
  SetIcon(ConfigResources::IconId);
}
