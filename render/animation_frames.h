// The animation frames control (dialog 145) without widgets: the frame shown, its labels, the
// navigation, the polygonized frames rendered one after another by the one render process and
// kept with their time points, and the film of a window-drawn animation, to which every frame
// shown is appended.
//
// The controller lives on the user-interface thread. Its worker body runs on the render worker
// and reaches the dialog only through IAnimationFramesView, whose Qt implementation posts every
// call to the user-interface thread; the navigation is hidden while the worker runs, so no
// command of the dialog overlaps it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "model/model.h"
#include "output/dib.h"
#include "output/film.h"
#include "render/render_job.h"
#include "render/render_process.h"
#include "render/time_curve.h"
#include "sources/messenger.h"

namespace quarvel {

inline constexpr char kMsgNoAutomaticFrames[] =
    "Sorry, automatic generation not supported for this type of function.";
inline constexpr char kMsgCloseWhileRendering[] =
    "Closing this dialog box is disallowed when the rendering proccess active";

enum AnimationRadio : int { RadioNext = 0, RadioPrevious = 1, RadioParticular = 2 };

// What the dialog shows for the current frame.
struct CAnimationLabels
{
    std::string group;  // "Current frame is %d of %d"
    std::string t[3];   // "T1 := %.3f" for a used variable, else " "
    std::string edit;   // the position, "%d"
    bool nextEnabled = false;
    bool previousEnabled = false;
    int radio = RadioNext;  // the selected radio after the update
};

// Dialog 145's controls. Called from the user-interface thread and from the render worker.
class IAnimationFramesView
{
public:
    virtual ~IAnimationFramesView() = default;
    virtual void SetLabels(const CAnimationLabels& labels) = 0;
    virtual void ShowNavigation(bool shown) = 0;
};

// The one window of a window-drawn animation (a plot or a function graph), user-interface thread.
class IFrameWindow
{
public:
    virtual ~IFrameWindow() = default;  // closes the window
    virtual void SetFrameNumber(int frameNumber) = 0;
    virtual void DropPlot() = 0;  // the plot window forgets its kept plot
    virtual void Paint() = 0;
    // The client area as drawn; 0 when there is nothing to capture.
    virtual int Capture(RgbImage& image) = 0;
};

// Makes the windows of an animation, user-interface thread.
class IAnimationWindows
{
public:
    virtual ~IAnimationWindows() = default;
    // Gives a new polygonized frame job its image window and scene (CreateView).
    virtual void AttachJobView(CPolygonizedModelJob& job) = 0;
    // The window for render mode 1, 2 or 3; nullptr when it cannot be created.
    virtual std::unique_ptr<IFrameWindow> CreateFrameWindow(int mode) = 0;
};

class CAnimationFramesController
{
public:
    // mode is the render mode (0 mesh, 1 and 2 plots, 3 function graph). Every reference must
    // outlive the controller.
    CAnimationFramesController(CModel& model, CTimeCurve& curve, CRenderProcess& process,
                               CFilmTempFile& film, Messenger& messenger,
                               IAnimationFramesView& view, IAnimationWindows& windows, int mode);
    CAnimationFramesController(const CAnimationFramesController&) = delete;
    CAnimationFramesController& operator=(const CAnimationFramesController&) = delete;
    // Finishes what Close would (film included). The render process must be idle by then.
    ~CAnimationFramesController();

    // The dialog opens: Reset of the curve, the first frame (or all frames in turn).
    void Open();
    // A click on a radio.
    void SetRadio(int radio) { m_radio.store(radio, std::memory_order_relaxed); }
    int Radio() const { return m_radio.load(std::memory_order_relaxed); }
    // "&Show" with the text of edit 1244. 0 when the number typed is refused (the message has
    // been shown; the dialog focuses the edit).
    int Show(const std::string& particularText);
    // Closing the dialog: false (with the message) while the render process runs.
    bool Close();

    // The worker body and its stop function; argument is the controller.
    static int WorkerBody(void* argument);
    static void StopWorker(void* argument);

    int Mode() const { return m_mode; }
    TimePoint* CurrentPoint() const { return m_current.load(std::memory_order_acquire); }
    int Position() const { return m_curve.PositionOf(CurrentPoint()); }
    bool AllFrames() const { return m_allFrames; }
    IFrameWindow* FrameWindow() const { return m_window.get(); }
    // Frames appended to the film by this dialog.
    int FilmFrames() const { return m_writer ? m_writer->Frames() : 0; }
    CAnimationLabels Labels() const;

private:
    void UpdateLabels();
    void PrepareJobs();
    bool StartWorker();
    int RunWorker();
    void OpenFrameWindow(bool capture);
    void ShowFrameInWindow();
    void CaptureIntoFilm();
    void FinishFilm();

    CModel& m_model;
    CTimeCurve& m_curve;
    CRenderProcess& m_process;
    CFilmTempFile& m_film;
    Messenger& m_msg;
    IAnimationFramesView& m_view;
    IAnimationWindows& m_windows;
    const int m_mode;

    bool m_allFrames = false;
    int m_used[3] = {0, 0, 0};
    std::atomic<TimePoint*> m_current{nullptr};
    std::atomic<int> m_radio{RadioNext};
    // The job whose window showed the last frame (mode 0), and where its window's client area
    // was when the run started; both belong to the worker while it runs.
    CRenderJob* m_previous = nullptr;
    bool m_hasOrigin = false;
    CScreenPoint m_origin;
    std::atomic<CRenderJob*> m_running{nullptr};
    std::atomic<bool> m_stop{false};

    std::unique_ptr<IFrameWindow> m_window;
    std::unique_ptr<CFilmWriter> m_writer;
    bool m_released = false;  // the film's reservation was released for the writer
};

}  // namespace quarvel
