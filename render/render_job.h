// Render jobs: an image window, a private copy of the model, the time values of one frame and the
// progress counters of its render.
//
// The job reaches its window and its scene only through the two interfaces below, so the render
// body runs (and is tested) without a toolkit. The body runs on the render worker; every other
// operation of a job belongs to the user-interface thread and is used only while the job is not
// rendering, except IsBusy, IsRendered and RequestStop, which may be called at any time.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "model/model.h"

namespace quarvel {

class CRenderProcess;

struct CScreenPoint
{
    int x = 0;
    int y = 0;
};

// A change of the image window's client area, in screen pixels. The window's frame follows from
// the client rectangle with the window's own border adjustment.
struct CClientPlacement
{
    bool move = false;  // the client area's top-left goes to (left, top); else it stays put
    int left = 0;
    int top = 0;
    bool resize = false;  // the client area becomes width x height; else its size stays
    int width = 0;
    int height = 0;
};

// Where a render puts its window, sized to size (each side at least 1 pixel):
// - placeAt: the client area starts at point;
// - else, when the window was placed before: it keeps its screen position;
// - else (first placement): left = screenWidth / 2 - width - 25 and top = screenHeight / 2, so
//   that the image ends 25 pixels left of the screen's centre and starts at its vertical middle.
// screenWidth and screenHeight are those of the screen's work area (without task bars).
CClientPlacement RenderPlacement(bool placeAt, CScreenPoint point, bool placedBefore,
                                 int screenWidth, int screenHeight, const CImageSize& size);

// The job's image window as the render body sees it. The changes (Hide to Progress and
// RenderEnded) come from the render worker and from the user-interface thread; an implementation
// over a real window applies them on the user-interface thread in the order of the calls
// (render/ui/queued_window_observer.h posts them there).
class IRenderWindow
{
public:
    virtual ~IRenderWindow() = default;
    virtual void Hide() = 0;
    virtual void Show() = 0;
    // Ends both mouse drags (left and right) of the window.
    virtual void ClearDragFlags() = 0;
    virtual void PlaceClientArea(const CClientPlacement& placement) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // A render's progress, 0..100, each time the caption's percentage changes; for a progress
    // bar beside the caption.
    virtual void Progress(int percentage) = 0;
    // The render body has ended: stopped is true when a stop request cut it short.
    virtual void RenderEnded(bool stopped) = 0;

    // The size of the screen's work area, in pixels. Asked by the render body on the worker, so
    // the answer must not need the user-interface thread.
    virtual void ScreenClientSize(int& width, int& height) const = 0;
    // Whether the window is shown now, the user's own closing (which only hides it) included.
    // User-interface thread.
    virtual bool IsShown() const = 0;
    // The screen position of the client area's top-left. User-interface thread.
    virtual CScreenPoint ClientOrigin() const = 0;
};

// Told that one z slice of an object is finished.
using SceneStepFn = void (*)(void* context);

// What one BuildScene needs besides the model.
struct CSceneBuild
{
    SceneStepFn step = nullptr;  // called once per finished z slice, on the building thread
    void* stepContext = nullptr;
    // Read once per z slice on every polygonizer thread; when set the build ends early, at the
    // next slice, and returns 0.
    const std::atomic<bool>* stop = nullptr;
    // When given, receives the index of the first object whose polygonization stopped early
    // because its loop does not end (the statement budget ran out at kEndlessLoopPoints points);
    // left alone otherwise.
    int* endlessObject = nullptr;
};

// The polygonized model view's scene as the render body sees it. CreateScene, BuildScene and
// the DrawFrame after them run on the render worker; ReleaseScene runs on the worker during a
// render and on the user-interface thread when the job is closed. Results: 1 success, 0 failure.
class IRenderScene
{
public:
    virtual ~IRenderScene() = default;
    // Binds a new scene to prepared, the job's model copy prepared for this render (with the
    // render's time values, Eps and Alpha), which stays prepared and unchanged until the render
    // body has ended.
    virtual int CreateScene(const CPreparedModel& prepared) = 0;
    // Lights, camera and one mesh per object, polygonizing each object over its box with its grid
    // counts (evaluating through the prepared model's slots).
    virtual int BuildScene(const CSceneBuild& build) = 0;
    // Draws and presents one frame; 1 when there is nothing to draw on yet.
    virtual int DrawFrame() = 0;
    // Frees the scene and forgets the model; harmless when there is none.
    virtual void ReleaseScene() = 0;
};

enum RenderJobState : int {
    JobRendered = 0,
    JobNew = 1,  // after construction and after Close; also after a stopped render
    JobRendering = 2,
};

class CRenderJob
{
public:
    // frameNumber 0 for the single-frame job, 1..n (position in the time curve) for a frame of an
    // animation; t1..t3 the frame's time values.
    CRenderJob(int frameNumber, double t1, double t2, double t3);
    CRenderJob(const CRenderJob&) = delete;
    CRenderJob& operator=(const CRenderJob&) = delete;
    // Closes the job. Must not run while the job renders: the shell stops and waits for the render
    // process before destroying jobs.
    virtual ~CRenderJob();

