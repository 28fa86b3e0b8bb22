// Pictures by resource number from the program's Qt resources.
#include "dialogs/qt/qt_resources.h"

#include "dialogs/qt/icon_sizes.h"

namespace dialogs {
namespace {

const SharedResourceIcon* shared = nullptr;

QIcon ReadResourceIcon(int resource) {
  return IconFromSizes(QStringLiteral(":/dialog_resources/%1_").arg(resource) + QStringLiteral("%1.png"));
}

}  // namespace

QPixmap ResourceImage(int resource) {
  return QPixmap::fromImage(ReadPng(QStringLiteral(":/dialog_resources/%1.png").arg(resource)));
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
