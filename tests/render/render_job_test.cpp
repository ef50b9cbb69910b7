/*
 * Checks how a polygonized model job renders, shows, places and titles its image, with a fake
 * window and a fake scene in place of real ones. Both append to one shared log, so a test can
 * compare the order of events across them as well as the captions and placements. A typical test
 * fills the rig's model, hands it to the job with SetModel, renders, and then reads the log and
 * the job's state. The render runs on the test's own thread, so the log is complete when Render
 * returns. ArmRender fixes the settings of the coming render and clears an earlier stop request,
 * which is why some tests call it apart from Render.
 */
#include "render/render_job.h"

#include <gtest/gtest.h>

#include "lang/evaluator.h"
#include "tests/render/render_fixture.h"

namespace quarvel {
namespace {

using test::AddSphere;
using test::FakeScene;
using test::RecordingWindow;
using test::RenderLog;

// The single-frame job over a model, with a recording window and a fake scene.
struct JobRig
{
    // Frame number 0 stands for the single frame and passes 1 as the last argument; other numbers
    // pass 0, which the job reports through IsInteractive. The raw pointers are taken before the
    // moves, since the job owns the window and scene afterwards. They are usable only as long as
    // the job keeps this view, so not after Close or another AttachView.
    explicit JobRig(int frameNumber = 0, double t1 = 0, double t2 = 0, double t3 = 0)
        : job(frameNumber, t1, t2, t3, frameNumber == 0 ? 1 : 0)
    {
        auto w = std::make_unique<RecordingWindow>(log);
        auto s = std::make_unique<FakeScene>(log);
        window = w.get();
        scene = s.get();
        job.AttachView(std::move(w), std::move(s));
    }
    // Arms and renders in one go, starting from an empty log, so that counts and indices in the
    // log refer to the latest render. The log is assigned in place because the window and scene
    // hold references to it. Tests that need something to happen between arming and rendering call
    // the job directly.
    int Render(bool placeAt = false, CScreenPoint point = {})
    {
        log = RenderLog{};
        job.ArmRender(timePoints);
        return job.Render(placeAt, point);
    }

    // Declared before the job and therefore destroyed after it: the window and scene that the job
    // owns refer to this log.
    RenderLog log;
    CModel model;
    CPolygonizedModelJob job;
    RecordingWindow* window = nullptr;
    FakeScene* scene = nullptr;
    int timePoints = 0;
};

// Percentages are cut, not rounded: step 2 of 7 is 28.57 and shows 28, step 6 is 85.71 and shows
// 85. The caption for 0% comes before the first step, and the name replaces 100% at the end.
TEST(RenderJobTest, SevenSlicesCaptionEveryPercentageThenTheName)
{
    JobRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 7), nullptr);
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    // The steps now come from the real polygonizer, which reports one for each of the 7 z slices,
    // and not from the fake scene's own loop.
    rig.scene->polygonize = true;
    EXPECT_EQ(rig.Render(), 1);

    const std::vector<std::string> expected = {
        "Rendering 0%",  "Rendering 14%", "Rendering 28%",  "Rendering 42%",    "Rendering 57%",
        "Rendering 71%", "Rendering 85%", "Rendering 100%", "Polygonized Model"};
    EXPECT_EQ(rig.log.captions, expected);
    EXPECT_GT(rig.log.polygons, 0);  // the sphere was polygonized from the prepared copy
    EXPECT_EQ(rig.job.TotalSteps(), 7);
    EXPECT_EQ(rig.job.StepsDone(), 7);
    EXPECT_EQ(rig.job.LastPercentage(), 100);
    EXPECT_TRUE(rig.job.IsRendered());
    EXPECT_FALSE(rig.job.IsBusy());
    EXPECT_FALSE(rig.job.Prepared().IsPrepared());  // finished
    EXPECT_FALSE(rig.job.ModelCopy()->objects[0]->IsPrepared());
}

