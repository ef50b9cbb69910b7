// Films: the AVI files of CompileFilm and CFilmWriter read back by our reader and by ffprobe, the
// reservation of the film's temporary file, and CopyTo.
#include "output/film.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/avi.h"
#include "tests/output/test_files.h"

namespace quarvel {
namespace {

using testing::ListDir;
using testing::ScratchDir;
using testing::Slurp;

// A w x h picture filled with one colour and a marker pixel, so frames can be told apart.
RgbImage Picture(int w, int h, std::uint32_t color, int marker)
{
    // The marker overwrites one pixel with opaque white. Its index is taken modulo the pixel
    // count, so it lands inside the picture: at 16 x 9 (144 pixels) marker 3 hits pixel 3, and 150
    // would hit pixel 6. Both w and h must be above zero, as an empty picture would make the
    // modulo a division by zero.
    RgbImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w) * h, color);
    image.pixels[static_cast<std::size_t>(marker) % image.pixels.size()] = 0xFFFFFFFF;
    return image;
}

// The frame number k goes into the picture twice, as the green byte 40 * k and as the marker's
// position: k = 3 gives 0xFF007800 with pixel 3 white. Up to k = 6 (240) the product stays within
// that byte. A failed conversion is recorded as a test failure, but the DIB is still returned as
// it stands.
PackedDib Frame(int w, int h, int k, int bitCount = 24)
{
    PackedDib dib;
    EXPECT_EQ(BitmapToDib(Picture(w, h, 0xFF000000u | (40u * k) << 8, k), bitCount, dib), 1);
    return dib;
}

// The bits stored for frame k of a film must be those of the k-th frame given.
void ExpectFrames(const std::string& path, const std::vector<const PackedDib*>& want)
{
    // The ASSERT lines leave just this helper, so the calling test carries on after a mismatch.
    AviInfo info;
    const char* message = nullptr;
    ASSERT_EQ(ReadAviFile(path, info, message), 1) << message;
    std::size_t k = 0;
    for (const AviChunk& c : info.chunks) {
        // A film frame spans several samples, of which the first carries the picture and the rest
        // are empty chunks. An empty chunk holds nothing to decode from, so it must not be marked
        // as a key frame, and k does not move for it.
        if (c.size == 0) {
            EXPECT_FALSE(c.keyFrame);
            continue;
        }
        SCOPED_TRACE("frame " + std::to_string(k));
        // Stops before want[k] would read past its end when the film has more pictures than
        // expected; the check after the loop catches a film with fewer.
        ASSERT_LT(k, want.size());
        // With ten samples to a frame, the third picture (k = 2) must sit at sample 20.
        EXPECT_EQ(c.sample, kAviSamplesPerFrame * k);
        EXPECT_TRUE(c.keyFrame);
        PackedDib dib;
        ASSERT_EQ(ReadAviFrame(path, info, c, dib, message), 1) << message;
        // Bytes() starts with the bitmap header, so this compares size and depth along with the
        // pixels.
        EXPECT_EQ(dib.Bytes(), want[k]->Bytes());
        ++k;
    }
    EXPECT_EQ(k, want.size());
}

// Output of a command, or nullopt-like empty with ok = false when it could not run.
bool RunCommand(const std::string& command, std::string& output)
{
    // The output is kept even when the result is false, so that callers can print what the command
    // said. The command goes through the shell: an unknown program still opens a pipe, and it is
    // the shell's non-zero exit status that reports it.
    output.clear();
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return false;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
        output.append(buffer, n);
    }
    // pclose waits for the command to end, so the pipe has to be read to its end first; the result
    // is true just for exit status 0.
    return ::pclose(p) == 0;
}

bool HaveFfprobe()
{
    std::string out;
    return RunCommand("ffprobe -version 2>/dev/null", out);
}

