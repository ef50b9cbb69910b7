// Playback of the film without a media back end: the frames of an uncompressed AVI film read by
// our own bounds-checked reader (output/avi.h), and the clock that says which frame is on screen.
// Toolkit-free; the playback dialog (render/ui) drives it with a timer and shows each frame.
#pragma once

#include <string>
#include <vector>

#include "output/avi.h"
#include "output/dib.h"

namespace quarvel {

class CFilmPlayer
{
public:
    // Reads the film's headers and index. 0 with a fixed message when the file is missing,
    // truncated, corrupt or holds no picture; the player is then empty.
    int Open(const std::string& path, const char*& message);

    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    // Milliseconds frame k (0-based) stays on screen: its samples until the next picture (or the
    // stream's end) at the stream's rate; at least 1.
    int FrameDurationMs(int k) const;
    // Reads the picture of frame k from the file (which may have gone since Open). 0 with a
    // fixed message when it cannot be read.
    int ReadFrame(int k, PackedDib& dib, const char*& message) const;

    // The playing position and state.
    int Position() const { return m_position; }
    void Seek(int k);
    bool Playing() const { return m_playing; }
    void Play();  // from the start again when at the last frame
    void Pause() { m_playing = false; }
    // One timer tick after the current frame's duration: the next frame, or the end of play at
    // the last one. Returns true when the position changed.
    bool Advance();

private:
    std::string m_path;
    AviInfo m_info;
    std::vector<AviChunk> m_frames;  // the chunks that hold a picture
    int m_position = 0;
    bool m_playing = false;
};

}  // namespace quarvel