TEST(RenderJobTest, CaptionChangesOnlyWithThePercentage)
{
    struct Row
    {
        const char* name;
        std::vector<int> gridZ;  // one object per entry
        // Left empty for the row whose captions are too many to write out; the loop below then
        // generates the expected ones.
        std::vector<std::string> captions;
    };
    // The second row has 3 + 4 slices and must give the same captions as one object with 7, since
    // the steps are counted over the whole model. With no slices the total is 0, so no step
    // follows the starting 0% and the name comes next.
    const std::vector<Row> rows = {
        // 250 slices: each percentage once, though most steps do not change it.
        {"many slices", {100, 150}, {}},
        {"steps over objects",
         {3, 4},
         {"Rendering 0%", "Rendering 14%", "Rendering 28%", "Rendering 42%", "Rendering 57%",
          "Rendering 71%", "Rendering 85%", "Rendering 100%", "Polygonized Model"}},
        {"no slices", {0}, {"Rendering 0%", "Polygonized Model"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JobRig rig;
        for (size_t i = 0; i < row.gridZ.size(); ++i) {
            ASSERT_NE(AddSphere(rig.model, "ball" + std::to_string(i), row.gridZ[i]), nullptr);
        }
        ASSERT_TRUE(rig.job.SetModel(rig.model));
        rig.Render();
        if (row.captions.empty()) {
            // 101 percentages from 0 to 100 and the final name. With 250 slices a step is worth
            // 0.4%, so steps 1 and 2 still show 0% and step 3, at 1.2%, brings the first new
            // caption.
            ASSERT_EQ(rig.log.captions.size(), 102u);
            for (int p = 0; p <= 100; ++p) {
                EXPECT_EQ(rig.log.captions[static_cast<size_t>(p)],
                          "Rendering " + std::to_string(p) + "%");
            }
        } else {
            EXPECT_EQ(rig.log.captions, row.captions);
        }
        EXPECT_TRUE(rig.job.IsRendered());
    }
}

TEST(RenderJobTest, BodyRunsItsStepsInOrder)
{
    JobRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 2), nullptr);
    rig.model.polygonizeImageSize = {200, 100};
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    rig.Render();
    // The window is hidden before it is placed and before the previous scene is released, and
    // shown again before the new scene is created. The release is logged on a first render too.
    // "create prepared" appears only if the scene received a prepared slot for each object of the
    // model, and the two slices give 50% and 100%.
    const std::vector<std::string> expected = {"caption Rendering 0%",
                                               "progress 0",
                                               "hide",
                                               "clear drags",
                                               "place",
                                               "release",
                                               "show",
                                               "create prepared",
                                               "build",
                                               "caption Rendering 50%",
                                               "progress 50",
                                               "caption Rendering 100%",
                                               "progress 100",
                                               "draw",
                                               "caption Polygonized Model",
                                               "ended"};
    EXPECT_EQ(rig.log.events, expected);
    EXPECT_TRUE(rig.window->IsShown());
    EXPECT_TRUE(rig.job.IsImageVisible());
}

