/*
 * Writes uncompressed video to an AVI file and reads such a film back as packed DIBs. The writer
 * is used in the order Open, AddFrame for each picture, Finish: Open lays down the headers with
 * some sizes left 0, chunks are then appended while their index grows in memory, and Finish
 * appends that index, patches the sizes and commits the file onto the target. A failed write drops
 * the whole film and leaves the target alone. For reading, ReadAviFile collects the headers and a
 * table of chunk positions, and ReadAviFrame joins the stored format with one chunk's bytes to
 * rebuild a DIB.
 */
#include "output/avi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace quarvel {

namespace {

// Goes into the flags of the main header, while the next constant, though equal in value, marks a
// single index entry.
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kMainHeaderSize = 56;
constexpr std::uint32_t kStreamHeaderSize = 56;
// Fixed places in the file, for the fields patched by Finish (see the layout in avi.h).
constexpr std::uint64_t kOffRiffSize = 4;
constexpr std::uint64_t kOffTotalFrames = 32 + 16;    // avih data starts at 32
// Both places can be constants because the only part of the headers that varies in length, the
// strf format, comes after them. The 108 is 32 + 56 for the main header, 12 for the strl list and
// 8 for the strh chunk header.
constexpr std::uint64_t kOffStreamLength = 108 + 32;  // strh data starts at 108

// Copies exactly four characters and no terminator, so p needs room for four bytes only.
void PutFourCc(std::uint8_t* p, const char* fourCc)
{
    std::memcpy(p, fourCc, 4);
}

// RIFF chunks start at even offsets: a chunk of odd size is followed by a pad byte.
std::uint64_t Even(std::uint32_t size)
{
    // Widened before the addition so that the largest odd 32-bit size does not wrap to 0. A size
    // of 5 gives 6, and 6 stays 6.
    return static_cast<std::uint64_t>(size) + (size & 1);
}

// The format is everything in the DIB before its bits. It is written once, in strf, so a frame
// whose leading bytes differ could not be described by the file. Comparing the lengths first keeps
// memcmp inside both buffers.
bool SameFormat(const std::vector<std::uint8_t>& format, const PackedDib& frame)
{
    return frame.BitsOffset() == format.size() &&
           std::memcmp(frame.Bytes().data(), format.data(), format.size()) == 0;
}

}  // namespace

// Ends the film for good: Abort drops the temporary file and closes the writer, so later AddFrame
// calls are refused. Returning 0 lets callers pass the failure on in one statement.
int AviWriter::Fail(const char* message, int errorNumber)
{
    m_message = message;
    m_errno = errorNumber;
    Abort();
    return 0;
}

