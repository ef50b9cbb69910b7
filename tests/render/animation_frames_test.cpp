// The animation frames control without widgets: a polygonized animation over all frames, stepping
// back to kept frames, stopping between frames, the range message, the closing rule, and a
// window-drawn animation whose shown frames become the film, read back by our AVI reader.
#include "render/animation_frames.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "output/avi.h"
#include "tests/render/animation_fakes.h"

namespace quarvel {
namespace {

using test::FakeWindows;
using test::FlatFrameWindow;

// Keeps what the controller sends instead of drawing it. The last entry of labels is what a dialog
// would be showing now; navigation keeps the whole sequence, so a test can check that the buttons
// were hidden first and shown again later.
class RecordingView : public IAnimationFramesView
{
public:
    void SetLabels(const CAnimationLabels& l) override { labels.push_back(l); }
    void ShowNavigation(bool shown) override { navigation.push_back(shown); }
    std::vector<CAnimationLabels> labels;
    std::vector<bool> navigation;
};

// The controller under test is real; its view, messages and windows are fakes. Job rendering runs
// apart from the test's own thread, so a test that renders calls process.Wait() before it reads
// jobs, logs or labels.
class AnimationFramesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A ball whose a[1] is T1.
        CompiledObjectPtr f = test::Compile(
            "ball(x[3], a[1]) { ball = 1 + a[1] - x[1]*x[1] - x[2]*x[2] - x[3]*x[3]; }", "ball");
        ASSERT_TRUE(f);
        CModelObject* ball = model.AddCompiledObject("ball", "ball.qv", *f);
        ASSERT_NE(ball, nullptr);
        for (int& n : ball->gridLines) {
            n = 4;
        }
        // Index 0 is a[1] of the source. Bound to T1 it gives the ball a radius of sqrt(1 + T1),
        // so the frames differ from point to point.
        ball->paramAssign.SetKind(0, AssignT1);
        // The points lie at T1 = 0, 0.5 and 1, which is why frame 3 is labelled "T1 := 1.000".
        for (int k = 0; k < 3; ++k) {
            curve.Append(std::make_unique<TimePoint>(k * 0.5, 0, 0));
        }
        folder =
            std::filesystem::temp_directory_path() /
            ("quarvel-anim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        film = std::make_unique<CFilmTempFile>(folder.string());
    }
    // The wait comes first so that no running render still uses the jobs dropped after it. The
    // film goes before the folder it was created with.
    void TearDown() override
    {
        process.Wait();
        curve.DropJobs();  // the jobs' windows log into windows, which goes first
        film.reset();
        std::filesystem::remove_all(folder);
    }
    // As the tests below use them, mode 0 renders a job for each point, mode 1 paints through
    // frame windows, and mode 3 refuses to run all frames by itself.
    std::unique_ptr<CAnimationFramesController> Controller(int mode)
    {
        return std::make_unique<CAnimationFramesController>(model, curve, process, *film, messenger,
                                                            view, windows, mode);
    }
    // PointAt counts from 1, and a point that has no job yet counts as not rendered.
    int RenderedJobs() const
    {
        int n = 0;
        for (int k = 1; k <= curve.Count(); ++k) {
            n += curve.PointAt(k)->job && curve.PointAt(k)->job->IsRendered() ? 1 : 0;
        }
        return n;
    }

