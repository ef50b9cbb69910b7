/*
 * Connects the render commands to three ways of drawing the model and shows how far a render has
 * come. Render Frame chooses by the model's mode: plots and graphs get a window at once, while
 * other models start the polygonizing job on the shared render process, which ray tracing uses
 * too. Both kinds of render report back through OnProgress and OnRenderEnded, sharing one timer,
 * one start time and one pair of status bar widgets. A null m_host means not installed, and
 * teardown must end the running render before it frees any window.
 */
#include "render/ui/render_module.h"

#include <string>

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include "app/command_ids.h"
#include "app/process.h"
#include "graph3d/ui/graph3d_wnd.h"
#include "meshview/poly_scene.h"
#include "meshview/ui/poly_model_wnd.h"
#include "model/model.h"
#include "plot2d/ui/plot2d_wnd.h"
#include "polygonizer/model_polygonize.h"
#include "raytrace/ui/raytrace_wnd.h"
#include "render/render_job.h"
#include "render/render_mode.h"
#include "render/render_process.h"
#include "render/time_curve.h"
#include "render/ui/mesh_job_view.h"
#include "render/ui/qt_render_runner.h"
#include "render/ui/queued_window_observer.h"
#include "sources/messenger.h"

namespace quarvel {

namespace {

constexpr char kMsgRenderBusy[] = "This function is disallowed when the rendering proccess active";
constexpr char kMsgNoObjects[] = "Model must contain at least one object to render";
constexpr char kMsgRayTraceSolids[] =
    "Ray tracing draws solid models only: every object needs x[] on the X, Y and Z axes";
constexpr char kMsgExitBusy[] =
    "The exit function is disallowed when the rendering proccess active";

}  // namespace

CRenderModule::CRenderModule() = default;

// Does nothing more when the owner has already called Uninstall, which leaves m_host null.
CRenderModule::~CRenderModule()
{
    Uninstall();
}

// The QPointer clears itself when the window is deleted, so the result is also null after the
// window has gone.
CPlot2DWnd* CRenderModule::PlotWindow() const
{
    return qobject_cast<CPlot2DWnd*>(m_plot.data());
}

CGraph3DWnd* CRenderModule::GraphWindow() const
{
    return qobject_cast<CGraph3DWnd*>(m_graph.data());
}

CRayTraceWnd* CRenderModule::RayTraceWindow() const
{
    return qobject_cast<CRayTraceWnd*>(m_rayTrace.data());
}

QProgressBar* CRenderModule::ProgressBar() const
{
    return qobject_cast<QProgressBar*>(m_progress.data());
}

// Needs m_host, so it may be called just between Install and Uninstall; code that can run outside
// that span tests m_host first.
CRenderProcess& CRenderModule::Process() const
{
    return m_host->Process().renderProcess;
}

CTimeCurve& CRenderModule::TimeCurve() const
{
    return m_host->Process().timeCurve;
}

void CRenderModule::Install(ModuleHost& host)
{
    m_host = &host;
    // Set before any command can start a render, so that render bodies run on Qt threads.
    Process().SetRunner(std::make_unique<CQtRenderRunner>());
    MakeFrameJob();

    host.SetCommandHandler(kCmdRunRenderFrame, [this] { OnRenderFrame(); });
    host.SetCommandHandler(kCmdViewFrame, [this] { OnViewFrame(); });
    host.SetCommandUpdate(kCmdViewFrame, [this](const UiState&) {
        CommandState state;
        state.checkable = true;
        state.enabled = m_job && (m_job->IsBusy() || m_job->IsRendered());
        // Reading m_job is sound here because enabled is true just when the job exists.
        state.checked = state.enabled && m_job->IsImageVisible();
        return state;
    });
    host.SetCommandHandler(kCmdRunRenderRayTraced, [this] { OnRenderRayTraced(); });
    // Ray tracing draws solids only: enabled while Render Frame would polygonize.
    host.SetCommandUpdate(kCmdRunRenderRayTraced, [this](const UiState&) {
        CommandState state;
        state.enabled = m_host->Process().model.IsSolidModel() != 0;
        return state;
    });
    host.SetCommandHandler(kCmdRunStopRendering, [this] { OnStopRendering(); });
    host.SetCommandUpdate(kCmdRunStopRendering, [this](const UiState&) {
        CommandState state;
        // Follows the process, not the frame job, so the command also serves a ray trace.
        state.enabled = !Process().IsIdle();
        return state;
    });

    // Beside the caption's percentage: a progress bar with the time the render has taken,
    // shown only while a render runs.
    if (auto* frame = qobject_cast<QMainWindow*>(host.Frame())) {
        // The status bar is the parent and deletes both widgets. If the frame is not a QMainWindow
        // they are not made, and OnProgress returns early.
        auto* elapsed = new QLabel(frame->statusBar());
        auto* progress = new QProgressBar(frame->statusBar());
        progress->setRange(0, 100);
        progress->setMaximumWidth(160);
        frame->statusBar()->addWidget(elapsed);
        frame->statusBar()->addWidget(progress);
        elapsed->hide();
        progress->hide();
        m_elapsed = elapsed;
        m_progress = progress;
    }
    m_clock = new QTimer(this);
    m_clock->setInterval(500);
    // Keeps the time moving between two progress reports; -1 leaves the bar at its last
    // percentage.
    connect(m_clock, &QTimer::timeout, this, [this] { OnProgress(-1, m_sinceStart.elapsed()); });
}

void CRenderModule::MakeFrameJob()
{
    // The single-frame job: frame number 0, all times 0, interactive; its window exists from the
    // start, without a parent, hidden until the first render.
    m_job = std::make_unique<CPolygonizedModelJob>(0, 0.0, 0.0, 0.0, 1);
    CQueuedWindowObserver* observer = nullptr;
    CPolyModelWnd* window = AttachMeshView(*m_job, true, &observer);
    window->SetStopRequest([this] { OnStopRendering(); });
    // A plain pointer into what the job's observer owns, so it must be cleared whenever the job is
    // freed.
    m_meshWindow = window;
    connect(observer, &CQueuedWindowObserver::progressChanged, this, &CRenderModule::OnProgress);
    connect(observer, &CQueuedWindowObserver::renderEnded, this, &CRenderModule::OnRenderEnded);
}

bool CRenderModule::CanClose()
{
    // Before Install and after Uninstall there is no process to ask, and closing is allowed.
    if (m_host != nullptr && !Process().IsIdle()) {
        m_host->Msg().Ask(kMsgExitBusy, MsgIcon::kNone, MsgButtons::kOk);
        return false;
    }
    return true;
}

void CRenderModule::Uninstall()
{
    if (m_host == nullptr) {
        return;
    }
    // The order matters: the worker may still be using the job and the windows until Wait returns,
    // so nothing is deleted before that.
    Process().RequestStop();
    Process().Wait();
    CloseRenderWindows();
    delete m_rayTrace.data();
    m_job.reset();  // frees the scene, then the window
    m_meshWindow = nullptr;
    if (m_clock != nullptr) {
        m_clock->stop();
    }
    // Cleared last, since Process() above depends on it. A second call then returns at once.
    m_host = nullptr;
}

void CRenderModule::CloseRenderWindows()
{
    // Deleting also resets the QPointers, and deleting a null pointer has no effect, so this can
    // be called with neither window open.
    delete m_graph.data();
    delete m_plot.data();
}

void CRenderModule::OnRenderFrame()
{
    CModel& model = m_host->Process().model;
    if (!Process().IsIdle()) {
        m_host->Msg().Ask(kMsgRenderBusy, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    if (model.Count() < 1) {
        m_host->Msg().Ask(kMsgNoObjects, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    // Done after the checks, so a refused command leaves the previous plot or graph on the screen.
    CloseRenderWindows();
    m_job->SetModel(model);

    switch (RenderModeOf(model)) {
        case RenderModeExplicitPlot:
        case RenderModeImplicitPlot: {
            auto* plot = new CPlot2DWnd(model, RenderModeOf(model), &TimeCurve(), m_host->Frame());
            m_plot = plot;
            plot->show();
            plot->update();
            break;
        }
        case RenderModeFunctionGraph: {
            auto* graph = new CGraph3DWnd(model, m_host->Msg(), &TimeCurve(), m_host->Frame());
            // The window is remembered just when Create succeeds; otherwise it is deleted and
            // GraphWindow() stays null.
            if (graph->Create()) {
                m_graph = graph;
                graph->update();
            } else {
                delete graph;
            }
            break;
        }
        default:
            // The status bar is started just for a render that did start, because it is the end of
            // a render that stops the timer and hides the widgets again.
            if (StartJobRender(Process(), *m_job, TimeCurve().Count())) {
                m_sinceStart.start();
                // Puts the bar back from the last render's percentage to 0 and shows it without
                // waiting for the first report.
                OnProgress(0, 0);
                m_clock->start();
            }
            break;
    }
    m_host->UpdateCommandUI();
}

void CRenderModule::OnRenderRayTraced()
{
    CModel& model = m_host->Process().model;
    if (!Process().IsIdle()) {
        m_host->Msg().Ask(kMsgRenderBusy, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    if (model.Count() < 1) {
        m_host->Msg().Ask(kMsgNoObjects, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    // The menu update already disables the command for such models, but the method is public and
    // can be called directly.
    if (!model.IsSolidModel()) {
        m_host->Msg().Ask(kMsgRayTraceSolids, MsgIcon::kNone, MsgButtons::kOk);
        return;
    }
    // One window serves repeated traces while it exists. The signals are connected where it is
    // made, so a second trace does not run the handlers twice.
    auto* window = RayTraceWindow();
    if (window == nullptr) {
        window = new CRayTraceWnd(m_host->Frame());
        m_rayTrace = window;
        // This signal carries no time, unlike the mesh observer's, so the time is measured from
        // m_sinceStart.
        connect(window, &CRayTraceWnd::progressChanged, this,
                [this](int percentage) { OnProgress(percentage, m_sinceStart.elapsed()); });
        connect(window, &CRayTraceWnd::traceEnded, this,
                [this](bool stopped, const QString& message) {
                    // Comes before the message, so that the timer is stopped and the progress bar
                    // hidden when the box opens.
                    OnRenderEnded(stopped);
                    if (!message.isEmpty() && m_host != nullptr) {
                        m_host->Msg().Ask(message.toStdString(), MsgIcon::kNone, MsgButtons::kOk);
                    }
                });
    }
    if (window->Start(Process(), model)) {
        m_sinceStart.start();
        OnProgress(0, 0);
        m_clock->start();
    }
    m_host->UpdateCommandUI();
}

void CRenderModule::OnViewFrame()
{
    // A plot or graph has no image in the frame job to toggle, so the command draws it anew.
    if (!m_host->Process().model.IsSolidModel()) {
        OnRenderFrame();
        return;
    }
    m_job->ToggleImage();
    m_host->UpdateCommandUI();
}

void CRenderModule::OnStopRendering()
{
    if (m_host != nullptr) {
        // Just asks and does not wait; the widgets are hidden later, when the render reports its
        // end.
        Process().RequestStop();
    }
}

void CRenderModule::OnProgress(int percentage, qint64 elapsedMs)
{
    auto* progress = ProgressBar();
    auto* elapsed = qobject_cast<QLabel*>(m_elapsed.data());
    if (progress == nullptr || elapsed == nullptr) {
        return;
    }
    if (percentage >= 0) {
        progress->setValue(percentage);
    }
    // Whole seconds, with minutes that do not wrap into hours: 125400 ms gives 125 s and the text
    // 2:05, and 3725000 ms gives 62:05.
    const qint64 seconds = elapsedMs / 1000;
    elapsed->setText(
        QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    elapsed->show();
    progress->show();
}

void CRenderModule::OnRenderEnded(bool stopped)
{
    // Stopped before the widgets are hidden, since a later tick would call OnProgress, which shows
    // them again.
    m_clock->stop();
    if (m_progress) {
        m_progress->hide();
    }
    if (m_elapsed) {
        m_elapsed->hide();
    }
    if (m_host != nullptr) {
        // Stop Rendering and View Frame depend on the state of the process and the job, so their
        // menu states are refreshed now.
        m_host->UpdateCommandUI();
        // The polygonization of an object whose loop does not end stopped early; say which.
        if (!stopped && m_job && !m_job->EndlessObjectName().empty()) {
            m_host->Msg().Ask("The " + EndlessLoopText(m_job->EndlessObjectName()) +
                                  ", so its polygonization stopped",
                              MsgIcon::kWarning, MsgButtons::kOk);
        }
    }
}

}  // namespace quarvel