    // Sets the total steps from the model copy.
    virtual void CountSteps() = 0;
    virtual const char* GetName() const = 0;
    // Frees the window and the model copy: busy 0, state new, visible 0, not placed.
    virtual void Close();
    // The render body; runs on the render worker. Returns 1.
    virtual int Render(bool placeAt, CScreenPoint point) = 0;
    // With placeAt, moves the window so that its client area starts at point (size unchanged);
    // then shows it.
    virtual void Show(bool placeAt, CScreenPoint point);

    // Replaces the model copy by a Snapshot of model; returns 0 when the copy cannot be made (the
    // job then has none, and a render of it draws nothing).
    int SetModel(const CModel& model);
    const CModel* ModelCopy() const { return m_model.get(); }

    // Steps done 0, last percentage -1, CountSteps, then the percentage is updated (so that the
    // caption reads "Rendering 0%").
    void ResetProgress();
    // One step more; the caption changes only when the percentage does.
    void Step();
    int IsBusy() const { return m_busy.load(std::memory_order_acquire); }
    int IsRendered() const { return m_state.load(std::memory_order_acquire) == JobRendered; }
    int State() const { return m_state.load(std::memory_order_acquire); }
    // 1 when the job's time values equal t1, t2 and t3 exactly.
    int HasTimes(double t1, double t2, double t3) const;
    // 0 without a window; else whether the window is shown.
    int IsImageVisible() const;
    void ShowImage();
    void HideImage();
    void ToggleImage();
    // The screen position of the window's client origin; (0, 0) without a window.
    CScreenPoint ImageOrigin() const;
    // Where the job itself last put its window's client origin (a render's placement or a
    // Show with placeAt); false before it ever moved it. Read on the thread that placed it, so
    // the animation worker can put the next frame where this one went without asking a window.
    bool PlacedOrigin(CScreenPoint& origin) const;
    // The final caption: GetName for a frame number of 0 or less, else "Frame: %d of %d" with the
    // frame number and the number of points of the time curve.
    void UpdateTitle();

    // Asks a running render to end at the next z slice. The job is then left not rendered (state
    // new), the caption says "Rendering stopped", and the model is finished as after a whole
    // render. Harmless when the job does not render; the next ArmRender clears the request.
    void RequestStop() { m_stopRequested.store(true, std::memory_order_release); }
    bool StopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

    // Makes the job ready for the render about to start, on the user-interface thread: clears the
    // stop request, and takes the current Eps and Alpha and timePointCount (the points of the time
    // curve, for the final caption), so that nothing a user changes during the render reaches it.
    void ArmRender(int timePointCount);
    // The Eps and Alpha a render of this job evaluates with, as they were at ArmRender. The render
    // body copies both into the prepared model, whose slots carry them to every evaluation of the
    // build, so that Set Eps or Set Alpha during a render applies to the next one only and is no
    // data race.
    float RenderEps() const { return m_eps; }
    float RenderAlpha() const { return m_alpha; }

    int FrameNumber() const { return m_frameNumber; }
    double T1() const { return m_t1; }
    double T2() const { return m_t2; }
    double T3() const { return m_t3; }
    int LastPercentage() const { return m_lastPercentage; }
    long long StepsDone() const { return m_stepsDone; }
    long long TotalSteps() const { return m_totalSteps; }
    int IsVisibleFlag() const { return m_visible.load(std::memory_order_acquire); }

protected:
    // Replaces the window; the new one counts as not placed yet.
    void SetWindow(std::unique_ptr<IRenderWindow> window);
    IRenderWindow* Window() const { return m_window.get(); }
    CModel* MutableModelCopy() const { return m_model.get(); }
    void SetTotalSteps(long long total) { m_totalSteps = total; }
    void SetBusy(int busy) { m_busy.store(busy, std::memory_order_release); }
    void SetState(int state) { m_state.store(state, std::memory_order_release); }
    void SetCaption(const std::string& caption);
    void HideWindow();
    void ShowWindow();
    // Clears the drag flags and places the window for a render of the model copy
    // (RenderPlacement); the window then counts as placed.
    void PlaceForRender(bool placeAt, CScreenPoint point);
    const std::atomic<bool>& StopFlag() const { return m_stopRequested; }
    int TimePointCount() const { return m_timePointCount; }

private:
    void UpdatePercentage();

