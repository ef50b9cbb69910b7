// The render module in a main window of its own, through a scripted host: Render Frame for each
// render mode, the refusals while a render runs (Exit included), Stop Rendering, View > Frame.
// Runs under Xvfb (xcb): the mesh window is an OpenGL widget.
#include "render/ui/render_module.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QProgressBar>
#include <QtTest/QtTest>

#include "app/command_ids.h"
#include "app/process.h"
#include "meshview/ui/poly_model_wnd.h"
#include "model/model.h"
#include "plot2d/ui/plot2d_wnd.h"
#include "raytrace/ui/raytrace_wnd.h"
#include "render/render_job.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

// Stands in for the main window: the module hands its command handlers and update callbacks to
// Install, they land in two maps by command id, and a test fires a command by calling the stored
// handler itself. No menu or action sits between, so a disabled command can still be invoked.
class ScriptedHost : public ModuleHost
{
public:
    void SetCommandHandler(int id, std::function<void()> handler) override
    {
        // A later registration under the same id replaces the earlier one.
        handlers[id] = std::move(handler);
    }
    void SetCommandUpdate(int id, CommandUpdate update) override
    {
        updates[id] = std::move(update);
    }
    void SetObjectsWindowOpen(std::function<bool()>) override {}
    void UpdateCommandUI() override {}
    QWidget* Frame() override { return &frame; }
    Messenger& Msg() override { return messenger; }
    FileChooser& Chooser() override { return chooser; }
    QuarvelProcess& Process() override { return process; }

    // The callback runs anew on each call, so the result reflects the state at that moment. An id
    // the module never registered makes at() throw, which fails the test.
    CommandState StateOf(int id) { return updates.at(id)(UiState{}); }

    // Members are destroyed in reverse order, so the process, declared first, outlives the frame
    // window and the messenger.
    QuarvelProcess process;
    QMainWindow frame;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    std::map<int, std::function<void()>> handlers;
    std::map<int, CommandUpdate> updates;
};

// The value is 16 at the origin and 0 at distance 4, so the surface is a sphere of radius 4: at
// (4, 0, 0) it gives 16 - 16 = 0.
constexpr char kBall[] = "ball(x[3], a[0]) { ball = 16 - x[1]^2 - x[2]^2 - x[3]^2; }";
constexpr char kCurve[] = "curve(x[1], a[0]) { curve = x[1] * 0.5; }";

class RenderModuleTest : public ::testing::Test
{
protected:
    void SetUp() override { module.Install(host); }
    // Runs while the host is still alive, before the fixture's members are destroyed.
    void TearDown() override { module.Uninstall(); }

    CModelObject* AddBall(int grid)
    {
        CompiledObjectPtr f = test::Compile(kBall, "ball");
        CModelObject* object = host.process.model.AddCompiledObject("ball", "", *f);
        // One count for all axes makes the cost grow with the cube of grid: 16 gives 4096 cells,
        // 800 gives 512 million.
        for (int& count : object->gridLines) {
            count = grid;
        }
        return object;
    }
    // QtTest's QTRY macros report to QtTest, not to GoogleTest: wait with qWaitFor instead.
    template <typename Predicate>
    static bool WaitFor(Predicate predicate, int timeoutMs = 10000)
    {
        // Processes events between checks of the predicate, so changes queued for this thread
        // arrive during the wait. It returns as soon as the predicate holds, and the timeout
        // matters only on failure.
        return QTest::qWaitFor(predicate, timeoutMs);
    }
    void WaitIdle()
    {
        // A failed assertion here returns from this helper only; the calling test goes on with its
        // next line.
        ASSERT_TRUE(WaitFor([&] { return host.process.renderProcess.IsIdle(); }, 60000));
        QCoreApplication::processEvents();  // the window changes posted by the worker
    }

    // The host comes before the module so that it is constructed first and destroyed last.
    ScriptedHost host;
    CRenderModule module;
};

