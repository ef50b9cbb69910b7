// The animation module with the real render module, through a scripted host: the refusals of
// its commands, an all-frames polygonized animation leaving a rendered job at every point (which
// Compile Frames to AVI, of the export module, then makes the film), and a window-drawn animation
// whose shown frames become the film that View > Animation then plays. Runs under Xvfb (xcb): the
// frame jobs' windows are OpenGL widgets.
#include "render/ui/animation_module.h"

#include <gtest/gtest.h>
#include <map>

#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QtTest>

#include "app/command_ids.h"
#include "app/process.h"
#include "model/model.h"
#include "output/avi.h"
#include "output/ui/export/export_module.h"
#include "output/ui/export/film_compile.h"
#include "render/ui/animation_dialogs.h"
#include "render/ui/render_module.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"
#include "tests/render/modal_script.h"

namespace quarvel {
namespace {

using test::ModalScript;

// Stands in for the main window: handlers and updates are kept by command id, so a test can run a
// command or ask for its state without a menu. All installed modules work on the one process held
// here, which is how a film made by one module enables a command of another.
class ScriptedHost : public ModuleHost
{
public:
    void SetCommandHandler(int id, std::function<void()> handler) override
    {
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

    // Asks with a default UiState, so the answer depends on what the update function itself looks
    // at, such as the film file. An id that no module registered throws from at().
    bool Enabled(int id) { return updates.at(id)(UiState{}).enabled; }

    QuarvelProcess process;
    QMainWindow frame;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    std::map<int, std::function<void()>> handlers;
    std::map<int, CommandUpdate> updates;
};

// Searches all descendants for the exact text, including the & of a shortcut: "&Close" is found,
// "Close" is not. If nothing matches, it records a test failure and returns null.
template <class Button>
Button* Find(QWidget& parent, const char* text)
{
    for (Button* b : parent.findChildren<Button*>()) {
        if (b->text() == QString::fromLatin1(text)) {
            return b;
        }
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

class AnimationModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        render.Install(host);
        animation.Install(host);
    }
    // Modules go in the reverse order of their installation, while the host they were installed in
    // still exists.
    void TearDown() override
    {
        animation.Uninstall();
        render.Uninstall();
    }
    // Runs command; returns the texts of the messages it showed.
    std::vector<std::string> Run(int command)
    {
        host.messenger.messages.clear();
        // The handler returns only after its modal dialog has closed, so a test queues its script
        // steps before calling Run. The messages stay in the messenger afterwards for checks on
        // more than their text.
        host.handlers.at(command)();
        std::vector<std::string> texts;
        for (const auto& m : host.messenger.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }
    // Returns null if the source does not compile, so callers assert the result before they use
    // it.
    CModelObject* Add(const char* source, const char* name)
    {
        CompiledObjectPtr f = test::Compile(source, name);
        return f ? host.process.model.AddCompiledObject(name, "", *f) : nullptr;
    }
    void AddPoints(int n)
    {
        for (int k = 0; k < n; ++k) {
            // Three points get T1 = 0, 0.5 and 1.
            host.process.timeCurve.Append(std::make_unique<TimePoint>(0.5 * k, 0, 0));
        }
    }
    using Texts = std::vector<std::string>;

    // The host is declared first and so destroyed last, after both modules.
    ScriptedHost host;
    CRenderModule render;
    CAnimationModule animation;
};

// Each step removes one obstacle and expects the message for the next: no object, no
// time-dependent parameter, then no curve.
TEST_F(AnimationModuleTest, CommandsRefuseWhatTheyCannotDo)
{
    EXPECT_EQ(Run(kCmdRunRenderAnimation),
              Texts{"Model must contain at least one object to render"});
    EXPECT_EQ(Run(kCmdRenderAnimation),
              Texts{"Quarvel expects you to  define Time Curve, at first"});
    CModelObject* ball =
        Add("ball(x[3], a[1]) { ball = 1 + a[1] - x[1]^2 - x[2]^2 - x[3]^2; }", "ball");
    ASSERT_NE(ball, nullptr);
    // The ball has a parameter, but it is not yet bound to T1, T2 or T3, so both time commands
    // refuse with the same text.
    const Texts noTime{
        "Quarvel expects you to define one of parameters for objects as having T1, T2 or T3 "
        "type, at first"};
    EXPECT_EQ(Run(kCmdModelTimeVars), noTime);
    EXPECT_EQ(Run(kCmdModelTimeCurve), noTime);
    EXPECT_EQ(Run(kCmdModelGroupVars),
              Texts{"Quarvel expects you to define parameter for objects as having Group type at "
                    "first"});
    EXPECT_EQ(Run(kCmdRunRenderAnimation),
              Texts{"Some objects in model must have some time dependent parameters"});
    ball->paramAssign.SetKind(0, AssignT1);
    EXPECT_EQ(Run(kCmdRunRenderAnimation), Texts{"Animation Time Curve must be defined"});
    // Run returns texts only, so the icon is read from the messenger, which still holds this
    // command's message.
    EXPECT_EQ(host.messenger.messages[0].icon, MsgIcon::kNone);
    EXPECT_FALSE(host.Enabled(kCmdViewAnimation));  // no film yet
}

TEST_F(AnimationModuleTest, AllFramesOfASolidLeaveARenderedJobAtEveryPoint)
{
    CModelObject* ball =
        Add("ball(x[3], a[1]) { ball = 1 + a[1] - x[1]^2 - x[2]^2 - x[3]^2; }", "ball");
    ASSERT_NE(ball, nullptr);
    ball->paramAssign.SetKind(0, AssignT1);
    for (int& n : ball->gridLines) {
        n = 12;
    }
    // This size comes back at the end as the width and height of the film.
    host.process.model.polygonizeImageSize = {120, 90};
    AddPoints(3);
    // Rendering > Animation: all frames.
    ModalScript script;
    // The step is queued now and runs when the command below opens its dialog.
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Anination Frames Selection"));
        Find<QRadioButton>(d, "&All Frames")->click();
        d.accept();
    });
    EXPECT_EQ(Run(kCmdRenderAnimation), Texts{});
    // The choice is stored in the curve, where the next command finds it.
    ASSERT_EQ(host.process.timeCurve.AllFrames(), 1);

