// Packed DIBs and .bmp files, checked byte by byte: headers, colour tables, row order and padding,
// and what a failed save leaves behind.
#include "output/dib.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "tests/output/test_files.h"

namespace quarvel {
namespace {

using testing::ListDir;
using testing::ScratchDir;
using testing::Slurp;

// The offset must leave four bytes in b: the pointer handed on carries no length, so nothing here
// stops a read past the end. The cast is needed because std::string holds char, not bytes.
std::uint32_t U32(const std::string& b, std::size_t at)
{
    return ReadLe32(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}
std::uint16_t U16(const std::string& b, std::size_t at)
{
    return ReadLe16(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}

// Pixel (x, y) of a w x h image: a different colour for every place, so rows cannot be mixed up.
std::uint32_t PixelAt(int x, int y)
{
    // Red is x, green is y and blue their sum, each cut to its low eight bits under a full alpha.
    // So (299, 199) gives 0x2B, 0xC7 and 498 & 0xFF = 0xF2, that is 0xFF2BC7F2.
    return 0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 |
           static_cast<std::uint32_t>(y & 0xFF) << 8 | static_cast<std::uint32_t>((x + y) & 0xFF);
}

// Pixels are appended row by row with y = 0 as the top row. The loop order matters: the tests find
// a pixel again by its x and y, and the DIB stores the rows the other way up.
RgbImage Gradient(int w, int h)
{
    RgbImage image;
    image.width = w;
    image.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.pixels.push_back(PixelAt(x, y));
        }
    }
    return image;
}

TEST(Dib, Capture300x200At32BitsAsFile)
{
    PackedDib dib;
    ASSERT_EQ(BitmapToDib(Gradient(300, 200), 32, dib), 1);
    ScratchDir dir;
    const std::string path = dir / "shot.bmp";
    const char* message = nullptr;
    ASSERT_EQ(SaveDibFile(path, dib, &message), 1) << message;
    const std::string f = Slurp(path);
    // The file header, the information header and 200 rows of 300 * 4 bytes make 240054. This is
    // an ASSERT because the checks below index into f without looking at its size.
    ASSERT_EQ(f.size(), 14u + 40u + 1200u * 200u);
    // File header: "BM", file size, two reserved words, pixel offset.
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(U32(f, 2), f.size());
    EXPECT_EQ(U16(f, 6), 0);
    EXPECT_EQ(U16(f, 8), 0);
    EXPECT_EQ(U32(f, 10), 54u);
    // Information header.
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(U32(f, 18), 300u);
    EXPECT_EQ(U32(f, 22), 200u);  // positive: bottom row first
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), 32);
    EXPECT_EQ(U32(f, 30), 0u);  // BI_RGB
    EXPECT_EQ(U32(f, 34), 240000u);
    // These four fields are the horizontal and vertical resolution, the colours used and the
    // important colours, where zero means unspecified.
    for (std::size_t at : {38, 42, 46, 50}) {
        EXPECT_EQ(U32(f, at), 0u) << "header offset " << at - 14;
    }
    // The first stored row is the image's bottom row: blue, green, red, 0 per pixel.
    for (auto [x, y, row] : {std::array{0, 199, 0}, std::array{299, 199, 0}, std::array{5, 0, 199},
                             std::array{123, 57, 142}}) {
        // The third number of each triple is the stored row, 199 - y. For (123, 57) that is row
        // 142, so the pixel starts at 54 + 170400 + 492 = 170946.
        const std::size_t at = 54 + 1200 * static_cast<std::size_t>(row) + 4 * x;
        const std::uint32_t p = PixelAt(x, y);
        // Plain char may be signed; without the cast a byte above 127 would turn negative and
        // never equal the unsigned channel value.
        EXPECT_EQ(static_cast<unsigned char>(f[at]), p & 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(f[at + 1]), p >> 8 & 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(f[at + 2]), p >> 16 & 0xFF);
        EXPECT_EQ(f[at + 3], 0);
    }
}

