// Pictures decoded at build time: a program's PNGs go into its Qt resources as the image Qt would
// decode from them, so that start-up copies pixels instead of inflating and converting each PNG (four
// icon sizes and the pictures, before the first window can be mapped).
//
// The form: the 8 bytes "KVIMAGE1", then width, height, QImage::Format and bytes per line as 32-bit
// little-endian numbers, then height lines of bytes per line bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace dialogs {

// The image in the form above (one with a colour table as its 32-bit image); empty for a null image.
QByteArray EncodeDecodedImage(const QImage& image);
// The image the bytes hold; null when they are not that form (wrong mark, sizes that disagree with the
// length, a format Qt does not know).
QImage DecodeDecodedImage(const QByteArray& bytes);
// The file at path (a resource path or a file) read as above; null when it cannot be read.
QImage ReadDecodedImage(const QString& path);

}  // namespace dialogs
