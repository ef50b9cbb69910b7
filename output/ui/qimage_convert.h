// QImage to and from the core's images: a capture hands its QImage (a grabbed framebuffer or
// widget) to RgbImageFromQImage and the result to BitmapToDib; a film frame or a DIB read back
// becomes a QImage for showing or for saving in other formats.
#pragma once

#include <QImage>

#include "output/dib.h"

namespace quarvel {

// The pixels of image, converted to 32-bit RGB (alpha dropped). A null image gives an empty one.
RgbImage RgbImageFromQImage(const QImage& image);

// The picture of dib as a QImage in Format_RGB32 (8-bit DIBs through their colour table). A DIB
// of another bit count than 8, 24 or 32 gives a null image.
QImage QImageFromDib(const PackedDib& dib);

}  // namespace quarvel