    CModel model;
    CTimeCurve curve;
    CRenderProcess process{std::make_unique<test::StdThreadRunner>()};
    std::filesystem::path folder;
    std::unique_ptr<CFilmTempFile> film;
    RecordingMessenger messenger;
    RecordingView view;
    FakeWindows windows;
};

// Open starts the run over the whole curve and one Wait covers all three frames; stepping back
// afterwards must reuse what that run left behind.
TEST_F(AnimationFramesTest, AllFramesRendersEveryPointAndKeepsTheFrames)
{
    curve.SetAllFrames(1);
    auto dialog = Controller(0);
    dialog->Open();
    process.Wait();
    EXPECT_EQ(RenderedJobs(), 3);
    // A log is added for each job view attached, so logs[0] to logs[2] belong to frames 1 to 3.
    ASSERT_EQ(windows.logs.size(), 3u);
    EXPECT_EQ(dialog->Position(), 3);
    EXPECT_EQ(view.labels.back().group, "Current frame is 3 of 3");
    EXPECT_EQ(view.labels.back().t[0], "T1 := 1.000");
    EXPECT_EQ(view.labels.back().t[1], " ");
    EXPECT_FALSE(view.labels.back().nextEnabled);
    EXPECT_EQ(view.labels.back().radio, RadioParticular);  // Next was selected and is disabled
    EXPECT_EQ(view.navigation, (std::vector<bool>{false, true}));
    // Each frame's window takes the place of the one before.
    const CClientPlacement& first = windows.logs[0]->placements.front();
    EXPECT_TRUE(first.move);
    for (int k = 1; k < 3; ++k) {
        const CClientPlacement& p = windows.logs[static_cast<std::size_t>(k)]->placements.front();
        EXPECT_TRUE(p.move);
        EXPECT_EQ(p.left, first.left);
        EXPECT_EQ(p.top, first.top);
    }
    EXPECT_EQ(windows.logs[0]->captions.back(), "Frame: 1 of 3");

    // Previous twice shows the first frame again without rendering it.
    dialog->SetRadio(RadioPrevious);
    ASSERT_EQ(dialog->Show(""), 1);
    process.Wait();
    dialog->SetRadio(RadioPrevious);
    ASSERT_EQ(dialog->Show(""), 1);
    process.Wait();
    EXPECT_EQ(dialog->Position(), 1);
    // The one build comes from the run itself; a second would mean that stepping back had built
    // the frame again.
    EXPECT_EQ(std::count(windows.logs[0]->events.begin(), windows.logs[0]->events.end(), "build"),
              1);
    EXPECT_EQ(windows.logs[0]->events.back(), "show");
    EXPECT_FALSE(dialog->AllFrames());
    EXPECT_TRUE(dialog->Close());
    EXPECT_EQ(windows.logs[0]->events.back(), "hide");
    EXPECT_FALSE(film->FilmReady());  // a polygonized animation alone makes no film
}

TEST_F(AnimationFramesTest, StopEndsTheRunBetweenFramesAndClosingWaitsForIt)
{
    curve.SetAllFrames(1);
    auto dialog = Controller(0);
    // The first frame's build asks to stop, as Stop Rendering would, and tries to close the
    // dialog while the render runs.
    bool closed = true;
    // This must be set before Open, because FakeWindows hooks it in while the first job's view is
    // attached. It runs on the worker, so closed is read only after Wait. Since closed starts as
    // true, the check below also fails if the callback never runs.
    windows.afterFirstStep = [&] {
        closed = dialog->Close();
        process.RequestStop();
    };
    dialog->Open();
    process.Wait();
    EXPECT_FALSE(closed);
    ASSERT_FALSE(messenger.messages.empty());
    EXPECT_EQ(messenger.messages.back().text, kMsgCloseWhileRendering);
    EXPECT_EQ(RenderedJobs(), 0);  // the stopped frame is left new, the rest never started
    // Views are attached for all three points although the run stopped in the first, so the number
    // of logs says nothing about progress; RenderedJobs does.
    EXPECT_EQ(windows.logs.size(), 3u);
    EXPECT_EQ(view.navigation.back(), true);
    // Frames rendered so far stay rendered; the rest can still be shown one by one.
    dialog->SetRadio(RadioParticular);
    // The earlier stop request must not carry over to a render started by hand.
    ASSERT_EQ(dialog->Show("3"), 1);
    process.Wait();
    EXPECT_TRUE(curve.PointAt(3)->job->IsRendered());
    EXPECT_TRUE(dialog->Close());
}

TEST_F(AnimationFramesTest, ParticularOutsideTheCurveIsRefused)
{
    auto dialog = Controller(1);
    dialog->Open();
    // With three points, 0 and 4 lie just outside the range on either side; "x" is no number at
    // all and gets the same message.
    for (const char* text : {"0", "4", "x", "-1"}) {
        SCOPED_TRACE(text);
        // Cleared for each text, so that the size check below counts the messages of this attempt
        // alone.
        messenger.messages.clear();
        dialog->SetRadio(RadioParticular);
        EXPECT_EQ(dialog->Show(text), 0);
        ASSERT_EQ(messenger.messages.size(), 1u);
        EXPECT_EQ(messenger.messages[0].text, "Selected frame index must be in range\nfrom 1 to 3");
        EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kInformation);
        EXPECT_EQ(dialog->Position(), 1);
    }
    EXPECT_TRUE(dialog->Close());
}