TEST_F(RenderModuleTest, SolidModelIsPolygonizedIntoTheMeshWindow)
{
    EXPECT_FALSE(host.StateOf(kCmdViewFrame).enabled);  // nothing rendered yet
    AddBall(16);
    host.handlers.at(kCmdRunRenderFrame)();
    WaitIdle();
    CPolygonizedModelJob* job = module.FrameJob();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->IsRendered());
    EXPECT_TRUE(WaitFor([&] { return module.MeshWindow()->isVisible(); }));
    EXPECT_TRUE(WaitFor([&] {
        return module.MeshWindow()->windowTitle() == QStringLiteral("Polygonized Model");
    })) << module.MeshWindow()->windowTitle().toStdString();
    // The upload is awaited separately, because a visible window with the right title does not yet
    // show that the triangles reached it.
    EXPECT_TRUE(WaitFor([&] { return module.MeshWindow()->UploadedTriangles() > 0; }));
    EXPECT_TRUE(host.messenger.messages.empty());

    CommandState frame = host.StateOf(kCmdViewFrame);
    EXPECT_TRUE(frame.enabled);
    EXPECT_TRUE(frame.checked);
    host.handlers.at(kCmdViewFrame)();  // a solid model: toggles the window
    EXPECT_TRUE(WaitFor([&] { return !module.MeshWindow()->isVisible(); }));
    EXPECT_FALSE(host.StateOf(kCmdViewFrame).checked);
}

TEST_F(RenderModuleTest, WhileARenderRunsRenderFrameAndExitRefuseAndStopEndsIt)
{
    AddBall(800);  // long enough to be stopped on any machine
    host.handlers.at(kCmdRunRenderFrame)();
    // No wait is needed: the process already counts as busy when the handler returns.
    ASSERT_FALSE(host.process.renderProcess.IsIdle());
    EXPECT_TRUE(host.StateOf(kCmdRunStopRendering).enabled);

    // Two refusals in a fixed order, the command first and closing second; the message indexes
    // below depend on it.
    host.handlers.at(kCmdRunRenderFrame)();
    EXPECT_FALSE(module.CanClose());
    ASSERT_EQ(host.messenger.messages.size(), 2u);
    EXPECT_EQ(host.messenger.messages[0].text,
              "This function is disallowed when the rendering proccess active");
    EXPECT_EQ(host.messenger.messages[1].text,
              "The exit function is disallowed when the rendering proccess active");
    // isHidden tells the widget's own state. isVisible would also depend on whether its parent
    // windows are shown.
    EXPECT_TRUE(WaitFor([&] { return !module.ProgressBar()->isHidden(); }));

    host.handlers.at(kCmdRunStopRendering)();
    WaitIdle();
    // A stopped job still exists after the worker has ended, but does not count as rendered.
    EXPECT_FALSE(module.FrameJob()->IsRendered());
    EXPECT_TRUE(WaitFor([&] {
        return module.MeshWindow()->windowTitle() == QStringLiteral("Rendering stopped");
    })) << module.MeshWindow()->windowTitle().toStdString();
    EXPECT_TRUE(WaitFor([&] { return module.ProgressBar()->isHidden(); }));
    EXPECT_FALSE(host.StateOf(kCmdRunStopRendering).enabled);
    EXPECT_TRUE(module.CanClose());

    // Right after a stop the next Render Frame works.
    host.process.model.FirstObject()->gridLines[0] = 8;
    // All three axes come down from 800 to 8, so this render can run to its end within the wait.
    host.process.model.FirstObject()->gridLines[1] = 8;
    host.process.model.FirstObject()->gridLines[2] = 8;
    host.handlers.at(kCmdRunRenderFrame)();
    WaitIdle();
    EXPECT_TRUE(module.FrameJob()->IsRendered());
}

TEST_F(RenderModuleTest, PlotModelsOpenTheirWindowAndAnEmptyModelIsRefused)
{
    host.handlers.at(kCmdRunRenderFrame)();
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text, "Model must contain at least one object to render");

    CompiledObjectPtr f = test::Compile(kCurve, "curve");
    CModelObject* curve = host.process.model.AddCompiledObject("curve", "", *f);
    curve->valueAssign.SetKind(0, AssignYAxis);  // y = f(x): an explicit plot
    host.handlers.at(kCmdRunRenderFrame)();
    ASSERT_NE(module.PlotWindow(), nullptr);
    EXPECT_EQ(module.GraphWindow(), nullptr);
    EXPECT_TRUE(host.process.renderProcess.IsIdle());  // plots draw on this thread

    // The next Render Frame closes the plot it opened before.
    QPointer<CPlot2DWnd> first = module.PlotWindow();
    // A QPointer turns null when its object is destroyed. Checking it right after the handler,
    // with no event loop in between, proves that the old window is deleted at once and not merely
    // hidden or scheduled for deletion.
    host.handlers.at(kCmdRunRenderFrame)();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(module.PlotWindow(), nullptr);
}