// A failure is not a stop: nothing is drawn, yet the job ends as rendered, with its usual name and
// a plain "ended". Code that needs to know whether there is a picture cannot tell it from
// IsRendered.
TEST(RenderJobTest, FailuresDrawNothingButEndRendered)
{
    struct Row
    {
        const char* name;
        bool withModel;
        int createResult;
        int buildResult;
        // Whether the render gets as far as BuildScene; a build that returns 0 was still called
        // once.
        bool builds;
    };
    const Row rows[] = {
        {"scene creation fails", true, 0, 1, false},
        {"build fails", true, 1, 0, true},
        {"no model copy", false, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JobRig rig;
        ASSERT_NE(AddSphere(rig.model, "ball", 3), nullptr);
        if (row.withModel) {
            ASSERT_TRUE(rig.job.SetModel(rig.model));
        }
        rig.scene->createResult = row.createResult;
        rig.scene->buildResult = row.buildResult;
        rig.Render();
        const auto& e = rig.log.events;
        EXPECT_EQ(std::count(e.begin(), e.end(), "build"), row.builds ? 1 : 0);
        EXPECT_EQ(std::count(e.begin(), e.end(), "draw"), 0);
        EXPECT_EQ(rig.log.captions.back(), "Polygonized Model");
        EXPECT_EQ(e.back(), "ended");
        EXPECT_TRUE(rig.job.IsRendered());
        EXPECT_FALSE(rig.job.IsBusy());
    }

    // A job without window and scene renders to nothing, and its queries have defined answers.
    CModel model;
    ASSERT_NE(AddSphere(model, "ball", 3), nullptr);
    CPolygonizedModelJob bare(0, 0, 0, 0, 1);
    ASSERT_TRUE(bare.SetModel(model));
    EXPECT_EQ(bare.Render(false, {}), 1);
    EXPECT_TRUE(bare.IsRendered());
    EXPECT_FALSE(bare.IsImageVisible());
    EXPECT_EQ(bare.ImageOrigin().x, 0);
    // With no window there is nothing to show, so neither the toggle nor Show makes the image
    // visible, whereas a toggle on a job with a window does.
    bare.ToggleImage();
    bare.Show(true, {5, 5});
    EXPECT_FALSE(bare.IsImageVisible());
}

TEST(RenderJobTest, StoppedRenderIsLeftNotRenderedAndFinished)
{
    JobRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 10), nullptr);
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    // Runs inside the build, after step 3 of 10 has been reported, so 30% is still captioned. The
    // scene tests the stop request before slice 4 and returns, so 40% never appears.
    rig.scene->afterStep = [&](long long step) {
        if (step == 3) {
            rig.job.RequestStop();
        }
    };
    rig.Render();
    const auto& e = rig.log.events;
    EXPECT_EQ(std::count(e.begin(), e.end(), "caption Rendering 30%"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "caption Rendering 40%"), 0);  // ended at the slice
    EXPECT_EQ(std::count(e.begin(), e.end(), "draw"), 0);
    // The half-built scene is released: the previous one at step 5, this one after the stop.
    EXPECT_EQ(std::count(e.begin(), e.end(), "release"), 2);
    EXPECT_EQ(rig.log.captions.back(), "Rendering stopped");
    EXPECT_EQ(e.back(), "ended stopped");
    // Unlike a failed render, a stopped one puts the job back to JobNew, so it counts as still to
    // be rendered.
    EXPECT_FALSE(rig.job.IsRendered());
    EXPECT_EQ(rig.job.State(), JobNew);
    EXPECT_FALSE(rig.job.IsBusy());
    EXPECT_FALSE(rig.job.Prepared().IsPrepared());  // the prepared model was finished
    EXPECT_FALSE(rig.job.ModelCopy()->objects[0]->IsPrepared());

    // The next render starts afresh: ArmRender clears the request.
    rig.scene->afterStep = nullptr;
    rig.Render();
    EXPECT_TRUE(rig.job.IsRendered());
    EXPECT_EQ(rig.log.captions.back(), "Polygonized Model");

    // A stop that comes before the body reaches the scene skips it.
    rig.job.ArmRender(0);
    // The request must come after ArmRender, which would clear it. For the same reason the job is
    // rendered directly here: the rig's Render would arm again and lose the stop.
    rig.job.RequestStop();
    rig.log = RenderLog{};
    rig.job.Render(false, {});
    EXPECT_EQ(std::count(rig.log.events.begin(), rig.log.events.end(), "build"), 0);
    EXPECT_EQ(rig.log.captions.back(), "Rendering stopped");
    // The successful render before this one does not count any more; the stop leaves the job not
    // rendered.
    EXPECT_FALSE(rig.job.IsRendered());
}