TEST(Dib, EightBitsCarryTheFilmPalette)
{
    // Colours of the palette come back as themselves; others as a near entry.
    RgbImage image;
    image.width = 5;
    image.height = 1;
    image.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080, 0xFF123456};
    PackedDib dib;
    ASSERT_EQ(BitmapToDib(image, 8, dib), 1);
    EXPECT_EQ(dib.BitCount(), 8);
    EXPECT_EQ(DibColorCount(dib.Bytes().data(), dib.Bytes().size()), 256);
    EXPECT_EQ(DibColorTableSize(dib.Bytes().data(), dib.Bytes().size()), 1024);
    EXPECT_EQ(dib.BitsOffset(), 40u + 1024u);
    EXPECT_EQ(dib.ImageSize(), 8u);  // five bytes padded to eight
    EXPECT_EQ(dib.Bytes().size(), 40u + 1024u + 8u);
    // The colour table follows the 40-byte header directly, with four bytes per entry in the order
    // blue, green, red, 0.
    const std::uint8_t* table = dib.Bytes().data() + 40;
    // Resolves a pixel as a viewer would: the stored byte is an index, and four times that index
    // is the entry's place in the table. Indexing Bits() by x alone works because the image has a
    // single row.
    auto color = [&](int x) {
        const std::uint8_t* e = table + 4 * dib.Bits()[x];
        EXPECT_EQ(e[3], 0);
        return static_cast<std::uint32_t>(e[2]) << 16 | e[1] << 8 | e[0];
    };
    EXPECT_EQ(color(0), 0xFF0000u);
    EXPECT_EQ(color(1), 0x00FF00u);
    EXPECT_EQ(color(2), 0x0000FFu);
    const std::uint32_t grey = color(3);
    // Multiplying the low byte by 0x010101 copies it into all three channels, so equality proves
    // them equal; 0x80 would give 0x808080.
    EXPECT_EQ(grey, (grey & 0xFF) * 0x010101u);  // a grey stays grey
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 0x80, 4);
    const std::uint32_t other = color(4);
    // The tolerance leaves room for a palette without this exact colour: red 0x12 is 18, so
    // anything up to 44 passes.
    EXPECT_NEAR(static_cast<int>(other >> 16), 0x12, 26);
    EXPECT_NEAR(static_cast<int>(other >> 8 & 0xFF), 0x34, 26);
    EXPECT_NEAR(static_cast<int>(other & 0xFF), 0x56, 26);

    ScratchDir dir;
    ASSERT_EQ(SaveDibFile(dir / "palette.bmp", dib), 1);
    const std::string f = Slurp(dir / "palette.bmp");
    // 14 + 40 + 1024: the pixel offset in the file must skip the colour table as well as both
    // headers.
    EXPECT_EQ(U32(f, 10), 1078u);
    EXPECT_EQ(U32(f, 2), f.size());
}

TEST(Dib, RowsArePaddedToFourBytes)
{
    PackedDib dib;
    ASSERT_EQ(BitmapToDib(Gradient(301, 3), 24, dib), 1);
    EXPECT_EQ(DibRowSize(301, 24), 904u);  // 903 rounded up
    EXPECT_EQ(dib.ImageSize(), 904u * 3);
    EXPECT_EQ(dib.BitsOffset(), 40u);
    for (int row = 0; row < 3; ++row) {
        const std::uint8_t* r = dib.Bits() + 904 * row;
        // Stored row 0 holds y = 2, the bottom of the image. Its last pixel, x = 300, starts at
        // byte 900, which leaves byte 903 as the one byte of padding.
        const std::uint32_t last = PixelAt(300, 2 - row);
        EXPECT_EQ(r[900], last & 0xFF);
        EXPECT_EQ(r[902], last >> 16 & 0xFF);
        EXPECT_EQ(r[903], 0) << "padding of row " << row;
    }
    // Bit count 0 asks for the screen's depth: 24 bits here.
    PackedDib screen;
    ASSERT_EQ(BitmapToDib(Gradient(301, 3), 0, screen), 1);
    // Comparing whole blocks covers the header too, so the depth recorded for a request of 0 must
    // be 24, not 0.
    EXPECT_EQ(screen.Bytes(), dib.Bytes());
}

TEST(Dib, ColorCountAndTableSize)
{
    struct Case
    {
        const char* name;
        std::uint32_t headerSize;
        int bitCount;
        std::uint32_t colorsUsed;
        int count;
        int tableSize;
    };
    for (const Case& c :
         {Case{"17 used at 8 bits", 40, 8, 17, 17, 68},
          Case{"17 used at 24 bits", 40, 24, 17, 17, 68}, Case{"1 bit", 40, 1, 0, 2, 8},
          Case{"4 bits", 40, 4, 0, 16, 64}, Case{"8 bits", 40, 8, 0, 256, 1024},
          Case{"16 bits", 40, 16, 0, 0, 0}, Case{"24 bits", 40, 24, 0, 0, 0},
          Case{"32 bits", 40, 32, 0, 0, 0}, Case{"core header, 8 bits", 12, 8, 0, 256, 768},
          Case{"core header, 4 bits", 12, 4, 0, 16, 48}}) {
        SCOPED_TRACE(c.name);
        std::uint8_t h[40] = {};
        // The first field tells the two layouts apart. A 12-byte core header has its bit count at
        // offset 10 and no colours-used field; the 40-byte header has them at 14 and 32.
        WriteLe32(h, c.headerSize);
        if (c.headerSize == 12) {
            WriteLe16(h + 10, static_cast<std::uint16_t>(c.bitCount));
        } else {
            WriteLe16(h + 14, static_cast<std::uint16_t>(c.bitCount));
            WriteLe32(h + 32, c.colorsUsed);
        }
        // A nonzero colours-used value wins over the depth, even at 24 bits: 17 entries of 4 bytes
        // are 68. Core header entries take 3 bytes, so 256 of them are 768.
        EXPECT_EQ(DibColorCount(h, c.headerSize), c.count);
        EXPECT_EQ(DibColorTableSize(h, c.headerSize), c.tableSize);
    }
    // A header cut short says nothing.
    std::uint8_t cut[16] = {40};
    // The block claims a 40-byte header but is 16 bytes long. The bit count would still fit,
    // whereas colours used, at offset 32, would be read beyond the array.
    EXPECT_EQ(DibColorCount(cut, sizeof cut), 0);
}

