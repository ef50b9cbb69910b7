// The export module with the real render module in a main window of its own, through a scripted
// host: the refusal while a render runs, the mesh view's capture (also while the window is
// hidden), mesh files of the rendered model, a plot window captured, then closed, and the film
// compiled from the rendered frames of the time curve, then exported.
// Runs under Xvfb (xcb): the mesh window is an OpenGL widget.
#include "output/ui/export/export_module.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest/QtTest>

#include "app/command_ids.h"
#include "app/process.h"
#include "meshview/ui/poly_model_wnd.h"
#include "model/model.h"
#include "output/avi.h"
#include "output/ui/export/export_dlg.h"
#include "output/ui/export/film_compile.h"
#include "plot2d/ui/plot2d_wnd.h"
#include "render/render_job.h"
#include "render/time_curve.h"
#include "render/ui/mesh_job_view.h"
#include "render/ui/render_module.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"
#include "tests/output/test_files.h"

namespace quarvel {
namespace {

using testing::ScratchDir;
using testing::Slurp;

class ScriptedHost : public ModuleHost
{
public:
    void SetCommandHandler(int id, std::function<void()> handler) override
    {
        handlers[id] = std::move(handler);
    }
    void SetCommandUpdate(int, CommandUpdate) override {}
    void SetObjectsWindowOpen(std::function<bool()>) override {}
    void UpdateCommandUI() override {}
    QWidget* Frame() override { return &frame; }
    Messenger& Msg() override { return messenger; }
    FileChooser& Chooser() override { return chooser; }
    QuarvelProcess& Process() override { return process; }

    QuarvelProcess process;
    QMainWindow frame;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    std::map<int, std::function<void()>> handlers;
};

constexpr char kBall[] = "ball(x[3], a[0]) { ball = 16 - x[1]^2 - x[2]^2 - x[3]^2; }";
constexpr char kCurve[] = "curve(x[1], a[0]) { curve = x[1] * 0.5; }";

// What a .bmp holds: its size and the number of distinct colours (0 when it is no bitmap).
struct BitmapFacts
{
    int width = 0;
    int height = 0;
    std::size_t colours = 0;
};

BitmapFacts ReadBitmap(const std::string& path)
{
    BitmapFacts facts;
    const std::string f = Slurp(path);
    if (f.size() < 54 || f.compare(0, 2, "BM") != 0) {
        return facts;
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(f.data());
    facts.width = static_cast<int>(ReadLe32(b + 18));
    facts.height = static_cast<int>(ReadLe32(b + 22));
    const std::uint32_t row = DibRowSize(facts.width, 24);
    const std::uint32_t offset = ReadLe32(b + 10);
    std::set<std::uint32_t> seen;
    for (int y = 0; y < facts.height; ++y) {
        for (int x = 0; x < facts.width; ++x) {
            const std::size_t at = offset + y * std::size_t{row} + 3 * std::size_t(x);
            if (at + 3 <= f.size()) {
                seen.insert(b[at] | b[at + 1] << 8 | b[at + 2] << 16);
            }
        }
    }
    facts.colours = seen.size();
    return facts;
}

class ExportModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        render.Install(host);
        exporter.Install(host);
    }
    void TearDown() override
    {
        exporter.Uninstall();
        render.Uninstall();
    }

