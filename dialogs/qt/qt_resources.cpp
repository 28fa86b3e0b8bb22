// Pictures by resource number from the program's Qt resources.
#include "dialogs/qt/qt_resources.h"

#include "dialogs/qt/decoded_image.h"
#include "dialogs/qt/icon_sizes.h"

namespace dialogs {
namespace {

const SharedResourceIcon* shared = nullptr;

QIcon ReadResourceIcon(int resource) {
  QIcon icon;
  for (int size : IconSizes) {
    const QImage image = ReadDecodedImage(QStringLiteral(":/dialog_resources/%1_%2.image").arg(resource).arg(size));
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

QPixmap ResourceImage(int resource) {
  return QPixmap::fromImage(ReadDecodedImage(QStringLiteral(":/dialog_resources/%1.image").arg(resource)));
}

QIcon ResourceIcon(int resource) {
  if (shared != nullptr && resource == shared->Resource()) return shared->Icon();
  return ReadResourceIcon(resource);
}

SharedResourceIcon::SharedResourceIcon(int resource) : resource_(resource), icon_(ReadResourceIcon(resource)) {
  shared = this;
}

SharedResourceIcon::~SharedResourceIcon() {
  if (shared == this) shared = nullptr;
}

}  // namespace dialogs