// key=value lines of ffprobe's default writer.
std::map<std::string, std::string> Fields(const std::string& text)
{
    // Each line is split at its first '=', so a value may contain more of them. Lines without one
    // are passed over, a last line without a newline still counts, and a repeated key keeps its
    // last value.
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
        at = end + 1;
    }
    return fields;
}

TEST(Film, FiveFramesReadBackByOurReader)
{
    ScratchDir dir;
    std::vector<PackedDib> frames;
    for (int k = 0; k < 5; ++k) {
        // At 24 bits a row of 33 pixels takes 99 bytes and is padded to 100 in a DIB, so the odd
        // width brings the row padding into the comparison.
        frames.push_back(Frame(33, 20, k));
    }
    FrameListSource source({&frames[0], &frames[1], &frames[2], &frames[3], &frames[4]});
    const std::string path = dir / "film.avi";
    const char* message = nullptr;
    ASSERT_EQ(CompileFilm(path, source, &message), 1) << message;
    // The film must be the folder's one entry: no temporary file may stay beside it.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"film.avi"});

    AviInfo info;
    ASSERT_EQ(ReadAviFile(path, info, message), 1) << message;
    EXPECT_EQ(info.streamType, "vids");
    EXPECT_EQ(info.handler, 0u);
    EXPECT_EQ(info.scale, 1u);
    EXPECT_EQ(info.rate, 15u);
    EXPECT_EQ(info.start, 0u);
    EXPECT_EQ(info.quality, 0u);
    EXPECT_EQ(info.sampleSize, 0u);
    EXPECT_EQ(info.streams, 1u);
    EXPECT_EQ(info.width, 33u);
    EXPECT_EQ(info.height, 20u);
    // The largest chunk is one whole picture, so that is the buffer a player is told to reserve.
    EXPECT_EQ(info.suggestedBufferSize, frames[0].ImageSize());
    EXPECT_EQ((std::array<int, 4>{info.frame[0], info.frame[1], info.frame[2], info.frame[3]}),
              (std::array<int, 4>{0, 0, 33, 20}));
    // The stream format is the first frame's header (no colour table at 24 bits).
    EXPECT_EQ(info.format,
              std::vector<std::uint8_t>(frames[0].Bytes().begin(), frames[0].Bytes().begin() + 40));
    // FrameCount counts pictures, while the two lengths count samples: 5 pictures of 10 samples
    // each give 50, which at 15 samples a second lasts 3.33 seconds.
    EXPECT_EQ(info.FrameCount(), 5);
    EXPECT_EQ(info.length, 50u);
    EXPECT_EQ(info.totalFrames, 50u);
    EXPECT_DOUBLE_EQ(info.DurationSeconds(), 50.0 / 15.0);
    ExpectFrames(path, {&frames[0], &frames[1], &frames[2], &frames[3], &frames[4]});
}

