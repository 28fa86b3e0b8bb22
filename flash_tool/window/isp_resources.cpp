// Icon 133 and banner 129 as PNGs drawn from icons/kv5300_isp.svg and icons/banner.svg.
#include "flash_tool/window/isp_resources.h"

#include "flash_tool/window/isp_template.h"

namespace IspResources {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/kv5300_isp/kv5300_isp_%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

QPixmap TemplateImage(int resource) {
  switch (resource) {
    case IspIconResource: return QPixmap(QStringLiteral(":/kv5300_isp/kv5300_isp_32.png"));
    case IspBannerResource: return QPixmap(QStringLiteral(":/kv5300_isp/banner.png"));
    default: return {};
  }
}

}  // namespace IspResources