    CModelObject* AddBall(int grid)
    {
        CompiledObjectPtr f = test::Compile(kBall, "ball");
        CModelObject* object = host.process.model.AddCompiledObject("ball", "", *f);
        for (int& count : object->gridLines) {
            count = grid;
        }
        return object;
    }
    void WaitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.process.renderProcess.IsIdle(); }, 60000));
        QCoreApplication::processEvents();  // the window changes posted by the worker
    }
    // Runs Export to ... with the dialog exporting source to name, as a user types and clicks.
    // Returns the messages of the export.
    std::vector<std::string> ExportThroughDialog(int source, const std::string& name)
    {
        host.messenger.messages.clear();
        bool ran = false;
        exporter.SetDialogRunner([&](CExportDlg& dialog) {
            ran = true;
            EXPECT_EQ(dialog.SourceBox()->currentIndex(), -1);
            EXPECT_FALSE(dialog.ExportButton()->isEnabled());
            dialog.ChooseSource(source);
            QTest::keyClicks(dialog.NameEdit(), QString::fromStdString(name));
            if (dialog.ExportButton()->isEnabled()) {
                dialog.ExportButton()->click();
            }
        });
        host.handlers.at(kCmdRunExport)();
        EXPECT_TRUE(ran);
        std::vector<std::string> texts;
        for (const auto& m : host.messenger.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    ScriptedHost host;
    CRenderModule render;
    CExportModule exporter{render};
    ScratchDir dir;
    const std::vector<std::string> kSuccess{"Export successful"};
};

TEST_F(ExportModuleTest, ExportIsRefusedWhileARenderRuns)
{
    AddBall(800);  // long enough to be stopped on any machine
    host.handlers.at(kCmdRunRenderFrame)();
    ASSERT_FALSE(host.process.renderProcess.IsIdle());
    bool ran = false;
    exporter.SetDialogRunner([&](CExportDlg&) { ran = true; });
    host.handlers.at(kCmdRunExport)();
    EXPECT_FALSE(ran);
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text,
              "The exporting function is disallowed when the rendering proccess active");
    EXPECT_EQ(host.messenger.messages[0].icon, MsgIcon::kWarning);
    host.handlers.at(kCmdRunStopRendering)();
    WaitIdle();
}

TEST_F(ExportModuleTest, TheRenderedMeshViewAndTheMeshLeaveAsFiles)
{
    // Nothing rendered yet: the image source is disabled and nothing can be exported.
    EXPECT_EQ(ExportThroughDialog(kExportImage, dir / "none"), std::vector<std::string>{});

    AddBall(20);
    host.process.model.polygonizeImageSize = {200, 150};
    host.handlers.at(kCmdRunRenderFrame)();
    WaitIdle();
    ASSERT_TRUE(render.FrameJob()->IsRendered());

    EXPECT_EQ(ExportThroughDialog(kExportImage, dir / "shot"), kSuccess);
    BitmapFacts shot = ReadBitmap(dir / "shot.bmp");
    EXPECT_EQ(shot.width, 200);
    EXPECT_EQ(shot.height, 150);
    EXPECT_GT(shot.colours, 8u);  // a lit ball on its background, not an empty frame

    // Closing the mesh window only hides it; its picture can still be exported.
    render.MeshWindow()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.MeshWindow()->isHidden(); }, 5000));
    EXPECT_EQ(ExportThroughDialog(kExportImage, dir / "hidden.png"), kSuccess);
    const QImage hidden(QString::fromStdString(dir / "hidden.png"));
    EXPECT_EQ(hidden.size(), QSize(200, 150));

    EXPECT_EQ(ExportThroughDialog(kExportStl, dir / "ball"), kSuccess);
    EXPECT_GT(Slurp(dir / "ball.stl").size(), 84u + 50u * 100u);
    EXPECT_EQ(ExportThroughDialog(kExportVrml, dir / "ball"), kSuccess);
    EXPECT_EQ(Slurp(dir / "ball.wrl").compare(0, 15, "#VRML V2.0 utf8"), 0);
    // No animation and no film were given to the module: those sources stay disabled.
    EXPECT_EQ(ExportThroughDialog(kExportFrames, dir / "f"), std::vector<std::string>{});
    EXPECT_EQ(ExportThroughDialog(kExportFilm, dir / "film"), std::vector<std::string>{});
}

