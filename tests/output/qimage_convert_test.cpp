// QImage to RgbImage and back through a DIB: every pixel where it was, at every depth we write.
#include "output/ui/qimage_convert.h"

#include <gtest/gtest.h>

#include <QColor>

namespace quarvel {
namespace {

TEST(QImageConvert, PixelsSurviveTheDib)
{
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            image.setPixel(x, y, qRgba(51 * x, 102 * y, 255 - 51 * x, 128));
        }
    }
    const RgbImage rgb = RgbImageFromQImage(image);
    ASSERT_EQ(rgb.width, 5);
    ASSERT_EQ(rgb.height, 3);
    EXPECT_EQ(rgb.pixels[1 * 5 + 2] & 0xFFFFFF, 0x666699u);  // (2, 1), top row first
    for (int bitCount : {8, 24, 32}) {
        SCOPED_TRACE(bitCount);
        PackedDib dib;
        ASSERT_EQ(BitmapToDib(rgb, bitCount, dib), 1);
        const QImage back = QImageFromDib(dib);
        ASSERT_EQ(back.size(), image.size());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // The colours chosen lie on the 8-bit palette's cube, so all depths are exact.
                EXPECT_EQ(back.pixel(x, y), qRgb(51 * x, 102 * y, 255 - 51 * x)) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(RgbImageFromQImage(QImage()).pixels.empty());
    EXPECT_TRUE(QImageFromDib(PackedDib()).isNull());
}

}  // namespace
}  // namespace quarvel
