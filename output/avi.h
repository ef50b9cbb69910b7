// AVI films in our own RIFF writer and reader: one uncompressed video stream ("vids", handler 0)
// of DIB frames, 15 samples per second (scale 1, rate 15). Frame k is sample 10 k, a key frame
// holding the frame's pixel rows; the nine samples after each frame are empty chunks, which
// players read as "keep showing the frame before", so each frame stays on screen for 10/15 s.
//
// File layout: RIFF "AVI " { LIST hdrl { avih, LIST strl { strh, strf } }, LIST movi { "00db"
// chunks }, idx1 }. The stream format (strf) is the first frame's BITMAPINFOHEADER and colour
// table. The frame count and the RIFF sizes are patched in when the film is finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/atomic_file.h"
#include "output/dib.h"

namespace quarvel {

constexpr std::uint32_t kAviScale = 1;
constexpr std::uint32_t kAviRate = 15;
constexpr std::uint32_t kAviSamplesPerFrame = 10;
// Films stop growing here, so that every RIFF size field, read as signed by some players, holds.
constexpr std::uint64_t kMaxAviBytes = 0x7FFFFFFF;

// Writes one film. Open fixes the frame format from the first frame; every frame added must have
// the same header (size, bit count, image size). The file goes to a temporary name and is
// renamed onto the path by Finish only, so a film that fails half-way leaves what was at the path.
class AviWriter
{
public:
    AviWriter() = default;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    ~AviWriter() { Abort(); }

    // Starts the film at path with first's format; does not add first. Returns 0 with the
    // message set when the file cannot be created or written.
    int Open(const std::string& path, const PackedDib& first);
    // Appends frame as the next key frame. Returns 0 with the message set when its format differs
    // from the first frame's ("the frame differs in size or format from the first"), when the film
    // would pass kMaxAviBytes ("the film is too large"), or the write fails; only the last makes
    // the writer fail for good.
    int AddFrame(const PackedDib& frame);
    // Writes the index, patches the sizes and puts the file in place. Returns 0 with the message
    // set on any failure (the path then keeps what it held).
    int Finish();
    // Drops the film.
    void Abort();

    bool IsOpen() const { return m_open; }
    int Frames() const { return m_frames; }
    const char* Message() const { return m_message; }
    int ErrorNumber() const { return m_errno; }

private:
    int Fail(const char* message, int errorNumber);
    int WriteChunk(const std::uint8_t* data, std::uint32_t size, std::uint32_t flags);

    struct IndexEntry
    {
        std::uint32_t flags;
        std::uint32_t offset;  // from the "movi" type field, as readers expect
        std::uint32_t size;
    };

    AtomicFile m_file;
    std::vector<std::uint8_t> m_format;  // header + colour table of the first frame
    std::vector<IndexEntry> m_index;
    std::uint64_t m_size = 0;       // bytes written so far
    std::uint64_t m_moviStart = 0;  // offset of the movi LIST
    int m_frames = 0;
    bool m_open = false;
    const char* m_message = nullptr;
    int m_errno = 0;
};

// One chunk of the video stream as the reader found it: the stream's sample number, where its
// data begins in the file, its size (0 for an empty sample) and its key-frame flag.
struct AviChunk
{
    std::uint32_t sample = 0;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    bool keyFrame = false;
};

// What ReadAviFile finds in a film with one video stream.
struct AviInfo
{
    // Main header (avih).
    std::uint32_t microSecPerFrame = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t streams = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Stream header (strh) of the first stream.
    std::string streamType;  // four characters, "vids"
    std::uint32_t handler = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;  // in samples
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t quality = 0;
    std::uint32_t sampleSize = 0;
    std::int16_t frame[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // Stream format (strf): the frames' BITMAPINFOHEADER and colour table.
    std::vector<std::uint8_t> format;
    // Every chunk of stream 0, in sample order, taken from idx1 when the file has one, else from
    // the movi list.
    std::vector<AviChunk> chunks;

    // The chunks that hold a picture.
    int FrameCount() const;
    // length x scale / rate.
    double DurationSeconds() const;
};

// Reads the headers and the index of the film at path. The file is untrusted: every size is
// checked against the file, and anything that is not a film with a video stream gives 0 with a
// fixed message (info then holds what was read before the fault).
int ReadAviFile(const std::string& path, AviInfo& info, const char*& message);

// Reads the picture of chunk (one of info.chunks with a size) as a packed DIB of the stream's
// format. Returns 0 with a fixed message when the chunk does not fit that format or the file.
int ReadAviFrame(const std::string& path, const AviInfo& info, const AviChunk& chunk,
                 PackedDib& dib, const char*& message);

}  // namespace quarvel
