// Pictures by resource number from the program's Qt resources.
#include "dialogs/qt/qt_resources.h"

#include "dialogs/qt/icon_sizes.h"

namespace dialogs {

QPixmap ResourceImage(int resource) { return QPixmap(QStringLiteral(":/dialog_resources/%1.png").arg(resource)); }

QIcon ResourceIcon(int resource) {
  return IconFromSizes(QStringLiteral(":/dialog_resources/%1_").arg(resource) + QStringLiteral("%1.png"));
}

}  // namespace dialogs
