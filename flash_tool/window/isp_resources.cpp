// Icon 133 and banner 129 as PNGs drawn from icons/kv5300_isp.svg and icons/banner.svg.
#include "flash_tool/window/isp_resources.h"

#include "dialogs/qt/icon_sizes.h"
#include "flash_tool/window/isp_template.h"

namespace IspResources {

QIcon ProgramIcon() { return dialogs::IconFromSizes(QStringLiteral(":/kv5300_isp/kv5300_isp_%1.png")); }

QPixmap TemplateImage(int resource) {
  switch (resource) {
    case IspIconResource: return QPixmap(QStringLiteral(":/kv5300_isp/kv5300_isp_32.png"));
    case IspBannerResource: return QPixmap(QStringLiteral(":/kv5300_isp/banner.png"));
    default: return {};
  }
}

}  // namespace IspResources
