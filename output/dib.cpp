/*
 * Turns pixels into packed DIBs, checks blocks read back from files, and saves DIBs as bitmap
 * files. BitmapToDib and PackedDibFromBytes are the two gates that fill a PackedDib: each works on
 * its own block of bytes and moves it into the target as the last step, so a refusal leaves the
 * target alone. The accessors then read the header fields back without checks and rely on those
 * gates. Colour-table sizes come from one pair of functions, so the checker and the accessors
 * agree on where the rows start. The only shared state is the film palette, built on first use and
 * constant afterwards.
 */
#include "output/dib.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output/atomic_file.h"

namespace quarvel {

namespace {

// Offsets within a BITMAPINFOHEADER.
constexpr std::size_t kOffWidth = 4;
constexpr std::size_t kOffHeight = 8;
constexpr std::size_t kOffPlanes = 12;
constexpr std::size_t kOffBitCount = 14;
constexpr std::size_t kOffCompression = 16;
constexpr std::size_t kOffImageSize = 20;
constexpr std::size_t kOffColorsUsed = 32;
// The bit count of a BITMAPCOREHEADER.
constexpr std::size_t kOffCoreBitCount = 10;

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;  // 255 / 5
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;
constexpr int kGreysPerGap = 8;

// The film palette with lookup tables that spare a search per pixel. Entries 0 to 215 are the
// colour cube and 216 to 255 the extra greys, which fills the 256 entries exactly: 216 + 5 gaps x
// 8. Changing the levels or the greys per gap breaks that sum.
struct Palette
{
    std::array<std::uint32_t, 256> colors{};
    // For each mean brightness 0..255: the palette index of the nearest grey (cube greys
    // included) and that grey's level.
    std::array<std::uint8_t, 256> greyIndex{};
    std::array<std::uint8_t, 256> greyLevel{};

    Palette()
    {
        // The index is read as three base-6 digits, red first: 137 is 3, 4, 5, which gives levels
        // 153, 204, 255.
        for (int i = 0; i < kCubeSize; ++i) {
            const std::uint32_t r = (i / 36) * kCubeStep, g = (i / 6 % 6) * kCubeStep,
                                b = (i % 6) * kCubeStep;
            colors[i] = r << 16 | g << 8 | b;
        }
        // All greys by level: the six of the cube and eight in each of its five gaps.
        std::array<int, 46> level{};
        std::array<int, 46> index{};
        int n = 0;
        for (int gap = 0; gap < kCubeLevels; ++gap) {
            const int base = gap * kCubeStep;
            level[n] = base;
            // Equal digits give 43 x gap: gap 2 is index 86, level 102 in all three channels.
            index[n++] = gap * (36 + 6 + 1);  // the cube's grey (gap, gap, gap)
            if (gap == kCubeLevels - 1) {
                break;
            }
            for (int m = 1; m <= kGreysPerGap; ++m) {
                // Adding half the divisor rounds the ninths of a step to the nearest level: the
                // first gap gets 6, 11, 17, 23, 28, 34, 40, 45, so neither end repeats a cube
                // grey.
                const int v = base + (kCubeStep * m + (kGreysPerGap + 1) / 2) / (kGreysPerGap + 1);
                const int slot = kCubeSize + gap * kGreysPerGap + (m - 1);
                colors[slot] = static_cast<std::uint32_t>(v) * 0x010101u;
                level[n] = v;
                index[n++] = slot;
            }
        }
        // The strict comparison lets the darker grey win a tie, because levels are stored in
        // ascending order: mean 3 lies midway between 0 and 6 and takes black, mean 4 takes level
        // 6.
        for (int mean = 0; mean < 256; ++mean) {
            int best = 0;
            for (int k = 1; k < n; ++k) {
                if (std::abs(level[k] - mean) < std::abs(level[best] - mean)) {
                    best = k;
                }
            }
            greyIndex[mean] = static_cast<std::uint8_t>(index[best]);
            greyLevel[mean] = static_cast<std::uint8_t>(level[best]);
        }
    }

