// Pictures decoded at build time, and read back at start-up.
#include "dialogs/qt/decoded_image.h"

#include <QFile>
#include <cstdint>
#include <cstring>

namespace dialogs {
namespace {

// Turns a QImage into a flat byte array and back, so that loading is a check of the header
// followed by a copy of pixel rows. Encoding and decoding share the header layout through the two
// 32-bit helpers, so a change to the order of fields must be made on both sides. Every failure on
// the way back, from an unopened file to a mismatched length, ends in a null image.
constexpr char Mark[] = "KVIMAGE1";
constexpr qsizetype MarkSize = 8;
constexpr qsizetype HeaderSize = MarkSize + qsizetype{4} * 4;

void Put32(QByteArray& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

// The caller makes sure that four bytes exist at the offset. The cast to unsigned char keeps bytes
// of 0x80 and above from being sign-extended over the rest.
std::uint32_t Get32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

QByteArray EncodeDecodedImage(const QImage& decoded) {
  if (decoded.isNull()) return {};
  // The form holds no colour table: a palette image goes in as the 32-bit image a pixmap makes of it.
  const QImage image = decoded.colorCount() == 0
                           ? decoded
                           : decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                               : QImage::Format_RGB32);
  QByteArray bytes(Mark, MarkSize);
  // Includes the padding Qt adds to align rows to four bytes: a 3-pixel RGB888 row is stored as 12
  // bytes, not 9.
  const auto line = static_cast<std::uint32_t>(image.bytesPerLine());
  Put32(bytes, static_cast<std::uint32_t>(image.width()));
  Put32(bytes, static_cast<std::uint32_t>(image.height()));
  Put32(bytes, static_cast<std::uint32_t>(image.format()));
  Put32(bytes, line);
  for (int y = 0; y < image.height(); ++y) bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), line);
  return bytes;
}

QImage DecodeDecodedImage(const QByteArray& bytes) {
  if (bytes.size() < HeaderSize || std::memcmp(bytes.constData(), Mark, MarkSize) != 0) return {};
  const std::uint32_t width = Get32(bytes, MarkSize), height = Get32(bytes, MarkSize + 4);
  const std::uint32_t format = Get32(bytes, MarkSize + 8), line = Get32(bytes, MarkSize + 12);
  if (width == 0 || height == 0 || width > 0x4000 || height > 0x4000 || format == QImage::Format_Invalid ||
      format >= QImage::NImageFormats)
    return {};
  // Multiplied in 64 bits so that a huge line value cannot wrap to a matching length. A 2 by 2
  // RGB32 image needs 8 * 2 = 16 bytes after the header.
  if (static_cast<std::uint64_t>(line) * height != static_cast<std::uint64_t>(bytes.size() - HeaderSize)) return {};
  QImage image(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
  // The copy below writes line bytes into each row, so Qt's own row length must be the same.
  if (image.isNull() || static_cast<std::uint32_t>(image.bytesPerLine()) != line) return {};
  const char* pixels = bytes.constData() + HeaderSize;
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(image.scanLine(static_cast<int>(y)), pixels + std::size_t{y} * line, line);
  return image;
}

QImage ReadDecodedImage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return DecodeDecodedImage(file.readAll());
}

}  // namespace dialogs