int AviWriter::Open(const std::string& path, const PackedDib& first)
{
    // A film still open from an earlier call is dropped here, without being committed.
    Abort();
    m_message = nullptr;
    m_errno = 0;
    if (first.Empty()) {
        m_message = "no frame to start the film with";
        return 0;
    }
    try {
        // Kept for the life of the film, since AddFrame compares every later frame with it.
        // Copying it before the file is opened means that running out of memory here leaves no
        // temporary file to remove.
        m_format.assign(first.Bytes().begin(),
                        first.Bytes().begin() + static_cast<std::ptrdiff_t>(first.BitsOffset()));
        m_index.clear();
    } catch (const std::bad_alloc&) {
        m_message = "out of memory while writing the film";
        return 0;
    }
    if (!m_file.Open(path)) {
        m_message = m_file.Message();
        m_errno = m_file.ErrorNumber();
        return 0;
    }
    const std::uint32_t formatSize = static_cast<std::uint32_t>(m_format.size());
    // A list's size counts its 4-byte type and all that follows, but not the 8 bytes of "LIST" and
    // the size itself. The format is counted with its pad byte.
    const auto strlSize =
        static_cast<std::uint32_t>(4 + 8 + kStreamHeaderSize + 8 + Even(formatSize));
    const std::uint32_t hdrlSize = 4 + 8 + kMainHeaderSize + 8 + strlSize;
    const std::uint32_t imageSize = first.ImageSize();
    const std::uint32_t width = static_cast<std::uint32_t>(first.Width());
    const std::uint32_t height = static_cast<std::uint32_t>(first.Height());

    // Holds everything up to and including the "movi" type, zeroed so that fields not set below
    // are 0. With a 40-byte format strlSize is 116, hdrlSize is 192 and the buffer is 12 + 8 + 192
    // + 12 = 224 bytes.
    std::vector<std::uint8_t> h(12 + 8 + hdrlSize + 12, 0);
    std::uint8_t* p = h.data();
    PutFourCc(p, "RIFF");  // size patched by Finish
    PutFourCc(p + 8, "AVI ");
    PutFourCc(p + 12, "LIST");
    WriteLe32(p + 16, hdrlSize);
    PutFourCc(p + 20, "hdrl");
    PutFourCc(p + 24, "avih");
    WriteLe32(p + 28, kMainHeaderSize);
    std::uint8_t* avih = p + 32;
    // Adding half the rate rounds to the nearest microsecond: a scale of 1 and a rate of 15 would
    // give 66667 instead of 66666.
    WriteLe32(avih + 0, (1000000u * kAviScale + kAviRate / 2) / kAviRate);  // per sample
    // Bytes per second. Only one sample in kAviSamplesPerFrame carries an image, hence the
    // division, and the product is taken in 64 bits because a large image times the rate can pass
    // 32.
    WriteLe32(avih + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(imageSize) *
                                                   kAviRate / (kAviScale * kAviSamplesPerFrame)));
    WriteLe32(avih + 12, kAvifHasIndex);
    // avih + 16: total frames, patched by Finish.
    WriteLe32(avih + 24, 1);  // streams
    WriteLe32(avih + 28, imageSize);
    WriteLe32(avih + 32, width);
    WriteLe32(avih + 36, height);
    std::uint8_t* strl = avih + kMainHeaderSize;
    PutFourCc(strl, "LIST");
    WriteLe32(strl + 4, strlSize);
    PutFourCc(strl + 8, "strl");
    PutFourCc(strl + 12, "strh");
    WriteLe32(strl + 16, kStreamHeaderSize);
    std::uint8_t* strh = strl + 20;
    PutFourCc(strh, "vids");
    // Handler, flags, priority, language and initial frames stay 0.
    WriteLe32(strh + 20, kAviScale);
    WriteLe32(strh + 24, kAviRate);
    // strh + 28: start 0; strh + 32: length, patched by Finish.
    WriteLe32(strh + 36, imageSize);  // suggested buffer size
    // Quality and sample size stay 0; the frame rectangle is 0, 0, width, height.
    WriteLe16(strh + 52, static_cast<std::uint16_t>(width));
    WriteLe16(strh + 54, static_cast<std::uint16_t>(height));
    std::uint8_t* strf = strh + kStreamHeaderSize;
    PutFourCc(strf, "strf");
    WriteLe32(strf + 4, formatSize);
    std::memcpy(strf + 8, m_format.data(), formatSize);
    std::uint8_t* movi = strf + 8 + Even(formatSize);
    // Position of the movi list's "LIST" tag, 212 with a 40-byte format. Finish finds the size
    // field 4 bytes further on, and index offsets count from the type 8 bytes further on.
    m_moviStart = static_cast<std::uint64_t>(movi - p);
    PutFourCc(movi, "LIST");  // size patched by Finish
    PutFourCc(movi + 8, "movi");

    if (!m_file.Write(h.data(), h.size())) {
        return Fail(m_file.Message(), m_file.ErrorNumber());
    }
    m_size = h.size();
    m_frames = 0;
    // Set only once the headers are written, so AddFrame and Finish cannot run on a film that
    // failed to start.
    m_open = true;
    return 1;
}

