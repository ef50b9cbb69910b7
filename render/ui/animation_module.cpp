/*
 * Connects the animation commands to the time curve, the render process and the film file held by
 * the host's process object. Install registers one handler per command; each handler tests what it
 * needs, reports the first thing missing and otherwise runs a modal dialog. Rendering is the
 * widest path: a controller drives the render process, shows its progress in the frames dialog and
 * asks QtAnimationWindows for frame windows, which the adapters here reduce to IFrameWindow. The
 * handlers need Install first, because they go through m_host, which Uninstall clears.
 */
#include "render/ui/animation_module.h"

#include "app/command_ids.h"
#include "app/process.h"
#include "graph3d/ui/graph3d_wnd.h"
#include "output/ui/qimage_convert.h"
#include "plot2d/ui/plot2d_wnd.h"
#include "render/animation_frames.h"
#include "render/render_mode.h"
#include "render/time_dialogs.h"
#include "render/ui/animation_dialogs.h"
#include "render/ui/mesh_job_view.h"
#include "sources/messenger.h"

namespace quarvel {

namespace {

constexpr char kMsgNoTimeVars[] =
    "Quarvel expects you to define one of parameters for objects as having T1, T2 or T3 type, at "
    "first";
constexpr char kMsgNoGroup[] =
    "Quarvel expects you to define parameter for objects as having Group type at first";
constexpr char kMsgDefineCurve[] = "Quarvel expects you to  define Time Curve, at first";
constexpr char kMsgRenderBusy[] = "This function is disallowed when the rendering proccess active";
constexpr char kMsgNoObjects[] = "Model must contain at least one object to render";
constexpr char kMsgNoTimeDependence[] =
    "Some objects in model must have some time dependent parameters";
constexpr char kMsgCurveUndefined[] = "Animation Time Curve must be defined";

// Owns the plot window, but so does its Qt parent, and either may go first. If the parent deletes
// the window, the QPointer turns null, the calls do nothing and the destructor deletes null, which
// is harmless.
class PlotFrameWindow : public IFrameWindow
{
public:
    explicit PlotFrameWindow(CPlot2DWnd* window) : m_window(window) {}
    ~PlotFrameWindow() override { delete m_window.data(); }
    void SetFrameNumber(int n) override
    {
        if (m_window) {
            m_window->SetFrameNumber(n);
        }
    }
    void DropPlot() override
    {
        if (m_window) {
            m_window->DropPlotList();
        }
    }
    void Paint() override
    {
        if (m_window) {
            m_window->update();
        }
    }
    int Capture(RgbImage& image) override
    {
        if (!m_window) {
            return 0;
        }
        image = RgbImageFromQImage(m_window->CaptureImage());
        // The result is 1 only for an image with a width, so an empty grab counts as a failure
        // just like a window already gone.
        return image.width > 0 ? 1 : 0;
    }

private:
    QPointer<CPlot2DWnd> m_window;
};

// Follows the same shared ownership as PlotFrameWindow, for the function graph window; here
// DropPlot has nothing to do.
class GraphFrameWindow : public IFrameWindow
{
public:
    explicit GraphFrameWindow(CGraph3DWnd* window) : m_window(window) {}
    ~GraphFrameWindow() override { delete m_window.data(); }
    void SetFrameNumber(int n) override
    {
        if (m_window) {
            m_window->SetFrameNumber(n);
        }
    }
    void DropPlot() override {}
    void Paint() override
    {
        if (m_window) {
            m_window->update();
        }
    }
    int Capture(RgbImage& image) override
    {
        if (!m_window) {
            return 0;
        }
        image = RgbImageFromQImage(m_window->CaptureImage());
        return image.width > 0 ? 1 : 0;
    }

private:
    QPointer<CGraph3DWnd> m_window;
};

class QtAnimationWindows : public IAnimationWindows
{
public:
    QtAnimationWindows(ModuleHost& host, QWidget* parent) : m_host(host), m_parent(parent) {}
    void AttachJobView(CPolygonizedModelJob& job) override { AttachMeshView(job, false); }
    // The function graph mode gets a 3D graph window and each other mode a 2D plot. A graph whose
    // Create fails is deleted at once, since its parent would otherwise keep it, and the caller
    // receives null.
    std::unique_ptr<IFrameWindow> CreateFrameWindow(int mode) override
    {
        CModel& model = m_host.Process().model;
        const ITimeSource* times = &m_host.Process().timeCurve;
        if (mode == RenderModeFunctionGraph) {
            auto* graph = new CGraph3DWnd(model, m_host.Msg(), times, m_parent);
            if (!graph->Create()) {
                delete graph;
                return nullptr;
            }
            return std::make_unique<GraphFrameWindow>(graph);
        }
        auto* plot = new CPlot2DWnd(model, mode, times, m_parent);
        plot->show();
        return std::make_unique<PlotFrameWindow>(plot);
    }

private:
    ModuleHost& m_host;
    QWidget* m_parent;
};

// One nonzero flag is enough: a model using only T2 gives 0, 1, 0 and passes.
bool UsesTime(const CModel& model)
{
    int t1 = 0, t2 = 0, t3 = 0;
    model.UsedTimeVariables(t1, t2, t3);
    return t1 || t2 || t3;
}

}  // namespace

CAnimationModule::CAnimationModule() = default;

CAnimationFramesDlg* CAnimationModule::FramesDialog() const
{
    // The cast gives null both before the first run and after the dialog is deleted, because the
    // QPointer clears itself.
    return qobject_cast<CAnimationFramesDlg*>(m_frames.data());
}

CAnimationModule::~CAnimationModule()
{
    Uninstall();
}

void CAnimationModule::Install(ModuleHost& host)
{
    m_host = &host;
    host.SetCommandHandler(kCmdModelTimeVars, [this] { OnTimeVars(); });
    host.SetCommandHandler(kCmdModelTimeCurve, [this] { OnTimeCurve(); });
    host.SetCommandHandler(kCmdModelGroupVars, [this] { OnGroupVars(); });
    host.SetCommandHandler(kCmdRenderAnimation, [this] { OnFrameSelection(); });
    host.SetCommandHandler(kCmdRunRenderAnimation, [this] { OnRenderAnimation(); });
    host.SetCommandHandler(kCmdViewAnimation, [this] { OnViewAnimation(); });
    // Uninstall leaves this callback registered, so a null m_host must be handled; the command is
    // then disabled.
    host.SetCommandUpdate(kCmdViewAnimation, [this](const UiState&) {
        CommandState state;
        state.enabled = m_host != nullptr && m_host->Process().filmFile.FilmReady() != 0;
        return state;
    });
}

void CAnimationModule::Uninstall()
{
    // The destructor calls this again after an explicit Uninstall; the null host makes the second
    // call a no-op.
    if (m_host == nullptr) {
        return;
    }
    m_host->Process().renderProcess.RequestStop();
    // The wait must stand between the stop request and DropJobs, or jobs could be freed while the
    // worker still uses them.
    m_host->Process().renderProcess.Wait();
    m_host->Process().timeCurve.DropJobs();
    m_host = nullptr;
}

void CAnimationModule::OnTimeVars()
{
    CModel& model = m_host->Process().model;
    if (!UsesTime(model)) {
        m_host->Msg().Ask(kMsgNoTimeVars, MsgIcon::kInformation, MsgButtons::kOk);
        return;
    }
    // The form starts from the model's values, and the model changes only after OK.
    CTimeValuesForm form = CTimeValuesForm::Defaults(model);
    if (RunTimeValuesDialog(m_host->Frame(), form, m_host->Msg())) {
        form.Store(model);
    }
}

void CAnimationModule::OnTimeCurve()
{
    QuarvelProcess& p = m_host->Process();
    if (!UsesTime(p.model)) {
        m_host->Msg().Ask(kMsgNoTimeVars, MsgIcon::kInformation, MsgButtons::kOk);
        return;
    }
    // Mode 1 edits the time values and mode 0, in OnGroupVars, the group; both work on the same
    // timeCurve.
    CTimeCurveDlg dialog(p.model, p.timeCurve, 1, m_host->Msg(), m_host->Frame());
    dialog.exec();
}

void CAnimationModule::OnGroupVars()
{
    QuarvelProcess& p = m_host->Process();
    if (!p.model.UsesGroup() || p.model.FirstObject() == nullptr) {
        m_host->Msg().Ask(kMsgNoGroup, MsgIcon::kInformation, MsgButtons::kOk);
        return;
    }
    CTimeCurveDlg dialog(p.model, p.timeCurve, 0, m_host->Msg(), m_host->Frame());
    dialog.exec();
}

void CAnimationModule::OnFrameSelection()
{
    CTimeCurve& curve = m_host->Process().timeCurve;
    if (curve.Count() == 0) {
        m_host->Msg().Ask(kMsgDefineCurve, MsgIcon::kInformation, MsgButtons::kOk);
        return;
    }
    CFrameSelectForm form(curve);
    if (RunFrameSelectDialog(m_host->Frame(), form, m_host->Msg())) {
        form.Apply(curve);
    }
}

void CAnimationModule::OnRenderAnimation()
{
    QuarvelProcess& p = m_host->Process();
    // The busy test comes first, and only one message appears per attempt. With an idle process,
    // two objects, T1 in use and a curve of 0 points, the first three tests pass and the curve
    // message is shown.
    if (!p.renderProcess.IsIdle()) {
        m_host->Msg().Ask(kMsgRenderBusy, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    if (p.model.Count() < 1) {
        m_host->Msg().Ask(kMsgNoObjects, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    if (!UsesTime(p.model)) {
        m_host->Msg().Ask(kMsgNoTimeDependence, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    if (p.timeCurve.Count() < 1) {
        m_host->Msg().Ask(kMsgCurveUndefined, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    const int mode = RenderModeOf(p.model);
    auto* dialog = new CAnimationFramesDlg(m_host->Frame());
    // Lets FramesDialog find the dialog while exec blocks below.
    m_frames = dialog;
    {
        // The inner block makes the controller and then windows end before the dialog is deleted,
        // since both refer to it. Bind(nullptr) comes earlier still, so the dialog never holds a
        // pointer to a dead controller.
        QtAnimationWindows windows(*m_host, dialog);
        CAnimationFramesController controller(p.model, p.timeCurve, p.renderProcess, p.filmFile,
                                              m_host->Msg(), *dialog, windows, mode);
        dialog->Bind(&controller);
        dialog->exec();
        // The dialog closes only while the process is idle; the frame's teardown stops and
        // waits for a run before it comes here.
        p.renderProcess.Wait();
        dialog->Bind(nullptr);
    }
    // Also deletes frame windows still parented to the dialog; adapters that outlive it see null.
    delete dialog;
    m_host->UpdateCommandUI();
}

void CAnimationModule::OnViewAnimation()
{
    CFilmTempFile& film = m_host->Process().filmFile;
    // The film file is let go while the player opens it by path. The block destroys the dialog,
    // and its player, before TakeBack, which also runs when opening failed.
    film.Release();
    {
        CPlaybackDlg dialog(film.Path(), m_host->Msg(), m_host->Frame());
        if (dialog.Opened()) {
            dialog.exec();
        }
    }
    film.TakeBack();
    m_host->UpdateCommandUI();
}

}  // namespace quarvel