    long long m_stepsDone = 0;
    long long m_totalSteps = 0;
    int m_lastPercentage = -1;
    std::unique_ptr<IRenderWindow> m_window;
    CModelPtr m_model;
    std::atomic<int> m_busy{0};
    std::atomic<int> m_state{JobNew};
    std::atomic<int> m_visible{0};
    std::atomic<bool> m_stopRequested{false};
    bool m_placed = false;  // the window has been placed by a render
    bool m_hasPlacedOrigin = false;
    CScreenPoint m_placedOrigin;
    const int m_frameNumber;
    const double m_t1;
    const double m_t2;
    const double m_t3;
    int m_timePointCount = 0;
    float m_eps = 1e-6f;
    float m_alpha = 0.0f;
};

// The render of a solid model: a polygonized mesh in its own window.
class CPolygonizedModelJob : public CRenderJob
{
public:
    // interactive 1 for the single-frame job (the mesh turns and zooms with the mouse), 0 for the
    // frames of an animation.
    CPolygonizedModelJob(int frameNumber, double t1, double t2, double t3, int interactive);
    ~CPolygonizedModelJob() override;

    // The window and the scene shown in it, both owned by the job from now on (either may be
    // null). Replaces and frees the previous ones; user-interface thread, while not rendering.
    void AttachView(std::unique_ptr<IRenderWindow> window, std::unique_ptr<IRenderScene> scene);
    IRenderScene* Scene() const { return m_scene.get(); }
    int IsInteractive() const { return m_interactive; }
    // The model copy as the render body prepares it; prepared only while a render runs.
    const CPreparedModel& Prepared() const { return m_prepared; }
    // After a render has ended: the name of an object whose loop does not end, which stopped its
    // polygonization early (the render shows the other objects), or "" for none. Written by the
    // render body before the window hears that the render ended.
    const std::string& EndlessObjectName() const { return m_endlessObjectName; }

    // TotalZGridLines of the model copy (0 without one).
    void CountSteps() override;
    const char* GetName() const override;
    // Releases and frees the scene, then closes the job.
    void Close() override;
    // The render body:
    //  1. ResetProgress;
    //  2. prepare the model copy (CPreparedModel) with the frame number, T1..T3 in single
    //     precision and the render's Eps and Alpha;
    //  3. hide the window;
    //  4. clear its drag flags and place it (RenderPlacement) at the model's polygonizeImageSize;
    //  5. busy 1, state rendering; release the previous scene;
    //  6. show the window;
    //  7. when the model is prepared: CreateScene, BuildScene and, when both succeed, DrawFrame;
    //  8. finish the prepared model (its buffers are freed); state rendered, busy 0;
    //  9. UpdateTitle.
    // A failed preparation, CreateScene or BuildScene draws nothing; the job still ends rendered
    // with its final caption. A stop request makes step 7 end at the next z slice (or skips it),
    // releases the half-built scene, leaves the job new and captions "Rendering stopped".
    int Render(bool placeAt, CScreenPoint point) override;

private:
    std::unique_ptr<IRenderScene> m_scene;
    // Touched only by the render body (on the worker) and by Close (while not rendering).
    CPreparedModel m_prepared;
    std::string m_endlessObjectName;
    const int m_interactive;
};

// The caption of a stopped render.
inline constexpr char kRenderStoppedCaption[] = "Rendering stopped";

// The worker's body for a job: job->Render(false, no point). argument is a CRenderJob.
int RenderJobBody(void* argument);
// The stop function that goes with it: job->RequestStop().
void StopJobBody(void* argument);

// Render Frame's start of a polygonized render, on the user-interface thread: refuses (false,
// nothing changes, the job's stop request included) while process runs; else arms job
// (ArmRender with timePointCount) and starts RenderJobBody on it, with StopJobBody as the stop.
// false also when the worker cannot be created.
bool StartJobRender(CRenderProcess& process, CRenderJob& job, int timePointCount);

}  // namespace quarvel