    // Compares two candidates by squared distance, the nearest cube colour and the nearest grey,
    // and returns the index of the closer. For 0x808080 the cube offers 153 with error 3 x 25 x 25
    // = 1875, the greys offer 130 with error 12, so the result is index 236.
    std::uint8_t Nearest(std::uint32_t rgb) const
    {
        const int c[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                          static_cast<int>(rgb & 0xFF)};
        int cube = 0, cubeError = 0;
        for (int k = 0; k < 3; ++k) {
            // Rounds each channel to its nearest cube level on its own: 25 goes to 0, 26 to 1, and
            // 255 to 5, so the digit stays within 0 to 5.
            const int q = (c[k] + kCubeStep / 2) / kCubeStep;
            const int d = c[k] - q * kCubeStep;
            cube = cube * kCubeLevels + q;
            cubeError += d * d;
        }
        // The squared distance to a grey depends on its level only through its distance from the
        // channels' mean, so one lookup by mean finds the grey candidate. The rounded mean stays
        // at most 255, within the tables.
        const int mean = (c[0] + c[1] + c[2] + 1) / 3;
        const int g = greyLevel[mean];
        const int greyError =
            (c[0] - g) * (c[0] - g) + (c[1] - g) * (c[1] - g) + (c[2] - g) * (c[2] - g);
        // On equal errors the cube colour is kept, so an exact cube grey maps to its cube index.
        return greyError < cubeError ? greyIndex[mean] : static_cast<std::uint8_t>(cube);
    }
};

const Palette& ThePalette()
{
    // Initialised on the first call, once even when threads race for it; it lives until the
    // program ends, so pointers from FilmPalette stay valid.
    static const Palette palette;
    return palette;
}

}  // namespace

// Like the other header accessors, needs a DIB that is not empty, since it reads a fixed offset in
// the block.
int PackedDib::Width() const
{
    return static_cast<int>(ReadLe32(m_bytes.data() + kOffWidth));
}

int PackedDib::Height() const
{
    return static_cast<int>(ReadLe32(m_bytes.data() + kOffHeight));
}

int PackedDib::BitCount() const
{
    return ReadLe16(m_bytes.data() + kOffBitCount);
}

std::uint32_t PackedDib::ImageSize() const
{
    return ReadLe32(m_bytes.data() + kOffImageSize);
}

std::size_t PackedDib::BitsOffset() const
{
    return kDibInfoHeaderSize +
           static_cast<std::size_t>(DibColorTableSize(m_bytes.data(), m_bytes.size()));
}

std::uint32_t DibRowSize(int width, int bitCount)
{
    // Rounds the bits up to whole 32-bit words, in 64 bits so that the product cannot overflow: 3
    // pixels of 24 bits are 72 bits, hence 3 words or 12 bytes. Neither argument may be negative.
    return static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(bitCount) * static_cast<std::uint64_t>(width) + 31) / 32 * 4);
}

