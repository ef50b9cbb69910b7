/*
 * Drives the frames of an animation in one of two ways, chosen by m_mode. In mode 0, Open and Show
 * prepare jobs on the user-interface thread, then RunWorker shows or renders them on the render
 * worker and brings the navigation back at the end. In the other modes one frame window is painted
 * on the calling thread and its picture goes into the film. Both threads share m_current, from
 * which the labels are derived. Close refuses while the render process is busy, then drops the
 * window before finishing the film.
 */
#include "render/animation_frames.h"

#include <cstdio>

#include "model/number_text.h"

namespace quarvel {

namespace {

std::string FormatTime(const char* label, double value)
{
    // The largest double has 309 digits before the point; with a sign, the point, three decimals
    // and a six-character label that makes 320 characters, so 512 hold any finite value.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%.3f", label, value);
    return buffer;
}

}  // namespace

CAnimationFramesController::CAnimationFramesController(CModel& model, CTimeCurve& curve,
                                                       CRenderProcess& process, CFilmTempFile& film,
                                                       Messenger& messenger,
                                                       IAnimationFramesView& view,
                                                       IAnimationWindows& windows, int mode)
    : m_model(model),
      m_curve(curve),
      m_process(process),
      m_film(film),
      m_msg(messenger),
      m_view(view),
      m_windows(windows),
      m_mode(mode)
{
}

CAnimationFramesController::~CAnimationFramesController()
{
    // The same order as in Close. After a successful Close both steps find nothing left to do.
    m_window.reset();
    FinishFilm();
}

void CAnimationFramesController::Open()
{
    // Reset comes first, since the snapshot, the all-frames choice and the current point are read
    // from the curve afterwards.
    m_curve.Reset(m_model);
    const CModel& used = m_curve.Snapshot() != nullptr ? *m_curve.Snapshot() : m_model;
    used.UsedTimeVariables(m_used[0], m_used[1], m_used[2]);
    m_allFrames = m_curve.AllFrames() != 0;
    m_current.store(m_curve.CurrentPoint(), std::memory_order_release);

    if (m_allFrames && m_mode != 0) {
        m_msg.Ask(kMsgNoAutomaticFrames, MsgIcon::kNone, MsgButtons::kOk);
    }
    m_radio.store(RadioNext);
    UpdateLabels();
    m_view.ShowNavigation(false);

    if (CurrentPoint() == nullptr) {
        m_view.ShowNavigation(true);  // an empty curve: nothing to show
        return;
    }
    if (m_mode == 0) {
        PrepareJobs();
        // After a successful start the navigation stays hidden until RunWorker shows it; only a
        // failed start has to show it here.
        if (!StartWorker()) {
            m_view.ShowNavigation(true);
        }
        return;
    }
    if (!m_window) {
        m_window = m_windows.CreateFrameWindow(m_mode);
        m_view.ShowNavigation(true);
    }
    if (m_mode == 3 && m_allFrames) {
        m_msg.Ask(kMsgNoAutomaticFrames, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    OpenFrameWindow(true);
}

void CAnimationFramesController::OpenFrameWindow(bool capture)
{
    if (!m_window) {
        return;  // no picture; the navigation is shown all the same
    }
    m_window->SetFrameNumber(Position());
    m_window->Paint();
    // The writer is made once and then kept, so later frames join the same film. m_released tells
    // FinishFilm that the reservation has to be taken back.
    if (!m_writer) {
        m_writer = std::make_unique<CFilmWriter>(m_film.Path());
        m_film.Release();  // so that the writer can replace the file
        m_released = true;
    }
    if (capture) {
        CaptureIntoFilm();
    }
}

CAnimationLabels CAnimationFramesController::Labels() const
{
    static const char* const kNames[] = {"T1 := ", "T2 := ", "T3 := "};
    CAnimationLabels labels;
    // The current point is read once, so the number and the times belong to the same frame.
    const TimePoint* point = CurrentPoint();
    const int position = m_curve.PositionOf(point);
    const int count = m_curve.Count();
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Current frame is %d of %d", position, count);
    labels.group = buffer;
    const double values[3] = {point ? point->t1 : 0.0, point ? point->t2 : 0.0,
                              point ? point->t3 : 0.0};
    for (int k = 0; k < 3; ++k) {
        labels.t[k] = m_used[k] ? FormatTime(kNames[k], values[k]) : " ";
    }
    labels.edit = IntToText(position);
    labels.nextEnabled = position < count;
    labels.previousEnabled = position >= 2;
    labels.radio = Radio();
    // A radio whose move is impossible gives way to the typed number: at frame 5 of 5 Next becomes
    // Particular, and so does Previous at frame 1.
    if ((labels.radio == RadioNext && !labels.nextEnabled) ||
        (labels.radio == RadioPrevious && !labels.previousEnabled)) {
        labels.radio = RadioParticular;
    }
    return labels;
}

void CAnimationFramesController::UpdateLabels()
{
    const CAnimationLabels labels = Labels();
    // Labels may have replaced the choice, and Show acts on m_radio, so the corrected radio is
    // stored as well as displayed.
    m_radio.store(labels.radio, std::memory_order_relaxed);
    m_view.SetLabels(labels);
}

// Gives each frame about to be shown its job before the worker starts. A job already kept with its
// point is reused together with its picture and is only armed again.
void CAnimationFramesController::PrepareJobs()
{
    const CModel* snapshot = m_curve.Snapshot();
    int position = m_allFrames ? 1 : Position();
    // For all frames the position runs 1, 2, 3 and so on until PointAt returns null; for a single
    // frame the null ends the loop after one pass.
    for (TimePoint* point = m_curve.PointAt(position); point != nullptr;
         point = m_allFrames ? m_curve.PointAt(++position) : nullptr) {
        if (!point->job) {
            auto job = std::make_unique<CPolygonizedModelJob>(position, point->t1, point->t2,
                                                              point->t3, 0);
            m_windows.AttachJobView(*job);
            // The job makes its own copy of the snapshot. Without one it has no model, and its
            // Render draws nothing.
            if (snapshot != nullptr) {
                job->SetModel(*snapshot);
            }
            point->job = std::move(job);
        }
        // Armed here, on the user-interface thread, as every render is.
        point->job->ArmRender(m_curve.Count());
    }
}

bool CAnimationFramesController::StartWorker()
{
    // Cleared before the start, so that a stop left from an earlier run does not end this one.
    m_stop.store(false);
    m_hasOrigin = false;
    // Asks the last image's window where it is now, so that the next frame opens in the same place
    // even if the window has moved.
    if (m_previous != nullptr && m_curve.PositionOf(CurrentPoint()) != 0) {
        m_origin = m_previous->ImageOrigin();
        m_hasOrigin = true;
    }
    return m_process.Start(&CAnimationFramesController::WorkerBody, this,
                           &CAnimationFramesController::StopWorker);
}

int CAnimationFramesController::WorkerBody(void* argument)
{
    return static_cast<CAnimationFramesController*>(argument)->RunWorker();
}

// Works on two levels: the flag ends the frame loop, and RequestStop reaches the job that is being
// rendered.
void CAnimationFramesController::StopWorker(void* argument)
{
    auto* self = static_cast<CAnimationFramesController*>(argument);
    self->m_stop.store(true, std::memory_order_release);
    if (CRenderJob* job = self->m_running.load(std::memory_order_acquire)) {
        job->RequestStop();
    }
}

int CAnimationFramesController::RunWorker()
{
    TimePoint* point = m_allFrames ? m_curve.First() : CurrentPoint();
    while (point != nullptr && !m_stop.load(std::memory_order_acquire)) {
        // Made current before the labels are updated, so that they name the frame about to appear.
        m_current.store(point, std::memory_order_release);
        UpdateLabels();
        // When a run starts without an origin, its first frame is placed by default and the second
        // takes over the place recorded for it; from then on the origin is fixed for the run.
        if (m_previous != nullptr) {
            if (!m_hasOrigin) {
                m_hasOrigin = m_previous->PlacedOrigin(m_origin);
            }
            m_previous->HideImage();
        }
        CRenderJob* job = point->job.get();
        if (job == nullptr) {
            break;  // not prepared: nothing to show
        }
        m_running.store(job, std::memory_order_release);
        if (m_stop.load(std::memory_order_acquire)) {
            break;
        }
        // A finished picture for the same times is only shown again. A stopped render leaves its
        // job unrendered, so that frame is rendered anew.
        if (job->IsRendered() && job->HasTimes(point->t1, point->t2, point->t3)) {
            job->Show(m_hasOrigin, m_origin);
        } else {
            job->Render(m_hasOrigin, m_origin);
        }
        m_previous = job;
        if (!m_allFrames) {
            break;
        }
        point = m_curve.Next();
    }
    // Every way out of the loop ends here, so the navigation returns after a stop or a missing job
    // too.
    m_running.store(nullptr, std::memory_order_release);
    m_view.ShowNavigation(true);
    return 0;
}

// Finds the requested frame and shows it alone, even if the dialog opened with all frames. With 5
// frames, at frame 3 Next gives 4, while a typed 0 or 6 is refused with a message and the current
// frame stays.
int CAnimationFramesController::Show(const std::string& particularText)
{
    m_allFrames = false;
    const int count = m_curve.Count();
    int n = Position();
    switch (Radio()) {
        case RadioNext:
            ++n;
            break;
        case RadioPrevious:
            --n;
            break;
        default: {
            n = TextToInt(particularText);
            if (n < 1 || n > count) {
                char buffer[96];
                std::snprintf(buffer, sizeof buffer,
                              "Selected frame index must be in range\nfrom %d to %d", 1, count);
                m_msg.Ask(buffer, MsgIcon::kInformation, MsgButtons::kOk);
                return 0;
            }
            break;
        }
    }
    TimePoint* point = m_curve.PointAt(n);
    if (point == nullptr) {
        return 1;  // Next at the last frame or Previous at the first: their radios are disabled
    }
    m_current.store(point, std::memory_order_release);
    m_view.ShowNavigation(false);

    if (m_mode == 0) {
        PrepareJobs();
        // The worker would have updated the labels; when it does not start, that is done here.
        if (!StartWorker()) {
            UpdateLabels();
            m_view.ShowNavigation(true);
        }
        return 1;
    }
    UpdateLabels();
    if (m_window) {
        m_window->SetFrameNumber(n);
        if (m_mode != 3) {
            m_window->DropPlot();
        }
        m_window->Paint();
        m_view.ShowNavigation(true);
        CaptureIntoFilm();
    } else {
        // There is no window yet, as when its creation failed in Open, so it is tried again;
        // OpenFrameWindow returns at once if this fails too.
        m_window = m_windows.CreateFrameWindow(m_mode);
        m_view.ShowNavigation(true);
        OpenFrameWindow(false);
    }
    return 1;
}

void CAnimationFramesController::CaptureIntoFilm()
{
    // After an all-frames request in mode 3 there is a window but no writer, so later frames are
    // shown without being recorded.
    if (!m_window || !m_writer) {
        return;
    }
    RgbImage image;
    if (m_window->Capture(image)) {
        m_writer->AddFrame(image);  // a refused frame (another size) is dropped silently
    }
}

void CAnimationFramesController::FinishFilm()
{
    // The writer is finished before TakeBack, so it is done with the file by then. Each part
    // clears its own condition, which makes a second call harmless.
    if (m_writer) {
        m_writer->Finish();
        m_writer.reset();
    }
    // Only a reservation that was released is taken back: an all-frames request for a function
    // graph never opened the film, and its old film stays as it was.
    if (m_released) {
        m_film.TakeBack();
        m_released = false;
    }
}

bool CAnimationFramesController::Close()
{
    if (!m_process.IsIdle()) {
        m_msg.Ask(kMsgCloseWhileRendering, MsgIcon::kNone, MsgButtons::kOk);
        return false;
    }
    if (m_mode == 0) {
        TimePoint* point = CurrentPoint();
        // A position of 0 is taken to mean that the point is not on the curve; this is tested
        // before point->job is read.
        if (point != nullptr && m_curve.PositionOf(point) != 0 && point->job) {
            point->job->HideImage();
        }
    }
    m_window.reset();
    FinishFilm();
    return true;
}

}  // namespace quarvel