TEST(Film, FfprobeReadsOurFilms)
{
    if (!HaveFfprobe()) {
        GTEST_SKIP() << "ffprobe is not installed (Debian package ffmpeg)";
    }
    ScratchDir dir;
    // A film of each writer: CompileFilm at the capture depth, CFilmWriter at 8 bits.
    std::vector<PackedDib> frames;
    for (int k = 0; k < 5; ++k) {
        // The width of 301 needs row padding at both depths: 903 bytes become 904 at 24 bits, and
        // 301 become 304 at 8 bits.
        frames.push_back(Frame(301, 200, k));
    }
    FrameListSource source({&frames[0], &frames[1], &frames[2], &frames[3], &frames[4]});
    ASSERT_EQ(CompileFilm(dir / "compiled.avi", source), 1);
    {
        // The inner block matters: the film reaches its path when the writer's destructor finishes
        // it, so the writer has to be gone before ffprobe opens the file.
        CFilmWriter writer(dir / "drawn.avi");
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(writer.AddFrame(Picture(301, 200, 0xFF336699, k)), 1);
        }
    }
    for (const char* name : {"compiled.avi", "drawn.avi"}) {
        SCOPED_TRACE(name);
        std::string out;
        // Standard error is merged into the output, so a complaint from ffprobe appears in the
        // failure message. The single quotes keep the shell from splitting the path.
        ASSERT_TRUE(
            RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                       "stream=codec_type,codec_name,pix_fmt,width,height,r_frame_rate,duration,"
                       "nb_frames,nb_read_frames -of default=noprint_wrappers=1 '" +
                           (dir / name) + "' 2>&1",
                       out))
            << out;
        std::map<std::string, std::string> f = Fields(out);
        EXPECT_EQ(f["codec_type"], "video");
        EXPECT_EQ(f["codec_name"], "rawvideo");
        // CFilmWriter stores 8-bit pictures with a colour table, CompileFilm the 24-bit frames as
        // given, hence the two pixel formats.
        EXPECT_EQ(f["pix_fmt"], std::string(name) == "drawn.avi" ? "pal8" : "bgr24");
        EXPECT_EQ(f["width"], "301");
        EXPECT_EQ(f["height"], "200");
        EXPECT_EQ(f["r_frame_rate"], "15/1");
        EXPECT_NEAR(std::atof(f["duration"].c_str()), 50.0 / 15.0, 1e-3) << out;
        // The empty chunks must not be decoded as frames, so ffprobe has to read 5 here, not 50.
        EXPECT_EQ(f["nb_read_frames"], "5") << out;
        // The packets that hold a picture: one per frame, at 0, 10/15, 20/15 ... seconds.
        ASSERT_TRUE(
            RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts,size "
                       "-of csv=p=0 '" +
                           (dir / name) + "' 2>&1",
                       out))
            << out;
        // The lines have the form pts,size. Those of size 0 are the empty chunks and are dropped;
        // of the others the time is kept, so "10,180800" adds "10" while "11,0" adds nothing.
        std::vector<std::string> pictures;
        std::size_t at = 0;
        while (at < out.size()) {
            // On a last line without a newline end is npos; the length end - at is then clipped by
            // substr to the rest of the text, and the last statement of the loop ends it.
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            if (line.find(',') != std::string::npos && line.substr(line.find(',') + 1) != "0") {
                pictures.push_back(line.substr(0, line.find(',')));
            }
            at = end == std::string::npos ? out.size() : end + 1;
        }
        EXPECT_EQ(pictures, (std::vector<std::string>{"0", "10", "20", "30", "40"})) << out;
    }
}

TEST(Film, MissingFramesAreSkipped)
{
    ScratchDir dir;
    std::vector<PackedDib> frames;
    for (int k = 0; k < 5; ++k) {
        frames.push_back(Frame(16, 9, k));
    }
    // The null entry stands for a frame that is missing. It leaves no gap in the film: the frame
    // after it moves up to sample 20, and the length is 4 x 10 = 40 samples instead of 50.
    FrameListSource source({&frames[0], &frames[1], nullptr, &frames[3], &frames[4]});
    const char* message = nullptr;
    ASSERT_EQ(CompileFilm(dir / "film.avi", source, &message), 1) << message;
    AviInfo info;
    ASSERT_EQ(ReadAviFile(dir / "film.avi", info, message), 1);
    EXPECT_EQ(info.FrameCount(), 4);
    EXPECT_EQ(info.length, 40u);
    ExpectFrames(dir / "film.avi", {&frames[0], &frames[1], &frames[3], &frames[4]});
}

