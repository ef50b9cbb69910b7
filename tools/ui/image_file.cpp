/*
 * Picks an image format from the last four characters of a path and writes the image in it. Both
 * formats are built completely in memory before the target is opened, which keeps encoding
 * failures (kExitFailed) apart from write failures, which go through OutputError.
 */
#include "tools/ui/image_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <QBuffer>
#include <QByteArray>

#include "output/atomic_file.h"
#include "output/dib.h"
#include "output/ui/qimage_convert.h"
#include "tools/cli_common.h"

namespace quarvel::cli {

namespace {

int SavePng(const char* command, const QImage& image, const std::string& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "quarvel-cli: %s: cannot encode the image\n", command);
        return kExitFailed;
    }
    // The chain stops at the first failure, so Commit is reached only after all bytes were
    // written, and the message read below belongs to the step that failed.
    AtomicFile file;
    if (!file.Open(path) ||
        !file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.Commit()) {
        return OutputError(command, path, file.Message(), file.ErrorNumber());
    }
    return kExitOk;
}

// What a capture gives: 24 bits per pixel, the depth a capture "at the screen's colour depth" has.
int SaveBmp(const char* command, const QImage& image, const std::string& path)
{
    PackedDib dib;
    if (!BitmapToDib(RgbImageFromQImage(image), kScreenBitCount, dib)) {
        std::fprintf(stderr, "quarvel-cli: %s: cannot encode the image\n", command);
        return kExitFailed;
    }
    // SaveDibFile reports its failure through these two, which are read only when it returns
    // false.
    const char* message = nullptr;
    int errorNumber = 0;
    if (!SaveDibFile(path, dib, &message, &errorNumber)) {
        return OutputError(command, path, message, errorNumber);
    }
    return kExitOk;
}

}  // namespace

ImageFileKind ImageFileKindOf(const std::string& path)
{
    // The shortest accepted name has five characters, as in "a.png". The test also keeps size() -
    // 4 below from wrapping round on shorter paths.
    if (path.size() < 5) {
        return ImageFileKind::kUnknown;  // an extension alone names no file
    }
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a char of a non-ASCII name can have.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ext == ".png") {
        return ImageFileKind::kPng;
    }
    if (ext == ".bmp") {
        return ImageFileKind::kBmp;
    }
    return ImageFileKind::kUnknown;
}

int ProbeImageFile(const char* command, const std::string& path)
{
    return ProbeOutputFile(command, path);
}

int SaveImageFile(const char* command, const QImage& image, const std::string& path)
{
    switch (ImageFileKindOf(path)) {
        case ImageFileKind::kPng:
            return SavePng(command, image, path);
        case ImageFileKind::kBmp:
            return SaveBmp(command, image, path);
        // Leaves the switch for the message below, so an unknown extension is a usage error and
        // nothing is written.
        case ImageFileKind::kUnknown:
            break;
    }
    std::fprintf(stderr, "quarvel-cli: %s: %s: not a .png or .bmp file\n", command, path.c_str());
    return kExitUsage;
}

}  // namespace quarvel::cli
