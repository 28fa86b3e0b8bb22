// kv5300_decode_image IN.png OUT: the build's tool that writes the PNG IN as the image Qt decodes from
// it, in the form of dialogs/qt/decoded_image.h, for a program's Qt resources.
#include <QFile>
#include <QImageReader>
#include <cstdio>

#include "dialogs/qt/decoded_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv5300_decode_image IN.png OUT\n");
    return 2;
  }
  const QString in = QString::fromLocal8Bit(argv[1]), out = QString::fromLocal8Bit(argv[2]);
  // Read as the program read its PNGs at start-up before: as PNG, its format not guessed.
  QImageReader reader(in, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "kv5300_decode_image: cannot read %s as PNG: %s\n", argv[1],
                 reader.errorString().toLocal8Bit().constData());
    return 1;
  }
  QFile file(out);
  const QByteArray bytes = dialogs::EncodeDecodedImage(image);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    std::fprintf(stderr, "kv5300_decode_image: cannot write %s: %s\n", argv[2],
                 file.errorString().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