// Appends one chunk with its pad byte and records it in the index. The stored size leaves the pad
// out, while m_size includes it. Any failure goes through Fail, so file and index cannot drift
// apart in a film that goes on.
int AviWriter::WriteChunk(const std::uint8_t* data, std::uint32_t size, std::uint32_t flags)
{
    std::uint8_t header[8];
    PutFourCc(header, "00db");  // stream 0, uncompressed DIB
    WriteLe32(header + 4, size);
    const std::uint8_t pad = 0;
    if (!m_file.Write(header, sizeof header) || !m_file.Write(data, size) ||
        ((size & 1) != 0 && !m_file.Write(&pad, 1))) {
        return Fail(m_file.Message(), m_file.ErrorNumber());
    }
    try {
        // m_size is still the position of this chunk's header here, so it must be advanced only
        // afterwards. With m_moviStart at 212 the first chunk lies at 224 and gets offset 4; after
        // a 1000-byte image the next one gets 1012.
        m_index.push_back({flags, static_cast<std::uint32_t>(m_size - (m_moviStart + 8)), size});
    } catch (const std::bad_alloc&) {
        return Fail("out of memory while writing the film", 0);
    }
    m_size += 8 + Even(size);
    return 1;
}

int AviWriter::AddFrame(const PackedDib& frame)
{
    if (!m_open) {
        m_message = "the film is not open";
        return 0;
    }
    // A refused frame, here or by the size limit below, has written nothing and leaves the film
    // open. The caller can still add other frames or call Finish to keep what it has.
    if (frame.Empty() || !SameFormat(m_format, frame)) {
        m_message = "the frame differs in size or format from the first";
        return 0;
    }
    // The frame, the empty samples after it, their index entries and the index header.
    const std::uint64_t grow =
        8 + Even(frame.ImageSize()) + 8 * (kAviSamplesPerFrame - 1) + 16 * kAviSamplesPerFrame;
    // Counts what is on disk, the index owed for the chunks so far and the 8-byte index header,
    // plus the new frame's share. Checking before writing ensures that Finish always has room for
    // its index within the limit.
    if (m_size + 16 * m_index.size() + 8 + grow > kMaxAviBytes) {
        m_message = "the film is too large";
        return 0;
    }
    if (!WriteChunk(frame.Bits(), frame.ImageSize(), kAviifKeyFrame)) {
        return 0;
    }
    // The remaining samples of the frame are chunks without data. They take up playing time but
    // are not marked as key frames, and AviInfo::FrameCount leaves them out.
    for (std::uint32_t i = 1; i < kAviSamplesPerFrame; ++i) {
        if (!WriteChunk(nullptr, 0, 0)) {
            return 0;
        }
    }
    ++m_frames;
    return 1;
}

int AviWriter::Finish()
{
    if (!m_open) {
        // After a failure the film is already closed, so the message that explains it is kept
        // rather than replaced by the general one.
        m_message = m_message != nullptr ? m_message : "the film is not open";
        return 0;
    }
    // The movi list ends here; the index appended next lies outside it but inside the RIFF chunk.
    const std::uint64_t moviEnd = m_size;
    std::vector<std::uint8_t> index;
    try {
        index.resize(8 + 16 * m_index.size());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory while writing the film", 0);
    }
    PutFourCc(index.data(), "idx1");
    WriteLe32(index.data() + 4, static_cast<std::uint32_t>(16 * m_index.size()));
    for (std::size_t i = 0; i < m_index.size(); ++i) {
        std::uint8_t* e = index.data() + 8 + 16 * i;
        PutFourCc(e, "00db");
        WriteLe32(e + 4, m_index[i].flags);
        WriteLe32(e + 8, m_index[i].offset);
        WriteLe32(e + 12, m_index[i].size);
    }
    const std::uint64_t total = moviEnd + index.size();
    std::uint8_t riff[4], samples[4], movi[4];
    WriteLe32(riff, static_cast<std::uint32_t>(total - 8));
    // Counts samples, the empty ones included, not pictures: both patched length fields are in the
    // unit that the scale and rate describe.
    WriteLe32(samples, static_cast<std::uint32_t>(m_index.size()));
    // Counted from the "movi" type, so a list without chunks has size 4.
    WriteLe32(movi, static_cast<std::uint32_t>(moviEnd - (m_moviStart + 8)));
    // The index must go first because it is appended at the end, and Commit last because the
    // patches need the temporary file still open. The first step that fails stops the rest, so a
    // film with unpatched sizes never reaches the target.
    if (!m_file.Write(index.data(), index.size()) || !m_file.WriteAt(kOffRiffSize, riff, 4) ||
        !m_file.WriteAt(kOffTotalFrames, samples, 4) ||
        !m_file.WriteAt(kOffStreamLength, samples, 4) ||
        !m_file.WriteAt(m_moviStart + 4, movi, 4) || !m_file.Commit()) {
        return Fail(m_file.Message(), m_file.ErrorNumber());
    }
    m_open = false;
    return 1;
}

