/*
 * Encodes a picture fully in memory before any file is opened, so an image that cannot be encoded
 * never reaches the target path. The extension picks the route: PNG goes through Qt's encoder into
 * AtomicFile, and everything else becomes a DIB for SaveDibFile.
 */
#include "output/ui/image_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "output/atomic_file.h"
#include "output/export_name.h"

namespace quarvel {

namespace {

// Returns 0 in every case, so a caller can report and leave in one return statement.
int Fail(const char* text, int number, const char** message, int* errorNumber)
{
    if (message != nullptr) {
        *message = text;
    }
    if (errorNumber != nullptr) {
        *errorNumber = number;
    }
    return 0;
}

}  // namespace

int SaveImageFile(const std::string& path, const std::string& extension, const RgbImage& image,
                  const char** message, int* errorNumber)
{
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    if (!IsPngExtension(extension)) {
        PackedDib dib;
        if (!BitmapToDib(image, 0, dib)) {
            return Fail("no image to save", 0, message, errorNumber);
        }
        return SaveDibFile(path, dib, message, errorNumber);
    }
    // QImage reads width * height pixels through a bare pointer, so the buffer must match the
    // dimensions exactly.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return Fail("no image to save", 0, message, errorNumber);
    }
    // A view of the pixels (0xAARRGGBB is Format_RGB32's layout); QImage does not copy them.
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                      image.height, image.width * 4, QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (view.isNull() || !view.save(&buffer, "PNG")) {
        return Fail("cannot encode the image", 0, message, errorNumber);
    }
    AtomicFile file;
    // The && order means Commit runs only after a successful open and a complete write.
    if (!file.Open(path) ||
        !file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.Commit()) {
        file.Abort();
        // Message and number are read after Abort, so this relies on Abort keeping them.
        return Fail(file.Message() != nullptr ? file.Message() : "cannot write the file",
                    file.ErrorNumber(), message, errorNumber);
    }
    return 1;
}

}  // namespace quarvel
