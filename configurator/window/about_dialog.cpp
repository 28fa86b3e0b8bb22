// The About box on its template.
#include "configurator/window/about_dialog.h"

#include "configurator/window/config_icon.h"
#include "configurator/window/config_templates.h"

AboutDialog::AboutDialog(QWidget* parent)
    : dialogs::QtDialog(ConfigResources::AboutDialogTemplate(), ConfigResources::TemplateImage, parent) {
  setWindowIcon(ConfigResources::ProgramIcon());
}
