// Icon 128 as PNG sizes drawn from icons/kv5300_config_app.svg.
#include "configurator/window/config_icon.h"

#include "configurator/window/config_templates.h"

namespace ConfigResources {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/kv5300_config_app/kv5300_config_app_%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

QPixmap TemplateImage(int resource) {
  if (resource != IconId) return {};
  return QPixmap(QStringLiteral(":/kv5300_config_app/kv5300_config_app_32.png"));
}

}  // namespace ConfigResources
