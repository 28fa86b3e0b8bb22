// A window's icon from PNG renderings of one picture, one per size the desktop asks for.
#include "dialogs/qt/icon_sizes.h"

#include <QImageReader>
#include <QPixmap>

namespace dialogs {

QImage ReadPng(const QString& path) {
  QImageReader reader(path, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QIcon IconFromSizes(const QString& pathPattern) {
  QIcon icon;
  for (int size : IconSizes) {
    const QString path = pathPattern.arg(size);
    const QImage image = ReadPng(path);
    if (image.size() == QSize(size, size)) {
      icon.addPixmap(QPixmap::fromImage(image));
    } else if (!image.isNull()) {
      // Not the size it is filed under: the icon takes it as QIcon does a file of another size.
      icon.addFile(path, QSize(size, size));
    }
  }
  return icon;
}

}  // namespace dialogs