TEST_F(AnimationFramesTest, SingleFrameOpensAtTheSelectedPoint)
{
    // Added to the three points of SetUp these make five, so point 5 is the last one and Next has
    // nowhere to go.
    for (int k = 0; k < 2; ++k) {
        curve.Append(std::make_unique<TimePoint>(2 + k, 0, 0));
    }
    curve.SetSelected(curve.PointAt(5));
    auto dialog = Controller(2);
    dialog->Open();
    const CAnimationLabels& l = view.labels.back();
    EXPECT_EQ(l.group, "Current frame is 5 of 5");
    EXPECT_FALSE(l.nextEnabled);
    EXPECT_TRUE(l.previousEnabled);
    EXPECT_EQ(l.radio, RadioParticular);
    EXPECT_EQ(l.edit, "5");
    EXPECT_TRUE(dialog->Close());
}

// The film records showings, not distinct frames: asking for frame 2 while it is already shown
// adds it a second time.
TEST_F(AnimationFramesTest, WindowDrawnFramesBecomeTheFilmInTheOrderShown)
{
    auto dialog = Controller(1);
    dialog->Open();  // frame 1
    dialog->SetRadio(RadioNext);
    dialog->Show("");  // 2
    dialog->SetRadio(RadioParticular);
    dialog->Show("2");  // 2 again
    dialog->SetRadio(RadioPrevious);
    dialog->Show("");  // 1
    EXPECT_EQ(windows.paints, (std::vector<int>{1, 2, 2, 1}));
    EXPECT_EQ(dialog->FilmFrames(), 4);
    EXPECT_FALSE(film->FilmReady());  // while the dialog is open
    EXPECT_TRUE(dialog->Close());
    EXPECT_TRUE(film->FilmReady());

    AviInfo info;
    const char* message = nullptr;
    ASSERT_EQ(ReadAviFile(film->Path(), info, message), 1) << message;
    ASSERT_EQ(info.FrameCount(), 4);
    const std::uint32_t expected[] = {FlatFrameWindow::ColourOf(1), FlatFrameWindow::ColourOf(2),
                                      FlatFrameWindow::ColourOf(2), FlatFrameWindow::ColourOf(1)};
    int k = 0;
    for (const AviChunk& chunk : info.chunks) {
        // An empty chunk holds no picture to decode, so k advances only with the frames that are
        // read.
        if (chunk.size == 0) {
            continue;
        }
        PackedDib dib;
        ASSERT_EQ(ReadAviFrame(film->Path(), info, chunk, dib, message), 1) << message;
        ASSERT_EQ(dib.BitCount(), 8);
        // The whole frame has one colour, so its first pixel stands for all 48.
        const std::uint8_t index = dib.Bits()[0];
        // The film stores palette indexes. Masking off the top byte leaves the RGB value to
        // compare, which matches only if both test colours survive the palette exactly.
        EXPECT_EQ(FilmPalette()[index] & 0xFFFFFFu, expected[k]) << "frame " << k;
        ++k;
    }
}

TEST_F(AnimationFramesTest, AllFramesForAGraphShowsTheMessageTwiceAndWritesNoFilm)
{
    curve.SetAllFrames(1);
    auto dialog = Controller(3);
    dialog->Open();
    ASSERT_EQ(messenger.messages.size(), 2u);
    EXPECT_EQ(messenger.messages[1].text, kMsgNoAutomaticFrames);
    // The window is created when the dialog opens, but the refused run never paints it, so there
    // is no picture to film.
    EXPECT_EQ(windows.windowsMade, 1);
    EXPECT_TRUE(windows.paints.empty());
    EXPECT_TRUE(dialog->Close());
    EXPECT_FALSE(film->FilmReady());  // nothing was released, nothing taken back
}

}  // namespace
}  // namespace quarvel