// A first placement puts the left edge at half the screen width minus the image width minus 25,
// and the top at half the screen height. For 320 pixels on 1280 x 1000 that is 640 - 320 - 25 =
// 295 and 500. The result is not clamped, so an image 700 wide starts at -85.
TEST(RenderJobTest, PlacementRules)
{
    struct Row
    {
        const char* name;
        bool placeAt;
        CScreenPoint point;
        bool placedBefore;
        CImageSize size;
        CClientPlacement expected;
    };
    // Screen work area 1280 x 1000.
    const Row rows[] = {
        {"first placement", false, {}, false, {320, 240}, {true, 295, 500, true, 320, 240}},
        {"first, wide image", false, {}, false, {700, 50}, {true, -85, 500, true, 700, 50}},
        {"placed before keeps position",
         false,
         {},
         true,
         {400, 300},
         {false, 0, 0, true, 400, 300}},
        {"placeAt", true, {17, 23}, false, {320, 240}, {true, 17, 23, true, 320, 240}},
        {"placeAt after placing", true, {-4, 9}, true, {10, 20}, {true, -4, 9, true, 10, 20}},
        {"empty image gets a pixel", false, {}, true, {0, -3}, {false, 0, 0, true, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CClientPlacement p =
            RenderPlacement(row.placeAt, row.point, row.placedBefore, 1280, 1000, row.size);
        EXPECT_EQ(p.move, row.expected.move);
        // Without a move the position has no meaning, and the zeros in those rows are only
        // fillers.
        if (p.move) {
            EXPECT_EQ(p.left, row.expected.left);
            EXPECT_EQ(p.top, row.expected.top);
        }
        EXPECT_EQ(p.resize, row.expected.resize);
        EXPECT_EQ(p.width, row.expected.width);
        EXPECT_EQ(p.height, row.expected.height);
    }

    // Through the job: first render placed, the second keeps the position at the new size, a
    // placeAt moves, and a new window is placed afresh.
    JobRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 2), nullptr);
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    rig.Render();
    ASSERT_EQ(rig.log.placements.size(), 1u);
    EXPECT_TRUE(rig.log.placements[0].move);
    EXPECT_EQ(rig.log.placements[0].left, 640 - 320 - 25);
    EXPECT_EQ(rig.log.placements[0].top, 500);

    // The job works on its own copy of the model, so the new size reaches it only through another
    // SetModel.
    rig.model.polygonizeImageSize = {500, 400};
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    rig.Render();
    ASSERT_EQ(rig.log.placements.size(), 1u);
    EXPECT_FALSE(rig.log.placements[0].move);
    EXPECT_EQ(rig.log.placements[0].width, 500);
    EXPECT_EQ(rig.log.placements[0].height, 400);

    rig.Render(true, {40, 60});
    ASSERT_EQ(rig.log.placements.size(), 1u);
    EXPECT_TRUE(rig.log.placements[0].move);
    EXPECT_EQ(rig.log.placements[0].left, 40);
    EXPECT_EQ(rig.job.ImageOrigin().y, 60);

    // From here on rig.window and rig.scene still point at the first pair, which the job has given
    // up, so they must not be used.
    auto w = std::make_unique<RecordingWindow>(rig.log);
    rig.job.AttachView(std::move(w), std::make_unique<FakeScene>(rig.log));
    // The job is called directly, so the log has to be emptied by hand for the placement count to
    // be 1.
    rig.log = RenderLog{};
    rig.job.Render(false, {});
    ASSERT_EQ(rig.log.placements.size(), 1u);
    EXPECT_TRUE(rig.log.placements[0].move);
    // The size of 500 is still that of the model, but the position is computed afresh, 640 - 500 -
    // 25 = 115: having been placed belongs to the window and not to the job.
    EXPECT_EQ(rig.log.placements[0].left, 640 - 500 - 25);
}

TEST(RenderJobTest, ShowHideAndToggleFollowTheWindow)
{
    JobRig rig;
    EXPECT_FALSE(rig.job.IsImageVisible());
    rig.job.ToggleImage();
    EXPECT_TRUE(rig.job.IsImageVisible());
    EXPECT_EQ(rig.job.IsVisibleFlag(), 1);
    rig.job.ToggleImage();
    EXPECT_FALSE(rig.job.IsImageVisible());
    EXPECT_EQ(rig.job.IsVisibleFlag(), 0);

    // The user's closing only hides the window: the job sees it hidden, and a toggle shows it.
    rig.job.ShowImage();
    rig.window->UserCloses();
    EXPECT_FALSE(rig.job.IsImageVisible());
    // The toggle goes by the window's real state. Going by the last call, ShowImage, it would hide
    // a window that the user has already closed.
    rig.job.ToggleImage();
    EXPECT_TRUE(rig.job.IsImageVisible());

    // Show with placeAt moves without resizing.
    rig.job.HideImage();
    rig.job.Show(true, {70, 80});
    // The log has not been emptied since the rig was made, so a count of 1 also shows that the
    // toggles, ShowImage and HideImage place nothing.
    ASSERT_EQ(rig.log.placements.size(), 1u);
    EXPECT_TRUE(rig.log.placements[0].move);
    EXPECT_FALSE(rig.log.placements[0].resize);
    EXPECT_EQ(rig.job.ImageOrigin().x, 70);
    EXPECT_TRUE(rig.job.IsImageVisible());

    // Close forgets window, scene and model.
    ASSERT_NE(AddSphere(rig.model, "ball", 2), nullptr);
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    rig.Render();
    rig.job.Close();
    EXPECT_EQ(rig.job.State(), JobNew);
    EXPECT_EQ(rig.job.ModelCopy(), nullptr);
    EXPECT_EQ(rig.job.Scene(), nullptr);
    EXPECT_FALSE(rig.job.IsImageVisible());
    EXPECT_EQ(rig.job.IsVisibleFlag(), 0);
}

