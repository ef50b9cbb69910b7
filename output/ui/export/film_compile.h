// Run > "Compile Frames to &AVI" without widgets: the rendered frames of a polygonized animation,
// taken from the time curve's points in order, written at once as the film in the film's
// temporary file. The films of window-drawn animations are written while they run (the
// animation frames control), so for those models the command only says that the film is there.
#pragma once

#include "output/film.h"
#include "output/ui/export/export_logic.h"

namespace quarvel {

class CModel;
class Messenger;

inline constexpr char kMsgFilmBuilt[] =
    "The animated film has been built successfuly.\nUse \"View\" menu to access it.";
inline constexpr char kMsgNoReadyFrames[] =
    "There are no ready animation frames.\nOperation canceled.";
inline constexpr char kMsgMakeFilmFailed[] = "Make film operation failed.";
inline constexpr char kMsgFilmRenderBusy[] =
    "The exporting function is disallowed when the rendering proccess active";

// The rendered time points of targets as film frames, in time-curve order, at the screen's
// colour depth (24-bit DIBs). Points without a rendered frame are skipped. A frame whose capture
// has another size than the first frame's (its window was resized meanwhile) is scaled to the
// first frame's size, so that one resized window does not cost the whole film. A capture that
// fails ends the frames there and Failed() tells it, so that CompileFilm writes no short film.
class CTimePointFrameSource : public FilmFrameSource
{
public:
    explicit CTimePointFrameSource(IExportTargets& targets) : m_targets(targets) {}
    int FirstFrame(PackedDib& dib) override;
    int NextFrame(PackedDib& dib) override;
    bool Failed() const override { return m_failed; }

private:
    IExportTargets& m_targets;
    int m_next = 0;  // 0-based index of the next point to look at
    int m_width = 0;
    int m_height = 0;
    bool m_failed = false;
};

// Nearest-neighbour scaling of image to width x height (both > 0).
RgbImage ScaleImage(const RgbImage& image, int width, int height);

// The command, in this order of checks:
//  - the model's first object is not drawn as a solid (a plot or function graph model): "The
//    animated film has been built successfuly..." at once, the film untouched. An empty model
//    goes on: the frames kept with the time points were rendered from the animation's own copy
//    of the model, and compiling them is still what the user asks for;
//  - renderIdle false: the warning kMsgFilmRenderBusy;
//  - no time point has a rendered frame: kMsgNoReadyFrames;
//  - else the film's reservation is released, the film compiled into its path and the
//    reservation taken back (the film is then ready whatever the outcome), and the result said:
//    kMsgFilmBuilt, or kMsgMakeFilmFailed when the film could not be written (the file then
//    holds the film before, or nothing).
// Returns 1 when a film was written.
int CompileFramesToAvi(const CModel& model, bool renderIdle, IExportTargets& targets,
                       CFilmTempFile& film, Messenger& messenger);

}  // namespace quarvel
