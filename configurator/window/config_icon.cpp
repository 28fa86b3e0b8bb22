// Icon 128 as PNG sizes drawn from icons/kv5300_config_app.svg.
#include "configurator/window/config_icon.h"

#include "configurator/window/config_templates.h"
#include "dialogs/qt/icon_sizes.h"

namespace ConfigResources {

// Supplies the program's pictures from Qt resources: the %1 in the path stands for the size, while
// TemplateImage gives the 32-pixel picture for IconId alone.
QIcon ProgramIcon() { return dialogs::IconFromSizes(QStringLiteral(":/kv5300_config_app/kv5300_config_app_%1.png")); }

QPixmap TemplateImage(int resource) {
  if (resource != IconId) return {};
  return QPixmap(QStringLiteral(":/kv5300_config_app/kv5300_config_app_32.png"));
}

}  // namespace ConfigResources