TEST(RenderJobTest, FramesTimesAndTitles)
{
    // A frame of an animation renders with its own time values and is titled by its position.
    JobRig frame(3, 0.5, 1.25, -2.0);
    frame.timePoints = 12;
    ASSERT_NE(AddSphere(frame.model, "ball", 2), nullptr);
    // A default that differs from the frame's own 0.5 shows which of the two reaches the scene.
    frame.model.defaultT1 = 9.0f;
    ASSERT_TRUE(frame.job.SetModel(frame.model));
    frame.Render();
    EXPECT_EQ(frame.log.captions.back(), "Frame: 3 of 12");
    ASSERT_EQ(frame.log.t1Seen.size(), 1u);
    EXPECT_EQ(frame.log.t1Seen[0], 0.5f);
    EXPECT_EQ(frame.job.IsInteractive(), 0);

    // The single frame uses the model's default times.
    JobRig single;
    ASSERT_NE(AddSphere(single.model, "ball", 2), nullptr);
    single.model.defaultT1 = 9.0f;
    ASSERT_TRUE(single.job.SetModel(single.model));
    single.Render();
    EXPECT_EQ(single.log.captions.back(), "Polygonized Model");
    EXPECT_EQ(single.log.t1Seen[0], 9.0f);

    struct Row
    {
        const char* name;
        double t1, t2, t3;
        int has;
    };
    const Row rows[] = {
        {"same", 0.5, 1.25, -2.0, 1},
        {"t1 differs", 0.5000001, 1.25, -2.0, 0},
        {"t3 differs", 0.5, 1.25, 2.0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frame.job.HasTimes(row.t1, row.t2, row.t3), row.has);
    }
    CPolygonizedModelJob zero(1, 0.0, 0.0, 0.0, 0);
    // Negative and positive zero compare equal, so the times are compared as numbers and not by
    // their bytes.
    EXPECT_EQ(zero.HasTimes(-0.0, 0.0, 0.0), 1);
    EXPECT_EQ(zero.HasTimes(0.1 + 0.2, 0.0, 0.0), 0);
    // In double 0.1 + 0.2 is 0.30000000000000004, which is not 0.3. Kept as floats the two would
    // be the same, so the job has to hold its times as doubles.
    CPolygonizedModelJob third(1, 0.1 + 0.2, 0.0, 0.0, 0);
    EXPECT_EQ(third.HasTimes(0.3, 0.0, 0.0), 0);  // doubles compared exactly
}

TEST(RenderJobTest, RenderKeepsTheEpsAndAlphaOfItsStart)
{
    // Eps and Alpha are settings shared with code outside this test, so the old values are put
    // back at the end.
    const float oldEps = GetEps();
    const float oldAlpha = GetAlpha();
    JobRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 2), nullptr);
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    ASSERT_TRUE(SetEps(1e-3f));
    ASSERT_TRUE(SetAlpha(0.5f));
    rig.job.ArmRender(0);
    // Changed after the start: reaches the next render only.
    ASSERT_TRUE(SetEps(2e-2f));
    ASSERT_TRUE(SetAlpha(0.25f));
    // Rendered directly, since the rig's Render would arm again and pick up the changed values.
    rig.job.Render(false, {});
    ASSERT_EQ(rig.log.epsSeen.size(), 1u);
    // The fake scene records -1 if the slots disagree, so this value also shows that the slots
    // share one setting.
    EXPECT_EQ(rig.log.epsSeen[0], 1e-3f);
    EXPECT_EQ(rig.log.alphaSeen[0], 0.5f);
    EXPECT_EQ(rig.job.RenderEps(), 1e-3f);

    rig.Render();
    EXPECT_EQ(rig.log.epsSeen[0], 2e-2f);
    EXPECT_EQ(rig.log.alphaSeen[0], 0.25f);
    SetEps(oldEps);
    SetAlpha(oldAlpha);
}

}  // namespace
}  // namespace quarvel
