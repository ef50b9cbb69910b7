/*
 * Converts between Qt images and the core's pixel types, one function for each direction and with
 * no shared state. Both copy row by row, because the two sides may differ in row length and, for
 * DIBs, in row order.
 */
#include "output/ui/qimage_convert.h"

#include <cstring>

namespace quarvel {

RgbImage RgbImageFromQImage(const QImage& image)
{
    RgbImage out;
    if (image.isNull()) {
        return out;
    }
    // Fixing the format first guarantees four bytes per pixel, which the memcpy below depends on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    out.width = rgb.width();
    out.height = rgb.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width,
                    rgb.constScanLine(y), static_cast<std::size_t>(out.width) * 4);
    }
    return out;
}

QImage QImageFromDib(const PackedDib& dib)
{
    if (dib.Empty()) {
        return QImage();
    }
    const int bitCount = dib.BitCount();
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return QImage();
    }
    const int width = dib.Width();
    const int height = dib.Height();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    const std::uint8_t* table = dib.Bytes().data() + kDibInfoHeaderSize;
    const int colors = DibColorCount(dib.Bytes().data(), dib.Bytes().size());
    // DIB rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits use 9 bytes but occupy 12.
    const std::uint32_t row = DibRowSize(width, bitCount);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom row first.
        const std::uint8_t* src = dib.Bits() + static_cast<std::size_t>(height - 1 - y) * row;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bitCount == 8) {
                // An index past the colour table is drawn black, as its entry would lie outside
                // the table.
                const int i = src[x];
                dst[x] = i < colors ? qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i])
                                    : qRgb(0, 0, 0);
            } else {
                const std::uint8_t* p = src + x * (bitCount / 8);
                // Bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                dst[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

}  // namespace quarvel