// Leaves m_message and m_errno as they are, which Fail and Finish rely on to report the cause
// afterwards.
void AviWriter::Abort()
{
    m_file.Abort();
    m_open = false;
}

// ---- Reader ----

namespace {

struct FileCloser
{
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never leads to
    // fclose on null.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reading at offsets of an untrusted file whose size is known.
class RiffSource
{
public:
    int Open(const std::string& path)
    {
        m_file.reset(std::fopen(path.c_str(), "rb"));
        if (!m_file || ::fseeko(m_file.get(), 0, SEEK_END) != 0) {
            return 0;
        }
        const off_t size = ::ftello(m_file.get());
        if (size < 0) {
            return 0;
        }
        m_size = static_cast<std::uint64_t>(size);
        return 1;
    }
    std::uint64_t Size() const { return m_size; }
    int Read(std::uint64_t offset, void* data, std::size_t size)
    {
        // Comparing with what is left after offset avoids a sum that could wrap. In a 100-byte
        // file, 8 bytes at offset 96 are refused because only 4 remain.
        if (offset > m_size || size > m_size - offset) {
            return 0;
        }
        return ::fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(data, 1, size, m_file.get()) == size;
    }

private:
    FilePtr m_file;
    std::uint64_t m_size = 0;
};

// Header lists are small; anything larger is not one of ours nor a sane film.
constexpr std::uint32_t kMaxHeaderList = 1 << 20;
// idx1 entries are 16 bytes; the file size bounds their number already.

bool Is(const std::uint8_t* p, const char* fourCc)
{
    return std::memcmp(p, fourCc, 4) == 0;
}

// Parses the hdrl list body (after its "hdrl" type).
int ParseHeaders(const std::vector<std::uint8_t>& list, AviInfo& info, const char*& message)
{
    // Chunks are taken in file order: strf counts only after a strh, and avih must come before the
    // stream list, since the walk ends with that list.
    bool haveMain = false, haveStream = false, haveFormat = false;
    // Walks chunks in [begin, end) of list; LIST strl of the first stream is entered.
    std::size_t at = 0;
    std::size_t end = list.size();
    while (at + 8 <= end) {
        const std::uint8_t* c = list.data() + at;
        const std::uint32_t size = ReadLe32(c + 4);
        // The loop condition guarantees that at least 8 bytes remain, so the subtraction cannot
        // wrap.
        if (size > end - at - 8) {
            message = "the film's headers are cut short";
            return 0;
        }
        const std::uint8_t* data = c + 8;
        if (Is(c, "avih") && size >= kMainHeaderSize) {
            info.microSecPerFrame = ReadLe32(data);
            info.totalFrames = ReadLe32(data + 16);
            info.streams = ReadLe32(data + 24);
            info.width = ReadLe32(data + 32);
            info.height = ReadLe32(data + 36);
            haveMain = true;
        } else if (Is(c, "LIST") && size >= 4 && Is(data, "strl") && !haveStream) {
            // Enter the first stream's list: continue with its chunks, then stop there.
            at += 12;
            // size includes the 4-byte type that at has just passed. For a list at 64 of size 116,
            // at becomes 76 and end 188. Lowering end is what keeps the streams after the first
            // from being read.
            end = at + size - 4;
            continue;
        } else if (Is(c, "strh") && size >= kStreamHeaderSize && !haveStream) {
            info.streamType.assign(reinterpret_cast<const char*>(data), 4);
            info.handler = ReadLe32(data + 4);
            info.scale = ReadLe32(data + 20);
            info.rate = ReadLe32(data + 24);
            info.start = ReadLe32(data + 28);
            info.length = ReadLe32(data + 32);
            info.suggestedBufferSize = ReadLe32(data + 36);
            info.quality = ReadLe32(data + 40);
            info.sampleSize = ReadLe32(data + 44);
            for (int k = 0; k < 4; ++k) {
                info.frame[k] = static_cast<std::int16_t>(ReadLe16(data + 48 + 2 * k));
            }
            haveStream = true;
        } else if (Is(c, "strf") && haveStream && !haveFormat) {
            info.format.assign(data, data + size);
            haveFormat = true;
        }
        // The pad byte of a last odd chunk may carry at one past end; the loop condition then
        // simply stops the walk.
        at += 8 + static_cast<std::size_t>(Even(size));
    }
    if (!haveMain || !haveStream || !haveFormat) {
        message = "the film has no video stream header";
        return 0;
    }
    if (info.streamType != "vids") {
        message = "the film's first stream is not video";
        return 0;
    }
    return 1;
}

}  // namespace

int AviInfo::FrameCount() const
{
    int n = 0;
    for (const AviChunk& c : chunks) {
        // Empty chunks are samples that only prolong the picture before them, so they are not
        // frames.
        n += c.size > 0 ? 1 : 0;
    }
    return n;
}

double AviInfo::DurationSeconds() const
{
    // Multiplying as double avoids a 32-bit overflow: 90 samples at scale 1 and rate 30 last 3
    // seconds. A rate of 0 from a damaged header gives 0 instead of a division by zero.
    return rate == 0 ? 0.0 : static_cast<double>(length) * scale / rate;
}

int ReadAviFile(const std::string& path, AviInfo& info, const char*& message)
{
    info = AviInfo{};
    RiffSource file;
    if (!file.Open(path)) {
        message = "cannot read the film";
        return 0;
    }
    std::uint8_t head[12];
    if (!file.Read(0, head, 12) || !Is(head, "RIFF") || !Is(head + 8, "AVI ")) {
        message = "the file is not an AVI film";
        return 0;
    }
    // The RIFF size may overstate a cut file; walk no further than the file.
    const std::uint64_t end = std::min<std::uint64_t>(file.Size(), 8ull + ReadLe32(head + 4));
    bool haveHeaders = false;
    std::uint64_t moviData = 0, moviEnd = 0;  // chunks of the movi list
    std::uint64_t indexAt = 0;
    std::uint32_t indexSize = 0;
    std::uint64_t at = 12;
    while (at + 8 <= end) {
        std::uint8_t c[12];
        if (!file.Read(at, c, 8)) {
            break;
        }
        const std::uint32_t size = ReadLe32(c + 4);
        // The list type is read only for a LIST with room for it; c has 12 bytes to hold it behind
        // the chunk header.
        const bool isList = Is(c, "LIST") && size >= 4 && file.Read(at + 8, c + 8, 4);
        if (isList && Is(c + 8, "hdrl") && !haveHeaders) {
            // Checked before the allocation below, so a false size in the file cannot demand a
            // huge buffer.
            if (size > kMaxHeaderList || size > end - at - 8) {
                message = "the film's headers are cut short";
                return 0;
            }
            std::vector<std::uint8_t> list(size - 4);
            if (!file.Read(at + 12, list.data(), list.size()) ||
                !ParseHeaders(list, info, message)) {
                // ParseHeaders sets a message whenever it fails and Read sets none, so a null
                // message here means the read failed.
                if (message == nullptr) {
                    message = "cannot read the film";
                }
                return 0;
            }
            haveHeaders = true;
        } else if (isList && Is(c + 8, "movi") && moviData == 0) {
            // The first movi list is the one used. Its end is held to the end of the walk, so a
            // film cut off inside the list can still be examined up to there.
            moviData = at + 12;
            moviEnd = std::min<std::uint64_t>(end, at + 8 + size);
        } else if (Is(c, "idx1") && indexSize == 0) {
            indexAt = at + 8;
            // at + 8 <= end holds in this loop, so the subtraction cannot wrap. An index cut short
            // keeps the entries that are there.
            indexSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, end - indexAt));
        }
        at += 8 + Even(size);
    }
    if (!haveHeaders) {
        message = "the film has no video stream header";
        return 0;
    }
    if (moviData == 0) {
        message = "the film has no frames list";
        return 0;
    }
    // Accepts the ids "00db" and "00dc"; chunks of other streams are passed over and get no sample
    // number.
    auto isStream0 = [](const std::uint8_t* id) {
        return id[0] == '0' && id[1] == '0' && ((id[2] == 'd' && (id[3] == 'b' || id[3] == 'c')));
    };
    std::uint32_t sample = 0;
    if (indexSize >= 16) {
        // Index offsets count from the "movi" type field; some writers use file offsets.
        std::uint8_t first[16];
        if (!file.Read(indexAt, first, 16)) {
            message = "cannot read the film's index";
            return 0;
        }
        // Position of the "movi" type. In a film from AviWriter with a 40-byte format it is 220,
        // and the first entry's offset 4 leads to the chunk at 224. If the id found there is not
        // the entry's own, or the place is past the list, offsets are taken from the start of the
        // file.
        std::uint64_t base = moviData - 4;
        std::uint8_t probe[4];
        if (ReadLe32(first + 8) + base + 4 > moviEnd ||
            !file.Read(ReadLe32(first + 8) + base, probe, 4) ||
            !Is(probe, reinterpret_cast<const char*>(first))) {
            base = 0;
        }
        // Rounds down, so an incomplete last entry is ignored.
        const std::uint32_t entries = indexSize / 16;
        std::vector<std::uint8_t> index(16 * static_cast<std::size_t>(entries));
        if (!file.Read(indexAt, index.data(), index.size())) {
            message = "cannot read the film's index";
            return 0;
        }
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = index.data() + 16 * static_cast<std::size_t>(i);
            if (!isStream0(e)) {
                continue;
            }
            AviChunk chunk;
            chunk.sample = sample++;
            // Adding 8 steps over the chunk's header to its data: 220 + 4 + 8 = 232 for the first
            // chunk in the example above.
            chunk.offset = base + ReadLe32(e + 8) + 8;
            chunk.size = ReadLe32(e + 12);
            chunk.keyFrame = (ReadLe32(e + 4) & kAviifKeyFrame) != 0;
            // Tests the offset first so that the subtraction cannot wrap. One bad entry rejects
            // the film, so callers never get a table with ranges outside the file.
            if (chunk.offset > file.Size() || chunk.size > file.Size() - chunk.offset) {
                message = "the film's index points past its end";
                return 0;
            }
            info.chunks.push_back(chunk);
        }
    } else {
        // No index: every chunk of the movi list is one sample; all are key frames.
        for (std::uint64_t c = moviData; c + 8 <= moviEnd;) {
            std::uint8_t h[8];
            if (!file.Read(c, h, 8)) {
                break;
            }
            const std::uint32_t size = ReadLe32(h + 4);
            if (isStream0(h)) {
                // Only a chunk of the video stream that runs past the list is an error; for
                // another stream the step below passes the end and the loop stops.
                if (size > moviEnd - c - 8) {
                    message = "the film's frames are cut short";
                    return 0;
                }
                info.chunks.push_back({sample++, c + 8, size, true});
            }
            c += 8 + Even(size);
        }
    }
    return 1;
}

int ReadAviFrame(const std::string& path, const AviInfo& info, const AviChunk& chunk,
                 PackedDib& dib, const char*& message)
{
    // Opened anew on each call, so info can be kept without holding the file open. The file may
    // have changed since the table was built, and Read checks the chunk's range against its
    // present size.
    RiffSource file;
    if (!file.Open(path)) {
        message = "cannot read the film";
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    try {
        // A packed DIB is the format followed directly by the image bits, so the chunk is read in
        // right behind a copy of the strf data.
        bytes = info.format;
        bytes.resize(info.format.size() + chunk.size);
    } catch (const std::bad_alloc&) {
        message = "out of memory while reading the film";
        return 0;
    }
    if (!file.Read(chunk.offset, bytes.data() + info.format.size(), chunk.size)) {
        message = "the frame lies past the end of the film";
        return 0;
    }
    if (!PackedDibFromBytes(std::move(bytes), dib)) {
        message = "the frame does not fit the film's format";
        return 0;
    }
    return 1;
}

}  // namespace quarvel
