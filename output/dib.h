// Device-independent bitmaps: the packed DIB that every capture produces (a 40-byte bitmap
// information header, its colour table and the pixel rows, bottom row first, each row padded to a
// multiple of 4 bytes), and the Windows bitmap file (.bmp) written from one. All multi-byte
// fields are little-endian whatever the host.
//
// Captures reach this module as an RgbImage: plain 32-bit pixels, so that the core needs no
// toolkit (output/ui converts a QImage). A capture "at the screen's colour depth" is a 24-bit DIB
// here: the depth of a Linux screen says nothing about what a file should hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

// A captured picture: width x height pixels, top row first, each pixel 0xAARRGGBB (the alpha
// byte is ignored). pixels holds exactly width * height values.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Sizes of the header structures.
constexpr int kDibInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr int kDibCoreHeaderSize = 12;  // BITMAPCOREHEADER, read only
constexpr int kDibFileHeaderSize = 14;  // BITMAPFILEHEADER of a .bmp file

// The bit count a capture asks for when it passes 0: what a capture "at the screen's colour
// depth" gives.
constexpr int kScreenBitCount = 24;

// Frames and captures larger than this in either direction are refused: a RIFF chunk and the
// 32-bit image size field must hold one frame, and an AVI frame rectangle is 16-bit.
constexpr int kMaxDibSide = 32767;

// One packed DIB in one block, as a movable value. It is well formed by construction (BitmapToDib
// or PackedDibFromBytes): a 40-byte header with width > 0, height > 0, BI_RGB and a bit count of 1,
// 4, 8, 16, 24 or 32, the colour table, and exactly the rows the header describes.
class PackedDib
{
public:
    PackedDib() = default;

    bool Empty() const { return m_bytes.empty(); }
    // The whole block: header, colour table, rows.
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    int Width() const;
    int Height() const;
    int BitCount() const;
    // The header's image size in bytes: row size x height.
    std::uint32_t ImageSize() const;
    // Header size + colour-table size: where the rows begin.
    std::size_t BitsOffset() const;
    const std::uint8_t* Bits() const { return m_bytes.data() + BitsOffset(); }

private:
    friend int BitmapToDib(const RgbImage&, int, PackedDib&);
    friend int PackedDibFromBytes(std::vector<std::uint8_t>, PackedDib&);
    std::vector<std::uint8_t> m_bytes;
};

// Bytes in one row of pixels: ((bitCount x width + 31) / 32) x 4, every row padded to 4 bytes.
std::uint32_t DibRowSize(int width, int bitCount);

// Colours in the colour table that follows header. header must hold at least 12 bytes; a
// 12-byte (core) header is told by its size field, any other header must hold 40 bytes
// (headerBytes says how many are there; too few gives 0). A non-zero colours-used field is the
// answer; otherwise the bit count decides: 1 -> 2, 4 -> 16, 8 -> 256, any other -> 0.
int DibColorCount(const std::uint8_t* header, std::size_t headerBytes);
// Bytes of that colour table: 3 per colour after a core header, 4 (blue, green, red, 0) after
// any other.
int DibColorTableSize(const std::uint8_t* header, std::size_t headerBytes);

// Turns image into a packed DIB with bitCount bits per pixel: 0 (the screen's colour depth,
// kScreenBitCount), 8, 24 or 32. 8-bit DIBs carry the fixed 256-colour film palette (below) and
// each pixel is its nearest colour; 24- and 32-bit rows hold blue, green, red (and 0). Returns 0,
// dib untouched, for an empty or inconsistent image, a side above kMaxDibSide, another bit
// count, or when memory runs out.
int BitmapToDib(const RgbImage& image, int bitCount, PackedDib& dib);

// Adopts bytes as a packed DIB after checking that they are one (see PackedDib). Returns 0, dib
// untouched, otherwise. For DIBs read back from files.
int PackedDibFromBytes(std::vector<std::uint8_t> bytes, PackedDib& dib);

// The palette of every 8-bit DIB made here, as 0x00RRGGBB: a 6 x 6 x 6 colour cube (levels 0, 51,
// ..., 255; index 36 r + 6 g + b) followed by 40 greys between the cube's. One fixed palette for
// all frames, because an AVI stream carries the colour table of its first frame only.
const std::uint32_t* FilmPalette();

// Writes dib as a Windows bitmap file: the 14-byte file header ("BM", file size 14 + the DIB's
// size, two reserved zeros, the offset of the pixel rows 14 + header + colour table), then the
// DIB byte for byte. The file is written to a temporary name and renamed into place, so a failure
// leaves the target as it was and no partial file. Returns 0 for an empty DIB ("no image to
// save") or when the file cannot be written; message (may be null) then gets a fixed text and
// errorNumber (may be null) the system's error number or 0.
int SaveDibFile(const std::string& path, const PackedDib& dib, const char** message = nullptr,
                int* errorNumber = nullptr);

// Little-endian field access shared by the DIB and AVI code.
inline std::uint32_t ReadLe32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t ReadLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void WriteLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace quarvel