TEST(Film, CompileFailuresLeaveWhatWasThere)
{
    ScratchDir dir;
    // The third picture is one column wider than the others, and eightBit has their size but
    // another depth, so size and format are each tested alone.
    const PackedDib a = Frame(16, 9, 0), b = Frame(16, 9, 1), wide = Frame(17, 9, 2);
    const PackedDib eightBit = Frame(16, 9, 3, 8);
    std::ofstream(dir / "old.avi") << "the previous film";
    ::mkdir((dir / "folder.avi").c_str(), 0755);
    struct Case
    {
        const char* name;
        std::string path;
        std::vector<const PackedDib*> frames;
    };
    // The cases share one folder, and each must leave it as it was for the next. In the case of
    // differing sizes the odd frame comes last, after two that match, so a film that has begun
    // well must still be given up.
    for (const Case& c :
         {Case{"no frames at all", dir / "old.avi", {}},
          Case{"only missing frames", dir / "old.avi", {nullptr, nullptr}},
          Case{"frames of differing sizes", dir / "old.avi", {&a, &b, &wide}},
          Case{"frames of differing formats", dir / "old.avi", {&a, &eightBit}},
          Case{"a missing folder", dir / "missing/film.avi", {&a, &b}},
          Case{"a folder", dir / "folder.avi", {&a, &b}}, Case{"no film file", "", {&a}},
          Case{"a full disk", "/dev/full", {&a, &b}}}) {
        SCOPED_TRACE(c.name);
        FrameListSource source(c.frames);
        // Starts as null so that the check below shows that the failing call itself supplied the
        // text.
        const char* message = nullptr;
        EXPECT_EQ(CompileFilm(c.path, source, &message), 0);
        ASSERT_NE(message, nullptr);
        EXPECT_GT(std::strlen(message), 0u);
        // The exact listing also rules out a temporary file left by the failed attempt.
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"folder.avi", "old.avi"}));
        EXPECT_EQ(Slurp(dir / "old.avi"), "the previous film");
    }
}

