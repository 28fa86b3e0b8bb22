// Pictures decoded at build time: what is written reads back as the same image, and bytes that are not
// that form read as no image.
#include "dialogs/qt/decoded_image.h"

#include <gtest/gtest.h>

#include <QColor>
#include <cstdint>

namespace {

using dialogs::DecodeDecodedImage;
using dialogs::EncodeDecodedImage;

// Every pixel different, with alpha where the format has it.
QImage Pattern(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256, 55 + x * 30 % 200));
  return image.convertToFormat(format);
}

TEST(DecodedImage, ReadsBackAsTheSameImageInItsOwnFormat) {
  // RGB888 and Grayscale8 at odd widths pad their lines; ARGB32 and RGB32 as the PNG reader gives them.
  const struct {
    QImage::Format format;
    int width, height;
  } cases[] = {{QImage::Format_ARGB32, 7, 5},
               {QImage::Format_RGB32, 3, 4},
               {QImage::Format_RGB888, 5, 3},
               {QImage::Format_Grayscale8, 3, 2},
               {QImage::Format_ARGB32_Premultiplied, 256, 256}};
  for (const auto& c : cases) {
    const QImage image = Pattern(c.width, c.height, c.format);
    const QImage back = DecodeDecodedImage(EncodeDecodedImage(image));
    EXPECT_EQ(back.format(), c.format) << c.format;
    EXPECT_EQ(back, image) << c.format;
  }
}

TEST(DecodedImage, APaletteImageGoesInAsThePixelsAPixmapWouldShow) {
  const QImage indexed = Pattern(6, 4, QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8);
  ASSERT_GT(indexed.colorCount(), 0);
  const QImage back = DecodeDecodedImage(EncodeDecodedImage(indexed));
  EXPECT_EQ(back.format(), QImage::Format_ARGB32);
  EXPECT_EQ(back, indexed.convertToFormat(QImage::Format_ARGB32));
  EXPECT_TRUE(EncodeDecodedImage(QImage()).isEmpty());
}

TEST(DecodedImage, BytesThatAreNotTheFormReadAsNoImage) {
  const QByteArray good = EncodeDecodedImage(Pattern(5, 3, QImage::Format_RGB888));
  ASSERT_FALSE(DecodeDecodedImage(good).isNull());
  // Header: mark 0..7, width 8, height 12, format 16, bytes per line 20, pixels from 24.
  const auto with32 = [&](int at, std::uint32_t value, int at2 = -1, std::uint32_t value2 = 0) {
    QByteArray bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    if (at2 >= 0)
      for (int i = 0; i < 4; ++i) bytes[at2 + i] = static_cast<char>((value2 >> (8 * i)) & 0xFF);
    return bytes;
  };
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"nothing", QByteArray()},
      {"header only, cut", good.left(20)},
      {"another mark", QByteArray(good).replace(0, 8, "KVIMAGE2")},
      {"a line short", good.left(good.size() - 16)},
      {"a byte too many", good + 'x'},
      {"no width", with32(8, 0)},
      {"a height the bytes do not hold", with32(12, 4)},
      {"an invalid format", with32(16, QImage::Format_Invalid)},
      {"a format Qt does not know", with32(16, QImage::NImageFormats)},
      // The same 48 bytes of pixels, cut into lines of another length than QImage's 16.
      {"lines narrower than the width", with32(20, 12, 12, 4)},
      {"lines wider than Qt lays them out", with32(20, 24, 12, 2)},
      {"a huge width", with32(8, 0x40000000)},
  };
  for (const auto& c : cases) EXPECT_TRUE(DecodeDecodedImage(c.bytes).isNull()) << c.what;
}

TEST(DecodedImage, AFileThatIsNotThereReadsAsNoImage) {
  EXPECT_TRUE(dialogs::ReadDecodedImage(QStringLiteral(":/no/such/picture.image")).isNull());
}

}  // namespace
