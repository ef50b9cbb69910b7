// The one film of a running modeller: the temporary file that holds it (CFilmTempFile), the writer
// that appends the frames of a window-drawn animation one by one (CFilmWriter), and CompileFilm,
// which writes the rendered frames of a polygonized animation at once. The files are AVI films of
// output/avi.h.
#pragma once

#include <string>
#include <vector>

#include "output/avi.h"
#include "output/dib.h"

namespace quarvel {

// The user's temporary folder: $TMPDIR when it names a folder, else /tmp.
std::string UserTempFolder();

// The reservation of the film's temporary file "~_tmp%d.avi" (%d from 0 to 99) in a folder.
//
// A slot is held through an advisory lock (flock) on its lock file "~_tmp%d.avi.lock", kept for
// the whole life of the reservation, across Release: the lock vanishes with its process, so the
// film of a modeller that still runs is never taken over, while the files of one that crashed are
// found unlocked and cleaned (the old film is deleted) by the next modeller that takes the slot.
// The film file itself is held open for reading while reserved, as the film's reader for CopyTo;
// Release closes it so that a writer can replace the file.
class CFilmTempFile
{
public:
    // Reserves the first free slot in folder. When none of the hundred can be had, nothing is
    // held, Path() is empty and every writer of the film fails: taking over another modeller's
    // film would corrupt it.
    explicit CFilmTempFile(const std::string& folder = UserTempFolder());
    CFilmTempFile(const CFilmTempFile&) = delete;
    CFilmTempFile& operator=(const CFilmTempFile&) = delete;
    // Closes and deletes the film and its lock file.
    ~CFilmTempFile();

    // Film ready = 0; closes the film so that a writer or player can use the path.
    void Release();
    // Opens the path again (created empty when a writer left none) and sets film ready = 1,
    // whether or not the open succeeded. Taking back a held reservation reopens it, so the
    // reader sees the file a writer may have put at the path meanwhile.
    void TakeBack();
    // The full path of the reserved film; empty when no slot could be reserved.
    std::string Path() const { return m_path; }
    int FilmReady() const { return m_filmReady; }
    bool Reserved() const { return m_lock >= 0; }

    // Copies the film to target in blocks of 512 bytes, until a read returns fewer. The copy goes
    // to a temporary name and is renamed onto target, so target ends up holding exactly the film
    // or, after a failure, what it held before. Returns 0 with a fixed message (may be null) and
    // the system's error number (may be null) when the film is not held (released or never
    // reserved), target is the film itself, or reading or writing fails.
    int CopyTo(const std::string& target, const char** message = nullptr,
               int* errorNumber = nullptr) const;

private:
    std::string m_path;
    std::string m_lockPath;
    int m_lock = -1;  // descriptor holding the slot's lock
    int m_film = -1;  // descriptor of the film, open while reserved and not released
    int m_filmReady = 0;
};

// Appends the frames of a window-drawn animation to a film, one by one, as 8-bit DIBs with the
// film palette. The first frame fixes the size; a frame of another size is refused and the writer
// stays usable. Any failure to write makes the writer unusable for the rest of its life: every
// further frame is refused and the path keeps what it held before (no partial film).
class CFilmWriter
{
public:
    // width and height are -1 (fixed by the first frame) in every use.
    explicit CFilmWriter(std::string path, int width = -1, int height = -1);
    CFilmWriter(const CFilmWriter&) = delete;
    CFilmWriter& operator=(const CFilmWriter&) = delete;
    // Finishes the film when frames were added.
    ~CFilmWriter();

    // Converts bitmap to an 8-bit DIB and appends it at sample 10 x frames. Returns 0 when the
    // writer is unusable, the bitmap cannot be converted, its size differs from the first frame's,
    // the film has reached kMaxAviBytes (it keeps the frames it has), or the write fails (then
    // the writer becomes unusable).
    int AddFrame(const RgbImage& bitmap);
    // Completes the file (what destruction does). Returns 0 when the writer failed before or
    // completing fails; the writer is unusable afterwards either way. With no frames written,
    // nothing is written and the result is 1.
    int Finish();

    bool Usable() const { return m_usable; }
    int Frames() const { return m_frames; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Why the writer became unusable; null while it is usable.
    const char* Message() const { return m_message; }
    int ErrorNumber() const { return m_errno; }

private:
    void Fail(const char* message, int errorNumber);

    std::string m_path;
    int m_width;
    int m_height;
    AviWriter m_avi;
    int m_frames = 0;
    bool m_usable = true;
    const char* m_message = nullptr;
    int m_errno = 0;
};

// The frames of a film in film order. Both functions fill dib and return 1, or return 0 when no
// frame is left; a source skips the frames it does not have (time points not rendered). A source
// that returns 0 because a frame it has could not be made says so through Failed(), so that
// the film is not written short.
class FilmFrameSource
{
public:
    virtual ~FilmFrameSource() = default;
    virtual int FirstFrame(PackedDib& dib) = 0;
    virtual int NextFrame(PackedDib& dib) = 0;
    virtual bool Failed() const { return false; }
};

// A source over a list of frames in which a null entry is a frame that is missing.
class FrameListSource : public FilmFrameSource
{
public:
    explicit FrameListSource(std::vector<const PackedDib*> frames) : m_frames(std::move(frames)) {}
    int FirstFrame(PackedDib& dib) override;
    int NextFrame(PackedDib& dib) override;

private:
    std::vector<const PackedDib*> m_frames;
    std::size_t m_next = 0;
};

// Writes the film at path from frames: the first frame's format is the stream's, frame k goes to
// sample 10 k as a key frame. Every frame must have the first frame's size and format; a frame
// that differs fails the film ("the frame differs in size or format from the first"), since
// its rows would not fit the stream's. Returns 0 with a fixed message (may be null) and the
// system's error number (may be null) when there is no first frame ("there are no frames") or
// the film cannot be written; path then keeps what it held before.
int CompileFilm(const std::string& path, FilmFrameSource& frames, const char** message = nullptr,
                int* errorNumber = nullptr);

}  // namespace quarvel