TEST(Film, WriterRefusesOtherSizesAndStopsAfterAFailure)
{
    ScratchDir dir;
    const std::string path = dir / "drawn.avi";
    std::vector<PackedDib> want;
    {
        CFilmWriter writer(path);
        // An empty image is refused without spoiling the writer, unlike a failed write further
        // down, after which the writer stays unusable.
        EXPECT_EQ(writer.AddFrame(RgbImage{}), 0);  // nothing to convert
        EXPECT_TRUE(writer.Usable());
        for (int k = 0; k < 3; ++k) {
            const RgbImage picture = Picture(20, 10, 0xFF00FF00, k);
            ASSERT_EQ(writer.AddFrame(picture), 1);
            want.emplace_back();
            // The expected frame comes from the same conversion at the writer's depth of 8 bits,
            // so the later comparison covers the colour table and the pixel indices too.
            ASSERT_EQ(BitmapToDib(picture, 8, want.back()), 1);
            // Other sizes are dropped; the writer goes on.
            EXPECT_EQ(writer.AddFrame(Picture(21, 10, 0xFF00FF00, k)), 0);
            EXPECT_EQ(writer.AddFrame(Picture(20, 11, 0xFF00FF00, k)), 0);
            EXPECT_TRUE(writer.Usable());
        }
        // Of the ten calls so far, the empty image and the six pictures of other sizes do not
        // count.
        EXPECT_EQ(writer.Frames(), 3);
        EXPECT_EQ(writer.Width(), 20);
        EXPECT_EQ(writer.Height(), 10);
        // Until it is finished, the film is not at its path.
        EXPECT_EQ(::access(path.c_str(), F_OK), -1);
    }
    // The destructor at the end of the block has finished the film and put it at its path; no
    // explicit Finish was needed.
    ExpectFrames(path, {&want[0], &want[1], &want[2]});
    AviInfo info;
    const char* message = nullptr;
    ASSERT_EQ(ReadAviFile(path, info, message), 1);
    // The colour table has 256 entries of 4 bytes, 1024 in all, after the 40-byte header.
    EXPECT_EQ(info.format.size(), 40u + 1024u);  // header and the 8-bit colour table

    // A writer whose first frame cannot be written stays unusable, even once the folder exists.
    const std::string later = dir / "later/film.avi";
    CFilmWriter failed(later);
    EXPECT_EQ(failed.AddFrame(Picture(4, 4, 0, 0)), 0);
    EXPECT_FALSE(failed.Usable());
    EXPECT_NE(failed.Message(), nullptr);
    EXPECT_EQ(failed.ErrorNumber(), ENOENT);
    // The folder is made only now, so the next AddFrame would succeed if the writer tried again.
    // It must not: a film begun late would lack its first frame.
    ASSERT_EQ(::mkdir((dir / "later").c_str(), 0755), 0);
    EXPECT_EQ(failed.AddFrame(Picture(4, 4, 0, 0)), 0);
    EXPECT_EQ(failed.Finish(), 0);
    EXPECT_EQ(ListDir(dir / "later"), std::vector<std::string>{});

    // A full disk fails the writer at the latest when it finishes, and leaves no file.
    CFilmWriter full("/dev/full");
    // Which call meets the error depends on buffering, so the loop stops early if a frame fails
    // and otherwise leaves the failure to Finish.
    for (int k = 0; k < 3 && full.Usable(); ++k) {
        full.AddFrame(Picture(64, 64, 0, k));
    }
    EXPECT_EQ(full.Finish(), 0);
    EXPECT_EQ(full.ErrorNumber(), ENOSPC);
    struct stat st;
    // Giving up the film must not delete or replace the target: /dev/full has to be a character
    // device afterwards.
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Film, ReaderRefusesBrokenFiles)
{
    ScratchDir dir;
    const PackedDib a = Frame(8, 8, 0), b = Frame(8, 8, 1);
    FrameListSource source({&a, &b});
    ASSERT_EQ(CompileFilm(dir / "good.avi", source), 1);
    const std::string good = Slurp(dir / "good.avi");
    // Every cut of the file is refused or read without passing its end; nothing crashes.
    for (std::size_t length : {0, 4, 11, 12, 20, 60, 100, 200, 300}) {
        SCOPED_TRACE("cut to " + std::to_string(length));
        std::ofstream(dir / "cut.avi", std::ios::binary) << good.substr(0, length);
        AviInfo info;
        const char* message = nullptr;
        EXPECT_EQ(ReadAviFile(dir / "cut.avi", info, message), 0);
        EXPECT_NE(message, nullptr);
    }
    // The index lies at the end of the file in entries of 16 bytes, so steps of 7 cut at different
    // places within an entry. The reader may accept such a file or refuse it, but a chunk it
    // reports must lie wholly inside the bytes that remain.
    for (std::size_t length = good.size() - 40; length < good.size(); length += 7) {
        SCOPED_TRACE("cut in the index at " + std::to_string(length));
        std::ofstream(dir / "cut.avi", std::ios::binary) << good.substr(0, length);
        AviInfo info;
        const char* message = nullptr;
        if (ReadAviFile(dir / "cut.avi", info, message) == 1) {
            for (const AviChunk& c : info.chunks) {
                EXPECT_LE(c.offset + c.size, length);
            }
        }
    }
    // Sizes that claim more than the file holds.
    std::string huge = good;
    // Offset 16 follows "RIFF", its size, "AVI " and "LIST", four bytes each. The value is chosen
    // to wrap: added in 32 bits to the list's start at 20 it gives 4, which would pass a careless
    // bounds check.
    WriteLe32(reinterpret_cast<std::uint8_t*>(huge.data()) + 16, 0xFFFFFFF0);  // hdrl size
    std::ofstream(dir / "huge.avi", std::ios::binary) << huge;
    AviInfo info;
    const char* message = nullptr;
    EXPECT_EQ(ReadAviFile(dir / "huge.avi", info, message), 0);
    EXPECT_EQ(ReadAviFile(dir / "missing.avi", info, message), 0);
}

// ---- The film's temporary file ----