TEST_F(ExportModuleTest, APlotWindowIsCapturedUntilItIsClosed)
{
    CompiledObjectPtr f = test::Compile(kCurve, "curve");
    CModelObject* curve = host.process.model.AddCompiledObject("curve", "", *f);
    curve->valueAssign.SetKind(0, AssignYAxis);  // y = f(x): an explicit plot
    host.process.model.polygonizeImageSize = {240, 160};
    host.handlers.at(kCmdRunRenderFrame)();
    ASSERT_NE(render.PlotWindow(), nullptr);

    EXPECT_EQ(ExportThroughDialog(kExportImage, dir / "plot"), kSuccess);
    const BitmapFacts plot = ReadBitmap(dir / "plot.bmp");
    EXPECT_EQ(plot.width, 240);
    EXPECT_EQ(plot.height, 160);
    EXPECT_GT(plot.colours, 1u);

    // Closed before Export is pressed: the dialog saw the window, the export finds none.
    host.messenger.messages.clear();
    exporter.SetDialogRunner([&](CExportDlg& dialog) {
        dialog.ChooseSource(kExportImage);
        QTest::keyClicks(dialog.NameEdit(), QString::fromStdString(dir / "late"));
        ASSERT_TRUE(dialog.ExportButton()->isEnabled());
        render.PlotWindow()->close();
        dialog.ExportButton()->click();
    });
    host.handlers.at(kCmdRunExport)();
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text, "Export failed");
    EXPECT_TRUE(Slurp(dir / "late.bmp").empty());
}

TEST_F(ExportModuleTest, RenderedFramesCompileToTheFilmThatTheExportCopies)
{
    CTimeCurveExportFrames frames(host.process.timeCurve);
    exporter.SetAnimation(&frames, &host.process.filmFile);
    auto compile = [&] {
        host.messenger.messages.clear();
        host.handlers.at(kCmdRunFramesToAvi)();
        EXPECT_EQ(host.messenger.messages.size(), 1u);
        return host.messenger.messages.empty() ? std::string() : host.messenger.messages[0].text;
    };
    EXPECT_EQ(compile(), kMsgNoReadyFrames);  // a ball, but no animation yet

    // Three points; the first and the third are rendered as an animation renders them.
    CModelObject* ball = AddBall(16);
    host.process.model.polygonizeImageSize = {120, 90};
    CTimeCurve& curve = host.process.timeCurve;
    for (double t : {0.0, 1.0, 2.0}) {
        curve.Append(std::make_unique<TimePoint>(t, 0.0, 0.0));
    }
    ASSERT_EQ(curve.Reset(host.process.model), 1);
    for (int position : {1, 3}) {
        TimePoint* point = curve.PointAt(position);
        auto job = std::make_unique<CPolygonizedModelJob>(position, point->t1, 0, 0, 0);
        AttachMeshView(*job, false);
        ASSERT_EQ(job->SetModel(*curve.Snapshot()), 1);
        point->job = std::move(job);
        ASSERT_TRUE(StartJobRender(host.process.renderProcess, *point->job, curve.Count()));
        WaitIdle();
        ASSERT_TRUE(point->job->IsRendered());
    }
    EXPECT_EQ(host.process.filmFile.FilmReady(), 0);
    EXPECT_EQ(ExportThroughDialog(kExportFilm, dir / "none"), std::vector<std::string>{});

    EXPECT_EQ(compile(), kMsgFilmBuilt);
    EXPECT_EQ(host.process.filmFile.FilmReady(), 1);
    AviInfo info;
    const char* message = nullptr;
    ASSERT_EQ(ReadAviFile(host.process.filmFile.Path(), info, message), 1) << message;
    EXPECT_EQ(info.FrameCount(), 2);
    EXPECT_EQ(info.width, 120u);
    EXPECT_EQ(info.height, 90u);

    // The film leaves through the export, byte for byte.
    EXPECT_EQ(ExportThroughDialog(kExportFilm, dir / "film"), kSuccess);
    EXPECT_EQ(Slurp(dir / "film.avi"), Slurp(host.process.filmFile.Path()));

    // A model drawn in a window has its film written by its animation: the command only says
    // so.
    ball->coordAssign.SetKind(2, AssignT1);
    ASSERT_FALSE(host.process.model.IsSolidModel());
    const std::string film = Slurp(host.process.filmFile.Path());
    EXPECT_EQ(compile(), kMsgFilmBuilt);
    EXPECT_EQ(Slurp(host.process.filmFile.Path()), film);
}

}  // namespace
}  // namespace quarvel