int DibColorCount(const std::uint8_t* header, std::size_t headerBytes)
{
    if (header == nullptr || headerBytes < kDibCoreHeaderSize) {
        return 0;
    }
    int bitCount;
    // The two header kinds keep the bit count at different offsets, and the short one has no
    // colours-used field, so the size field must be looked at first.
    if (ReadLe32(header) == kDibCoreHeaderSize) {
        bitCount = ReadLe16(header + kOffCoreBitCount);
    } else {
        if (headerBytes < kDibInfoHeaderSize) {
            return 0;
        }
        const std::uint32_t used = ReadLe32(header + kOffColorsUsed);
        if (used != 0) {
            // A table of more than 256 entries describes no pixel; the cap keeps sizes sane
            // for headers read from files.
            return used > 256 ? 256 : static_cast<int>(used);
        }
        bitCount = ReadLe16(header + kOffBitCount);
    }
    switch (bitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

int DibColorTableSize(const std::uint8_t* header, std::size_t headerBytes)
{
    const int colors = DibColorCount(header, headerBytes);
    // The count is tested first because it is 0 for a null or too short header, which must not be
    // read.
    return colors > 0 && ReadLe32(header) == kDibCoreHeaderSize ? colors * 3 : colors * 4;
}

const std::uint32_t* FilmPalette()
{
    return ThePalette().colors.data();
}

int BitmapToDib(const RgbImage& image, int bitCount, PackedDib& dib)
{
    if (bitCount == 0) {
        bitCount = kScreenBitCount;
    }
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxDibSide ||
        image.height > kMaxDibSide ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return 0;
    }
    const std::uint32_t row = DibRowSize(image.width, bitCount);
    // The side limit keeps this in 32 bits: 32767 x 32767 pixels of 4 bytes make 4294705156, and
    // the headers and colour table still fit below 2^32 as well.
    const std::uint64_t imageSize = static_cast<std::uint64_t>(row) * image.height;  // < 2^32
    const std::size_t table = bitCount == 8 ? 256 * 4 : 0;
    std::vector<std::uint8_t> bytes;
    try {
        // The zero fill matters: row padding, the fourth byte of 32-bit pixels and the header
        // fields not set below are never written again.
        bytes.assign(kDibInfoHeaderSize + table + static_cast<std::size_t>(imageSize), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::uint8_t* h = bytes.data();
    WriteLe32(h, kDibInfoHeaderSize);
    WriteLe32(h + kOffWidth, static_cast<std::uint32_t>(image.width));
    WriteLe32(h + kOffHeight, static_cast<std::uint32_t>(image.height));
    WriteLe16(h + kOffPlanes, 1);
    WriteLe16(h + kOffBitCount, static_cast<std::uint16_t>(bitCount));
    WriteLe32(h + kOffCompression, 0);  // BI_RGB
    WriteLe32(h + kOffImageSize, static_cast<std::uint32_t>(imageSize));
    // Resolutions and colours important stay 0; an 8-bit DIB says its 256 colours.
    std::uint8_t* bits = h + kDibInfoHeaderSize;
    if (bitCount == 8) {
        WriteLe32(h + kOffColorsUsed, 256);
        const std::uint32_t* palette = FilmPalette();
        for (int i = 0; i < 256; ++i) {
            WriteLe32(bits + 4 * i, palette[i]);  // blue, green, red, 0
        }
        bits += table;
    }
    const Palette& palette = ThePalette();
    const int bytesPerPixel = bitCount / 8;
    for (int y = 0; y < image.height; ++y) {
        // Bottom row first.
        const std::uint32_t* src =
            image.pixels.data() + static_cast<std::size_t>(image.height - 1 - y) * image.width;
        // Each row starts at a multiple of the padded row size, not where the last pixel ended; a
        // 24-bit row of 3 pixels writes 9 bytes and leaves 3 zeros.
        std::uint8_t* dst = bits + static_cast<std::size_t>(y) * row;
        for (int x = 0; x < image.width; ++x, dst += bytesPerPixel) {
            const std::uint32_t p = src[x];
            if (bitCount == 8) {
                dst[0] = palette.Nearest(p);
            } else {
                dst[0] = static_cast<std::uint8_t>(p);
                dst[1] = static_cast<std::uint8_t>(p >> 8);
                dst[2] = static_cast<std::uint8_t>(p >> 16);
            }
        }
    }
    dib.m_bytes = std::move(bytes);
    return 1;
}

int PackedDibFromBytes(std::vector<std::uint8_t> bytes, PackedDib& dib)
{
    if (bytes.size() < kDibInfoHeaderSize || ReadLe32(bytes.data()) != kDibInfoHeaderSize) {
        return 0;
    }
    const std::uint8_t* h = bytes.data();
    const auto width = static_cast<std::int32_t>(ReadLe32(h + kOffWidth));
    const auto height = static_cast<std::int32_t>(ReadLe32(h + kOffHeight));
    const int bitCount = ReadLe16(h + kOffBitCount);
    // The signed casts turn sizes of 2^31 and above negative, so they are refused here along with
    // top-down DIBs, whose height is negative. The row arithmetic below depends on these limits.
    if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide ||
        ReadLe16(h + kOffPlanes) != 1 || ReadLe32(h + kOffCompression) != 0) {
        return 0;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32) {
        return 0;
    }
    const std::uint64_t imageSize = static_cast<std::uint64_t>(DibRowSize(width, bitCount)) *
                                    static_cast<std::uint64_t>(height);
    const std::uint32_t stated = ReadLe32(h + kOffImageSize);
    // A stated size of 0 is accepted, as uncompressed DIBs may leave the field unset; any other
    // value must match the computed one.
    if (stated != 0 && stated != imageSize) {
        return 0;
    }
    const std::size_t table = static_cast<std::size_t>(DibColorTableSize(h, bytes.size()));
    // Demands the exact length, so both a truncated block and one with trailing bytes are refused.
    if (bytes.size() != kDibInfoHeaderSize + table + imageSize) {
        return 0;
    }
    // Fills in a size that was left at 0, so that ImageSize always gives the real number of bytes.
    WriteLe32(bytes.data() + kOffImageSize, static_cast<std::uint32_t>(imageSize));
    dib.m_bytes = std::move(bytes);
    return 1;
}

int SaveDibFile(const std::string& path, const PackedDib& dib, const char** message,
                int* errorNumber)
{
    if (message != nullptr) {
        *message = nullptr;
    }
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    if (dib.Empty()) {
        if (message != nullptr) {
            *message = "no image to save";
        }
        return 0;
    }
    // The file size counts the DIB exactly: there is no rounded-up memory block here.
    std::uint8_t header[kDibFileHeaderSize] = {'B', 'M'};
    WriteLe32(header + 2, static_cast<std::uint32_t>(kDibFileHeaderSize + dib.Bytes().size()));
    // For an 8-bit DIB with 256 colours this is 14 + 40 + 1024 = 1078.
    WriteLe32(header + 10, static_cast<std::uint32_t>(kDibFileHeaderSize + dib.BitsOffset()));
    AtomicFile file;
    // Each step runs only if the one before it succeeded, and Commit comes last, after header and
    // DIB are written in full.
    if (file.Open(path) && file.Reserve(sizeof header + dib.Bytes().size()) &&
        file.Write(header, sizeof header) && file.Write(dib.Bytes().data(), dib.Bytes().size()) &&
        file.Commit()) {
        return 1;
    }
    file.Abort();
    if (message != nullptr) {
        *message = file.Message() != nullptr ? file.Message() : "cannot write the file";
    }
    if (errorNumber != nullptr) {
        *errorNumber = file.ErrorNumber();
    }
    return 0;
}

}  // namespace quarvel