TEST(FilmTempFile, ReservesTheFirstFreeSlotAndCleansUp)
{
    ScratchDir dir;
    std::string first, second;
    {
        CFilmTempFile a(dir.Path());
        // Both objects live at the same time, so the second finds slot 0 locked and moves on to
        // slot 1.
        CFilmTempFile b(dir.Path());  // the slot of a running modeller is not taken over
        ASSERT_TRUE(a.Reserved());
        ASSERT_TRUE(b.Reserved());
        first = a.Path();
        second = b.Path();
        EXPECT_EQ(first, dir / "~_tmp0.avi");
        EXPECT_EQ(second, dir / "~_tmp1.avi");
        // A reservation alone is not a film: the file exists, but nothing has been released and
        // taken back yet.
        EXPECT_EQ(a.FilmReady(), 0);
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"~_tmp0.avi", "~_tmp0.avi.lock",
                                                                 "~_tmp1.avi", "~_tmp1.avi.lock"}));
        // Release hands the path over to whoever writes the film, and until TakeBack the film does
        // not count as ready. TakeBack does not look at the contents: here nothing was written,
        // and the empty file still counts as ready and can be copied.
        a.Release();
        EXPECT_EQ(a.FilmReady(), 0);
        a.TakeBack();
        EXPECT_EQ(a.FilmReady(), 1);
        a.TakeBack();  // a take-back of a held reservation keeps it
        EXPECT_EQ(a.FilmReady(), 1);
        EXPECT_EQ(a.CopyTo(dir / "copy.avi"), 1);
    }
    // The destructors remove the films and their lock files; the copy belongs to the user and
    // stays.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"copy.avi"});
}

