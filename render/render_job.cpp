/*
 * Renders one frame of a model into its own window and keeps the result for showing again. The
 * base job holds the times, the model copy, the window, the progress and the placement; the
 * polygonized job adds the prepared model and the scene. A render is armed first, then started on
 * the render process, where Render prepares, builds and draws while steps advance the caption. A
 * stop request is a flag that Render tests between its stages and hands to the scene build. Close
 * may run only when the job is not busy.
 */
#include "render/render_job.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cstdio>
#include <utility>

#include "lang/evaluator.h"
#include "render/render_process.h"

namespace quarvel {
namespace {

constexpr char kPolygonizedModelName[] = "Polygonized Model";

// Time values are doubles typed by users; the model evaluates in single precision, and a double
// beyond the float range has no float value.
float ToSingle(double v)
{
    return static_cast<float>(
        std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

void StepJob(void* context)
{
    static_cast<CRenderJob*>(context)->Step();
}

}  // namespace

// Chooses where the client area goes. A given point wins; otherwise only the first placement moves
// the window, and later ones just resize it where it stands. On a 1920 x 1080 screen a 640 x 480
// image first goes to left 960 - 640 - 25 = 295 and top 540.
CClientPlacement RenderPlacement(bool placeAt, CScreenPoint point, bool placedBefore,
                                 int screenWidth, int screenHeight, const CImageSize& size)
{
    CClientPlacement placement;
    placement.resize = true;
    placement.width = std::max(size.width, 1);
    placement.height = std::max(size.height, 1);
    if (placeAt) {
        placement.move = true;
        placement.left = point.x;
        placement.top = point.y;
    } else if (!placedBefore) {
        placement.move = true;
        placement.left = screenWidth / 2 - placement.width - 25;
        placement.top = screenHeight / 2;
    }
    return placement;
}

CRenderJob::CRenderJob(int frameNumber, double t1, double t2, double t3)
    : m_frameNumber(frameNumber), m_t1(t1), m_t2(t2), m_t3(t3)
{
}

CRenderJob::~CRenderJob()
{
    // Names the class because a virtual call in a destructor no longer reaches a derived class;
    // the polygonized job has run its own Close by now, and repeating the base part does no harm.
    CRenderJob::Close();
}

void CRenderJob::Close()
{
    // The render body uses the window and the model copy until it returns.
    assert(!IsBusy());
    m_window.reset();
    m_model.reset();
    m_placed = false;
    m_hasPlacedOrigin = false;
    SetBusy(0);
    SetState(JobNew);
    m_visible.store(0, std::memory_order_release);
}

// Brings back a finished picture without rendering: the window is at most moved, never resized.
// The point is recorded so that PlacedOrigin can pass it on to the next frame.
void CRenderJob::Show(bool placeAt, CScreenPoint point)
{
    if (m_window && placeAt) {
        CClientPlacement placement;
        placement.move = true;
        placement.left = point.x;
        placement.top = point.y;
        m_window->PlaceClientArea(placement);
        m_hasPlacedOrigin = true;
        m_placedOrigin = point;
    }
    ShowWindow();
}

// Answers from the job's own record without calling the window, unlike ImageOrigin. When nothing
// is recorded, origin is left untouched.
bool CRenderJob::PlacedOrigin(CScreenPoint& origin) const
{
    if (m_hasPlacedOrigin) {
        origin = m_placedOrigin;
    }
    return m_hasPlacedOrigin;
}

// The old copy goes first, so after a failure the job has no model rather than an outdated one.
int CRenderJob::SetModel(const CModel& model)
{
    m_model.reset();
    m_model = model.Snapshot();
    return m_model != nullptr;
}

void CRenderJob::ResetProgress()
{
    m_stepsDone = 0;
    // No percentage equals -1, so the update below writes a caption even at 0%. The steps are
    // counted before it because it divides by their total.
    m_lastPercentage = -1;
    CountSteps();
    UpdatePercentage();
}

void CRenderJob::Step()
{
    ++m_stepsDone;
    UpdatePercentage();
}

void CRenderJob::UpdatePercentage()
{
    // A total of 0 (no object has a z slice) keeps the caption at 0% until the final caption; a
    // count past the total shows 100%.
    long long percentage = m_totalSteps > 0 ? m_stepsDone * 100 / m_totalSteps : 0;
    percentage = std::clamp(percentage, 0LL, 100LL);
    // Steps that leave the whole percentage unchanged do not touch the window: of 1000 steps, the
    // 1st to the 9th all give 0%, and the 10th writes 1%.
    if (percentage == m_lastPercentage) {
        return;
    }
    m_lastPercentage = static_cast<int>(percentage);
    char caption[32];
    std::snprintf(caption, sizeof caption, "%s%d%%", "Rendering ", m_lastPercentage);
    SetCaption(caption);
    if (m_window) {
        m_window->Progress(m_lastPercentage);
    }
}

int CRenderJob::HasTimes(double t1, double t2, double t3) const
{
    // Exact comparison works here because the animation passes the point's own times to the job,
    // copied and not recomputed.
    return m_t1 == t1 && m_t2 == t2 && m_t3 == t3;
}

int CRenderJob::IsImageVisible() const
{
    return m_window && m_window->IsShown();
}

void CRenderJob::ShowImage()
{
    ShowWindow();
}

void CRenderJob::HideImage()
{
    HideWindow();
}

void CRenderJob::ToggleImage()
{
    if (IsImageVisible()) {
        HideImage();
    } else {
        ShowImage();
    }
}

CScreenPoint CRenderJob::ImageOrigin() const
{
    return m_window ? m_window->ClientOrigin() : CScreenPoint{};
}

void CRenderJob::UpdateTitle()
{
    // Frame numbers start at 1, giving for example "Frame: 3 of 12"; a job numbered 0 or less
    // shows its name instead.
    if (m_frameNumber <= 0) {
        SetCaption(GetName());
        return;
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s%d of %d", "Frame: ", m_frameNumber,
                  m_timePointCount);
    SetCaption(caption);
}

// Must run before the render starts. Clearing the stop flag inside Render would lose a stop
// requested between the start and the first step. The evaluation settings are taken here too, so
// the whole render uses one pair of values.
void CRenderJob::ArmRender(int timePointCount)
{
    m_stopRequested.store(false, std::memory_order_release);
    m_eps = GetEps();
    m_alpha = GetAlpha();
    m_timePointCount = timePointCount;
}

// A new window has never been placed, so the next render gives it the default place unless a point
// is passed.
void CRenderJob::SetWindow(std::unique_ptr<IRenderWindow> window)
{
    m_window = std::move(window);
    m_placed = false;
    m_hasPlacedOrigin = false;
    m_visible.store(0, std::memory_order_release);
}

void CRenderJob::SetCaption(const std::string& caption)
{
    if (m_window) {
        m_window->SetCaption(caption);
    }
}

void CRenderJob::HideWindow()
{
    if (m_window) {
        m_window->Hide();
    }
    m_visible.store(0, std::memory_order_release);
}

void CRenderJob::ShowWindow()
{
    if (m_window) {
        m_window->Show();
        m_visible.store(1, std::memory_order_release);
    }
}

void CRenderJob::PlaceForRender(bool placeAt, CScreenPoint point)
{
    if (!m_window) {
        return;
    }
    m_window->ClearDragFlags();
    int screenWidth = 0;
    int screenHeight = 0;
    m_window->ScreenClientSize(screenWidth, screenHeight);
    const CImageSize size = m_model ? m_model->polygonizeImageSize : CImageSize{};
    // m_placed still has its old value here and is set only afterwards; otherwise the first render
    // would never choose the default place.
    const CClientPlacement placement =
        RenderPlacement(placeAt, point, m_placed, screenWidth, screenHeight, size);
    m_window->PlaceClientArea(placement);
    m_placed = true;
    // A mere resize keeps the recorded origin, since it did not choose a new one.
    if (placement.move) {
        m_hasPlacedOrigin = true;
        m_placedOrigin = {placement.left, placement.top};
    }
}

CPolygonizedModelJob::CPolygonizedModelJob(int frameNumber, double t1, double t2, double t3,
                                           int interactive)
    : CRenderJob(frameNumber, t1, t2, t3), m_interactive(interactive)
{
}

CPolygonizedModelJob::~CPolygonizedModelJob()
{
    CPolygonizedModelJob::Close();
}

void CPolygonizedModelJob::AttachView(std::unique_ptr<IRenderWindow> window,
                                      std::unique_ptr<IRenderScene> scene)
{
    assert(!IsBusy());
    // The old scene is released while its window still exists, because SetWindow destroys that
    // window.
    if (m_scene) {
        m_scene->ReleaseScene();
    }
    m_scene = std::move(scene);
    SetWindow(std::move(window));
}

void CPolygonizedModelJob::CountSteps()
{
    const CModel* model = ModelCopy();
    SetTotalSteps(model ? model->TotalZGridLines() : 0);
}

const char* CPolygonizedModelJob::GetName() const
{
    return kPolygonizedModelName;
}

void CPolygonizedModelJob::Close()
{
    // The scene refers to the model copy and draws into the window: it goes first.
    if (m_scene) {
        m_scene->ReleaseScene();
        m_scene.reset();
    }
    // The prepared model was made from the model copy, so it is finished before the base class
    // drops that copy.
    m_prepared.Finish();
    CRenderJob::Close();
}

// Runs the whole render and returns 1 however it ends; a stop shows in the state and the caption.
// When there is no model, or preparing it fails, only the building and drawing are skipped, while
// the window, the state and the title go through the same steps.
int CPolygonizedModelJob::Render(bool placeAt, CScreenPoint point)
{
    ResetProgress();
    CModel* model = MutableModelCopy();
    const EvalSettings settings{RenderEps(), RenderAlpha()};
    const bool prepared =
        model != nullptr && m_prepared.Prepare(*model, FrameNumber(), ToSingle(T1()),
                                               ToSingle(T2()), ToSingle(T3()), settings) != 0;
    HideWindow();
    PlaceForRender(placeAt, point);
    SetBusy(1);
    SetState(JobRendering);
    if (m_scene) {
        m_scene->ReleaseScene();
    }
    // Shown before the scene is built, so that the progress in the caption can be seen.
    ShowWindow();

    m_endlessObjectName.clear();
    if (prepared && m_scene && !StopRequested()) {
        CSceneBuild build;
        build.step = &StepJob;
        // The cast matters: StepJob turns the void pointer back into a CRenderJob, so exactly that
        // pointer type has to go in.
        build.stepContext = static_cast<CRenderJob*>(this);
        build.stop = &StopFlag();
        int endless = -1;
        build.endlessObject = &endless;
        const bool built = m_scene->CreateScene(m_prepared) && m_scene->BuildScene(build);
        const CModel* copy = m_prepared.Model();
        // The index stays -1 unless the build reports an object, and it is checked against the
        // count before it is used.
        if (endless >= 0 && copy != nullptr && endless < copy->Count()) {
            m_endlessObjectName = copy->objects[static_cast<std::size_t>(endless)]->name;
        }
        // An object whose loop does not end is left out; the others are still drawn.
        if ((built || !m_endlessObjectName.empty()) && !StopRequested()) {
            m_scene->DrawFrame();
        }
    }

    // A stopped render leaves nothing half-built to paint, and the job as if never rendered, so
    // that View > Frame and captures treat it like a job without a picture.
    const bool stopped = StopRequested();
    if (stopped && m_scene) {
        m_scene->ReleaseScene();
    }
    // Freed before busy drops, so that nothing of the render is left once the job looks idle.
    m_prepared.Finish();
    // The stop flag was read once into stopped, so the state, the caption and RenderEnded agree
    // even if a stop is requested during these last lines.
    SetState(stopped ? JobNew : JobRendered);
    SetBusy(0);
    if (stopped) {
        SetCaption(kRenderStoppedCaption);
    } else {
        UpdateTitle();
    }
    // Told last, when the job is no longer busy and its final caption is set.
    if (Window() != nullptr) {
        Window()->RenderEnded(stopped);
    }
    return 1;
}

// Passes no point, so the first render takes the default place and later ones stay where the
// window is.
int RenderJobBody(void* argument)
{
    return static_cast<CRenderJob*>(argument)->Render(false, CScreenPoint{});
}

void StopJobBody(void* argument)
{
    static_cast<CRenderJob*>(argument)->RequestStop();
}

bool StartJobRender(CRenderProcess& process, CRenderJob& job, int timePointCount)
{
    // Tested before arming, because arming a job that is being rendered would wipe out its stop
    // request and change its settings midway.
    if (!process.IsIdle()) {
        return false;
    }
    job.ArmRender(timePointCount);
    return process.Start(&RenderJobBody, &job, &StopJobBody);
}

}  // namespace quarvel
