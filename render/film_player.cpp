/*
 * Indexes an AVI film and keeps the clock of its playback. Open gathers the chunks that hold a
 * picture; the other methods address them by 0-based index, and ReadFrame goes back to the file
 * for each picture. There is no timer here: the caller waits for FrameDurationMs and then calls
 * Advance.
 */
#include "render/film_player.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {
constexpr char kMsgNoFrames[] = "the film holds no frames";
constexpr char kMsgNoSuchFrame[] = "there is no such frame";
}  // namespace

int CFilmPlayer::Open(const std::string& path, const char*& message)
{
    m_path = path;
    m_info = AviInfo{};
    m_frames.clear();
    m_position = 0;
    m_playing = false;
    AviInfo info;
    if (!ReadAviFile(path, info, message)) {
        return 0;
    }
    std::vector<AviChunk> frames;
    // An empty chunk brings no new picture, so it is left out and its time goes to the picture
    // before it.
    for (const AviChunk& chunk : info.chunks) {
        if (chunk.size > 0) {
            frames.push_back(chunk);
        }
    }
    if (frames.empty() || info.rate == 0 || info.scale == 0) {
        message = kMsgNoFrames;
        return 0;
    }
    m_info = std::move(info);
    m_frames = std::move(frames);
    return 1;
}

int CFilmPlayer::FrameDurationMs(int k) const
{
    if (k < 0 || k >= FrameCount()) {
        return 1;
    }
    const std::uint64_t first = m_frames[static_cast<std::size_t>(k)].sample;
    std::uint64_t next = first + 1;
    if (k + 1 < FrameCount()) {
        next = m_frames[static_cast<std::size_t>(k) + 1].sample;
    } else if (m_info.length > first) {
        next = m_info.length;
    }
    // At rate 25 and scale 1, pictures at samples 0 and 3 give the first one 3 * 1000 * 1 / 25 =
    // 120 ms.
    const double samples = next > first ? static_cast<double>(next - first) : 1.0;
    const double ms = samples * 1000.0 * m_info.scale / m_info.rate;
    // A hostile header cannot stop the clock for hours, nor make it spin.
    return static_cast<int>(std::clamp(ms, 1.0, 10000.0));
}

int CFilmPlayer::ReadFrame(int k, PackedDib& dib, const char*& message) const
{
    if (k < 0 || k >= FrameCount()) {
        message = kMsgNoSuchFrame;
        return 0;
    }
    return ReadAviFrame(m_path, m_info, m_frames[static_cast<std::size_t>(k)], dib, message);
}

void CFilmPlayer::Seek(int k)
{
    m_position = FrameCount() == 0 ? 0 : std::clamp(k, 0, FrameCount() - 1);
}

void CFilmPlayer::Play()
{
    if (FrameCount() == 0) {
        return;
    }
    if (m_position >= FrameCount() - 1) {
        m_position = 0;
    }
    m_playing = true;
}

bool CFilmPlayer::Advance()
{
    if (!m_playing) {
        return false;
    }
    if (m_position + 1 >= FrameCount()) {
        m_playing = false;
        return false;
    }
    ++m_position;
    // With 3 frames, the step from 1 to 2 returns true and already ends the play.
    if (m_position + 1 >= FrameCount()) {
        m_playing = false;  // the last frame stays on screen
    }
    return true;
}

}  // namespace quarvel
