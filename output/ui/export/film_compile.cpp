/*
 * Turns the rendered points of the time curve into a film. CompileFramesToAvi makes its checks,
 * then lets CompileFilm pull pictures one at a time from CTimePointFrameSource, which captures
 * each rendered point, fits it to the first picture's size and packs it as a DIB. FirstFrame must
 * come before NextFrame in each pass, as it resets the position, size and failure flag.
 */
#include "output/ui/export/film_compile.h"

#include "model/model.h"
#include "sources/messenger.h"

namespace quarvel {

RgbImage ScaleImage(const RgbImage& image, int width, int height)
{
    RgbImage scaled;
    // Unusable sizes, or a pixel count that does not match them, give an empty image.
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        return scaled;
    }
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rounds down, so the source row stays below image.height: 2 rows stretched to 4 are read
        // as 0, 0, 1, 1, and 4 shrunk to 2 as 0, 2.
        const long long sy = static_cast<long long>(y) * image.height / height;
        for (int x = 0; x < width; ++x) {
            const long long sx = static_cast<long long>(x) * image.width / width;
            scaled.pixels[static_cast<std::size_t>(y) * width + x] =
                image.pixels[static_cast<std::size_t>(sy * image.width + sx)];
        }
    }
    return scaled;
}

int CTimePointFrameSource::FirstFrame(PackedDib& dib)
{
    m_next = 0;
    m_width = 0;
    m_height = 0;
    m_failed = false;
    return NextFrame(dib);
}

int CTimePointFrameSource::NextFrame(PackedDib& dib)
{
    const int count = m_targets.TimePointCount();
    while (m_next < count) {
        const int index = m_next++;
        if (!m_targets.TimePointRendered(index)) {
            continue;
        }
        RgbImage image;
        if (!m_targets.CaptureTimePoint(index, image)) {
            m_failed = true;
            // Moving to the end makes later calls return 0 without another capture; m_failed tells
            // this from a normal end.
            m_next = count;
            return 0;
        }
        // Width 0 means no picture has been taken yet, so this one sets the film's size.
        if (m_width == 0) {
            m_width = image.width;
            m_height = image.height;
        } else if (image.width != m_width || image.height != m_height) {
            image = ScaleImage(image, m_width, m_height);
        }
        if (!BitmapToDib(image, 0, dib)) {
            m_failed = true;
            m_next = count;
            return 0;
        }
        return 1;
    }
    return 0;
}

int CompileFramesToAvi(const CModel& model, bool renderIdle, IExportTargets& targets,
                       CFilmTempFile& film, Messenger& messenger)
{
    if (model.Count() > 0 && !model.IsSolidModel()) {
        messenger.Ask(kMsgFilmBuilt, MsgIcon::kInformation, MsgButtons::kOk);
        return 0;
    }
    if (!renderIdle) {
        messenger.Ask(kMsgFilmRenderBusy, MsgIcon::kWarning, MsgButtons::kOk);
        return 0;
    }
    bool anyRendered = false;
    for (int i = 0, n = targets.TimePointCount(); i < n && !anyRendered; ++i) {
        anyRendered = targets.TimePointRendered(i);
    }
    if (!anyRendered) {
        messenger.Ask(kMsgNoReadyFrames, MsgIcon::kInformation, MsgButtons::kOk);
        return 0;
    }
    CTimePointFrameSource frames(targets);
    // Released first because CompileFilm writes to this same path; TakeBack follows on success and
    // failure alike.
    film.Release();
    const int ok = CompileFilm(film.Path(), frames);
    film.TakeBack();
    messenger.Ask(ok ? kMsgFilmBuilt : kMsgMakeFilmFailed,
                  ok ? MsgIcon::kInformation : MsgIcon::kError, MsgButtons::kOk);
    return ok;
}

}  // namespace quarvel