    bool sawAllFrames = false;
    script.Then([&](QDialog& d) {
        auto* frames = qobject_cast<CAnimationFramesDlg*>(&d);
        ASSERT_NE(frames, nullptr);
        // Waiting this way keeps handling events, which the render needs while the dialog is open.
        // The navigation buttons return when the run is over, so closing before that would be
        // refused.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames->NavigationShown(); }, 60000));
        sawAllFrames = frames->GroupText() == QStringLiteral("Current frame is 3 of 3");
        Find<QPushButton>(d, "&Close")->click();
    });
    EXPECT_EQ(Run(kCmdRunRenderAnimation), Texts{});
    // A command that opened no dialog would also return no messages; Done shows that the queued
    // steps really ran.
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(sawAllFrames);
    for (int k = 1; k <= 3; ++k) {
        const TimePoint* point = host.process.timeCurve.PointAt(k);
        ASSERT_TRUE(point->job) << k;
        EXPECT_TRUE(point->job->IsRendered()) << k;
        // k counts from 1 but the times start at 0, hence k - 1. Halves are exact in binary, so
        // comparing with == is sound.
        EXPECT_EQ(point->job->T1(), 0.5 * (k - 1));
    }
    EXPECT_FALSE(host.Enabled(kCmdViewAnimation));  // a polygonized animation alone makes no film

    // Compile Frames to AVI does.
    CExportModule exporter(render);
    CTimeCurveExportFrames frames(host.process.timeCurve);
    exporter.SetAnimation(&frames, &host.process.filmFile);
    exporter.Install(host);
    EXPECT_EQ(Run(kCmdRunFramesToAvi), Texts{kMsgFilmBuilt});
    // The exporter is local and is destroyed before TearDown runs, so it is uninstalled here.
    exporter.Uninstall();
    EXPECT_TRUE(host.Enabled(kCmdViewAnimation));
    AviInfo info;
    const char* message = nullptr;
    ASSERT_EQ(ReadAviFile(host.process.filmFile.Path(), info, message), 1) << message;
    EXPECT_EQ(info.FrameCount(), 3);
    EXPECT_EQ(info.width, 120u);
    EXPECT_EQ(info.height, 90u);
}

// A function of one variable drawn along the y axis has no surface to polygonize, so its frames
// are painted by a window and filmed as they are shown.
TEST_F(AnimationModuleTest, AWindowDrawnAnimationIsFilmedAndPlayedBack)
{
    CModelObject* curve = Add("curve(x[1], a[1]) { curve = x[1] * a[1]; }", "curve");
    ASSERT_NE(curve, nullptr);
    curve->valueAssign.SetKind(0, AssignYAxis);
    curve->paramAssign.SetKind(0, AssignT1);
    host.process.model.polygonizeImageSize = {160, 120};
    AddPoints(3);
    ModalScript script;
    script.Then([&](QDialog& d) {
        auto* frames = qobject_cast<CAnimationFramesDlg*>(&d);
        ASSERT_NE(frames, nullptr);
        // Lets the events pending from the opening be handled before the first frame's label is
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(frames->GroupText(), QStringLiteral("Current frame is 1 of 3"));
        Find<QRadioButton>(d, "Next")->click();
        frames->ClickShow();  // 2
        Find<QRadioButton>(d, "Previous")->click();
        // With the frame shown on opening, the film now holds frames 1, 2 and 1, the three counted
        // in playback.
        frames->ClickShow();                              // 1
        EXPECT_EQ(host.process.filmFile.FilmReady(), 0);  // while the film is written
        Find<QPushButton>(d, "&Close")->click();
    });
    EXPECT_EQ(Run(kCmdRunRenderAnimation), Texts{});
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(host.process.filmFile.FilmReady(), 1);
    EXPECT_TRUE(host.Enabled(kCmdViewAnimation));

    // View > Animation plays the three frames shown; the reservation is taken back after.
    int shownFrames = 0;
    script.Then([&](QDialog& d) {
        auto* playback = qobject_cast<CPlaybackDlg*>(&d);
        ASSERT_NE(playback, nullptr);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Animation Playback"));
        // Copied out because the dialog is gone once the command returns.
        shownFrames = playback->Player().FrameCount();
        EXPECT_EQ(playback->ShownImage().size(), QSize(160, 120));
        EXPECT_EQ(host.process.filmFile.FilmReady(), 0);  // released while it plays
        d.reject();
    });
    EXPECT_EQ(Run(kCmdViewAnimation), Texts{});
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(shownFrames, 3);
    // Playing must give the film back, or the command could not be used a second time.
    EXPECT_EQ(host.process.filmFile.FilmReady(), 1);
}

}  // namespace
}  // namespace quarvel
