// A window's icon from PNG renderings of one picture, one per size the desktop asks for.
#include "dialogs/qt/icon_sizes.h"

namespace dialogs {

QIcon IconFromSizes(const QString& pathPattern) {
  QIcon icon;
  for (int size : IconSizes) icon.addFile(pathPattern.arg(size), QSize(size, size));
  return icon;
}

}  // namespace dialogs