TEST(FilmTempFile, LeftoversOfACrashedRunAreCleaned)
{
    ScratchDir dir;
    // A crashed modeller left its film and its (no longer locked) lock file.
    std::ofstream(dir / "~_tmp0.avi") << "an old film";
    // The lock file exists but nobody holds a lock on it. A slot is taken by the lock, not by the
    // presence of the file.
    std::ofstream(dir / "~_tmp0.avi.lock");
    // A live modeller holds slot 1: its lock is held here by an open descriptor.
    std::ofstream(dir / "~_tmp1.avi") << "a live film";
    const int live = ::open((dir / "~_tmp1.avi.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(live, 0);
    // flock locks belong to the open file description, so this one blocks CFilmTempFile even
    // though both are in the same process.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    {
        CFilmTempFile crashed(dir.Path());
        EXPECT_EQ(crashed.Path(), dir / "~_tmp0.avi");
        EXPECT_EQ(Slurp(crashed.Path()), "");  // the leftover film is gone
        CFilmTempFile next(dir.Path());
        // Slot 0 is now held by the object above and slot 1 by the open descriptor, which leaves
        // slot 2.
        EXPECT_EQ(next.Path(), dir / "~_tmp2.avi");
        EXPECT_EQ(Slurp(dir / "~_tmp1.avi"), "a live film");
    }
    ::close(live);
    // Slots 0 and 2 went with their objects. The files of slot 1 stay, since they were never
    // reserved by either object.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"~_tmp1.avi", "~_tmp1.avi.lock"}));
}

TEST(FilmTempFile, NoSlotMeansNoFilm)
{
    ScratchDir dir;
    CFilmTempFile nowhere(dir / "missing");
    EXPECT_FALSE(nowhere.Reserved());
    EXPECT_EQ(nowhere.Path(), "");
    nowhere.TakeBack();
    // FilmReady follows TakeBack even without a reservation, so a ready film does not prove that
    // there is a file; CopyTo still has to report its own failure.
    EXPECT_EQ(nowhere.FilmReady(), 1);
    const char* message = nullptr;
    EXPECT_EQ(nowhere.CopyTo(dir / "copy.avi", &message), 0);
    EXPECT_NE(message, nullptr);
    CFilmWriter writer(nowhere.Path());
    EXPECT_EQ(writer.AddFrame(Picture(4, 4, 0, 0)), 0);
    EXPECT_FALSE(writer.Usable());
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

// The film's lifecycle as the animation runs it: release, write, take back, copy.
TEST(FilmTempFile, CopyToGivesExactlyTheFilm)
{
    ScratchDir dir;
    CFilmTempFile film(dir / "");
    ASSERT_TRUE(film.Reserved());
    struct Case
    {
        const char* name;
        std::size_t size;
    };
    for (const Case& c :
         {Case{"empty", 0}, Case{"short", 100}, Case{"two blocks", 1024}, Case{"uneven", 1500}}) {
        SCOPED_TRACE(c.name);
        film.Release();
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) {
            // Adding the size shifts the pattern, so the films begin differently: the one of 100
            // bytes starts with 100, the one of 1500 with 220 (1500 modulo 256).
            bytes[i] = static_cast<char>(i * 7 + c.size);
        }
        std::ofstream(film.Path(), std::ios::binary | std::ios::trunc) << bytes;
        film.TakeBack();
        // Over a longer file, and twice: the reader starts at the film's start each time.
        std::ofstream(dir / "export.avi") << std::string(5000, 'x');
        ASSERT_EQ(film.CopyTo(dir / "export.avi"), 1);
        ASSERT_EQ(film.CopyTo(dir / "export.avi"), 1);
        EXPECT_EQ(Slurp(dir / "export.avi"), bytes);
    }
    // A real film, written by CFilmWriter while released.
    film.Release();
    {
        CFilmWriter writer(film.Path());
        ASSERT_EQ(writer.AddFrame(Picture(10, 10, 0xFF0000FF, 1)), 1);
    }
    // The writer has to be destroyed before this call, because its destructor completes the file
    // that is about to be copied.
    film.TakeBack();
    ASSERT_EQ(film.CopyTo(dir / "export.avi"), 1);
    EXPECT_EQ(Slurp(dir / "export.avi"), Slurp(film.Path()));
    AviInfo info;
    const char* message = nullptr;
    EXPECT_EQ(ReadAviFile(dir / "export.avi", info, message), 1) << message;
    EXPECT_EQ(info.FrameCount(), 1);
}

TEST(FilmTempFile, FailedCopiesLeaveNoFile)
{
    ScratchDir dir;
    ::mkdir((dir / "films").c_str(), 0755);
    // The film lives in a folder of its own, so the listing of the outer folder shows just what
    // the copies leave there.
    CFilmTempFile film(dir / "films");
    ASSERT_TRUE(film.Reserved());
    film.Release();
    std::ofstream(film.Path(), std::ios::binary) << std::string(3000, 'f');
    film.TakeBack();
    ::mkdir((dir / "folder.avi").c_str(), 0755);
    std::ofstream(dir / "kept.avi") << "kept";
    struct Case
    {
        const char* name;
        std::string target;
        int errorNumber;
    };
    // Copying the film onto itself is refused before the system reports any error, hence the
    // expected number 0.
    for (const Case& c :
         {Case{"a folder", dir / "folder.avi", EISDIR},
          Case{"a missing folder", dir / "missing/film.avi", ENOENT},
          Case{"a full disk", "/dev/full", ENOSPC}, Case{"the film itself", film.Path(), 0}}) {
        SCOPED_TRACE(c.name);
        const char* message = nullptr;
        // Starts at -1 so that the 0 expected for the last case must have been stored by CopyTo.
        int errorNumber = -1;
        EXPECT_EQ(film.CopyTo(c.target, &message, &errorNumber), 0);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(errorNumber, c.errorNumber) << message;
        EXPECT_EQ(ListDir(dir.Path()),
                  (std::vector<std::string>{"films", "folder.avi", "kept.avi"}));
        // The film must survive each failure; opening it as its own target would have emptied it.
        EXPECT_EQ(Slurp(film.Path()), std::string(3000, 'f'));
    }
    // Released, the film is not there to copy.
    film.Release();
    // The refusal must come before the target is touched, so the old file keeps its contents.
    EXPECT_EQ(film.CopyTo(dir / "kept.avi"), 0);
    EXPECT_EQ(Slurp(dir / "kept.avi"), "kept");
}

}  // namespace
}  // namespace quarvel