TEST_F(RenderModuleTest, RayTraceShowsTheImageAndIsRefusedForPlotsAndWhileBusy)
{
    EXPECT_FALSE(host.StateOf(kCmdRunRenderRayTraced).enabled);  // no solid yet
    AddBall(8);
    // A small image keeps the trace short and makes the pixel checks simple: its centre is 64 / 2
    // = 32 and 48 / 2 = 24.
    host.process.model.raytraceImageSize = CImageSize{64, 48};
    ASSERT_TRUE(host.StateOf(kCmdRunRenderRayTraced).enabled);
    host.handlers.at(kCmdRunRenderRayTraced)();
    WaitIdle();
    CRayTraceWnd* window = module.RayTraceWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitFor([&] { return window->HasImage(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ray Traced Model"));
    const QImage image = window->Image();
    ASSERT_EQ(image.size(), QSize(64, 48));
    // Only "not white" is asked of the centre, so the test does not depend on the shading or the
    // object's colour.
    EXPECT_NE(image.pixelColor(32, 24), QColor(255, 255, 255));  // the ball
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255));    // the background
    EXPECT_TRUE(host.messenger.messages.empty());

    // While a long render runs, a ray trace is refused like Render Frame.
    host.process.model.FirstObject()->gridLines[0] = 800;
    host.process.model.FirstObject()->gridLines[1] = 800;
    host.process.model.FirstObject()->gridLines[2] = 800;
    host.handlers.at(kCmdRunRenderFrame)();
    host.handlers.at(kCmdRunRenderRayTraced)();
    // One message for two commands: Render Frame was accepted and only the ray trace was refused.
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text,
              "This function is disallowed when the rendering proccess active");
    host.handlers.at(kCmdRunStopRendering)();
    WaitIdle();

    // A model that is not a solid is not ray traced.
    host.process.model.RemoveAllObjects();
    CompiledObjectPtr f = test::Compile(kCurve, "curve");
    host.process.model.AddCompiledObject("curve", "", *f);
    EXPECT_FALSE(host.StateOf(kCmdRunRenderRayTraced).enabled);
    // The handler is called although the command is disabled: it has to refuse by itself, which
    // adds the second message and starts no worker.
    host.handlers.at(kCmdRunRenderRayTraced)();
    EXPECT_EQ(host.messenger.messages.size(), 2u);
    EXPECT_TRUE(host.process.renderProcess.IsIdle());
}

TEST_F(RenderModuleTest, AnObjectWhoseLoopNeverEndsIsNamedAfterTheRender)
{
    // The loop body never changes x[1], so the condition stays true for every sample below 100.
    // The render can end only if the evaluator gives up on the loop.
    CompiledObjectPtr f =
        test::Compile("spin(x[3], a[0]) { while x[1] < 100 loop endloop; spin = 1; }", "spin");
    CModelObject* object = host.process.model.AddCompiledObject("spin", "", *f);
    for (int& count : object->gridLines) {
        count = 8;
    }
    host.handlers.at(kCmdRunRenderFrame)();
    WaitIdle();
    // The process can be idle before the message has been delivered, hence the separate wait.
    ASSERT_TRUE(WaitFor([&] { return !host.messenger.messages.empty(); }));
    EXPECT_NE(host.messenger.messages[0].text.find("The loop of object 'spin' does not end"),
              std::string::npos)
        << host.messenger.messages[0].text;
    // The endless loop is reported, yet the frame still counts as rendered.
    EXPECT_TRUE(module.FrameJob()->IsRendered());
}

}  // namespace
}  // namespace quarvel