TEST(Dib, BadImagesGiveNoDib)
{
    RgbImage wrongCount = Gradient(4, 4);
    wrongCount.pixels.pop_back();
    RgbImage tooWide;
    tooWide.width = kMaxDibSide + 1;
    tooWide.height = 1;
    // The pixel count matches the width here, so the side limit is what must refuse this image.
    tooWide.pixels.assign(static_cast<std::size_t>(tooWide.width), 0);
    struct Case
    {
        const char* name;
        RgbImage image;
        int bitCount;
    };
    for (const Case& c : {Case{"empty", RgbImage{}, 24}, Case{"pixel count", wrongCount, 24},
                          Case{"too wide", tooWide, 24}, Case{"16 bits", Gradient(2, 2), 16},
                          Case{"negative bits", Gradient(2, 2), -8}}) {
        SCOPED_TRACE(c.name);
        PackedDib dib;
        EXPECT_EQ(BitmapToDib(c.image, c.bitCount, dib), 0);
        // Failure has to show in the output object as well as in the result, so a caller cannot go
        // on with half a DIB.
        EXPECT_TRUE(dib.Empty());
    }
}

TEST(Dib, BytesRoundTripAndBadBlocksAreRefused)
{
    PackedDib dib;
    ASSERT_EQ(BitmapToDib(Gradient(7, 5), 8, dib), 1);
    PackedDib back;
    ASSERT_EQ(PackedDibFromBytes(dib.Bytes(), back), 1);
    EXPECT_EQ(back.Bytes(), dib.Bytes());

    // Works on a copy, so each case damages one 32-bit header field of an otherwise valid block.
    auto changed = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> b = dib.Bytes();
        WriteLe32(b.data() + at, value);
        return b;
    };
    std::vector<std::uint8_t> cut = dib.Bytes();
    cut.pop_back();
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The valid block is 7 x 5 at 8 bits: rows of 8 bytes, an image size of 40 and 256 colours.
    // 0xFFFFFFFB is -5 as a signed height, and 16 colours would shrink the table to 64 bytes, so
    // the block's length would no longer fit.
    for (const Case& c :
         {Case{"cut short", cut}, Case{"header size", changed(0, 108)},
          Case{"zero width", changed(4, 0)}, Case{"negative height", changed(8, 0xFFFFFFFB)},
          Case{"huge width", changed(4, 0x7FFFFFFF)}, Case{"compressed", changed(16, 1)},
          Case{"image size", changed(20, 12345)}, Case{"fewer colours", changed(32, 16)},
          Case{"too short", {40, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        PackedDib d;
        EXPECT_EQ(PackedDibFromBytes(c.bytes, d), 0);
        EXPECT_TRUE(d.Empty());
    }
}

TEST(Dib, FailedSavesLeaveNoFile)
{
    ScratchDir dir;
    PackedDib dib;
    ASSERT_EQ(BitmapToDib(Gradient(3, 3), 24, dib), 1);
    ::mkdir((dir / "folder.bmp").c_str(), 0755);
    std::ofstream(dir / "kept.bmp") << "old";
    struct Case
    {
        const char* name;
        std::string path;
        const PackedDib* dib;
        int errorNumber;
    };
    // The cases hold pointers, so this empty DIB and the one above must outlive the loop. Its
    // expected error number is 0 because no system call is to blame.
    const PackedDib none;
    for (const Case& c : {Case{"a folder", dir / "folder.bmp", &dib, EISDIR},
                          Case{"a missing folder", dir / "missing/shot.bmp", &dib, ENOENT},
                          Case{"a full disk", "/dev/full", &dib, ENOSPC},
                          Case{"no image", dir / "kept.bmp", &none, 0}}) {
        SCOPED_TRACE(c.name);
        const char* message = nullptr;
        // Starting from -1 shows that the call really stored a number; a start of 0 would hide a
        // missing store in the last case.
        int errorNumber = -1;
        EXPECT_EQ(SaveDibFile(c.path, *c.dib, &message, &errorNumber), 0);
        ASSERT_NE(message, nullptr);
        EXPECT_GT(std::strlen(message), 0u);
        EXPECT_EQ(errorNumber, c.errorNumber) << std::strerror(errorNumber);
        // The same two names after each case mean that neither a partial target nor a temporary
        // file stayed behind, and the old text shows that a refused save left the existing file
        // alone.
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"folder.bmp", "kept.bmp"}));
        EXPECT_EQ(Slurp(dir / "kept.bmp"), "old");
    }
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device must stay a device";
}

}  // namespace
}  // namespace quarvel
