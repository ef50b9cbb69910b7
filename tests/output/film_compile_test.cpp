// Run > "Compile Frames to AVI" through fake frames: the checks in their order with their
// messages, the film of the rendered points only, in time-curve order, read back by our reader,
// a resized frame scaled to the first one's size, and a capture failing part-way, which writes
// no short film.
#include "output/ui/export/film_compile.h"

#include <gtest/gtest.h>
#include <set>

#include "model/model.h"
#include "output/avi.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"
#include "tests/output/test_files.h"

namespace quarvel {
namespace {

using testing::ScratchDir;
using testing::Slurp;

// Time points whose frames are flat pictures of their own colour (0x000010 x the 1-based point
// number), 16 x 12 unless a size is given.
class FrameTargets : public IExportTargets
{
public:
    bool FrameJobRendered() override { return false; }
    bool GraphWindowExists() override { return false; }
    bool PlotWindowExists() override { return false; }
    int CaptureGraphWindow(RgbImage&) override { return 0; }
    int CapturePlotWindow(RgbImage&) override { return 0; }
    int CaptureFrameJob(RgbImage&) override { return 0; }
    int TimePointCount() override { return points; }
    bool TimePointRendered(int index) override { return !notRendered.count(index + 1); }
    int CaptureTimePoint(int index, RgbImage& image) override
    {
        const int n = index + 1;
        if (failCapture.count(n)) {
            return 0;
        }
        image.width = n == widePoint ? 32 : 16;
        image.height = n == widePoint ? 24 : 12;
        image.pixels.assign(static_cast<std::size_t>(image.width) * image.height,
                            0xFF000000u | static_cast<std::uint32_t>(0x10 * n));
        return 1;
    }
    bool FilmReady() override { return false; }
    int CopyFilm(const std::string&) override { return 0; }
    int WriteFrameMesh(const std::string&, ExportMeshKind) override { return 0; }

    int points = 0;
    std::set<int> notRendered;  // 1-based
    std::set<int> failCapture;
    int widePoint = 0;
};

class FilmCompileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CompiledObjectPtr f =
            test::Compile("ball(x[3], a[0]) { ball = 1 - x[1]^2 - x[2]^2 - x[3]^2; }", "ball");
        ASSERT_NE(f, nullptr);
        ASSERT_NE(solid.AddCompiledObject("ball", "", *f), nullptr);
        CompiledObjectPtr g = test::Compile("curve(x[1], a[0]) { curve = x[1]; }", "curve");
        ASSERT_NE(g, nullptr);
        CModelObject* curve = plot.AddCompiledObject("curve", "", *g);
        ASSERT_NE(curve, nullptr);
        curve->valueAssign.SetKind(0, AssignYAxis);
        ASSERT_TRUE(solid.IsSolidModel());
        ASSERT_FALSE(plot.IsSolidModel());
    }
    // Runs the command; returns its one message (icon in *icon).
    std::string Compile(const CModel& model, bool idle, MsgIcon* icon = nullptr)
    {
        messenger.messages.clear();
        CompileFramesToAvi(model, idle, targets, film, messenger);
        EXPECT_EQ(messenger.messages.size(), 1u);
        if (messenger.messages.empty()) {
            return "";
        }
        if (icon != nullptr) {
            *icon = messenger.messages[0].icon;
        }
        return messenger.messages[0].text;
    }
    // The colours of the film's frames (the pixel at the bottom-left), in film order.
    std::vector<std::uint32_t> FilmColours(int* width = nullptr)
    {
        std::vector<std::uint32_t> colours;
        AviInfo info;
        const char* message = nullptr;
        if (!ReadAviFile(film.Path(), info, message)) {
            ADD_FAILURE() << message;
            return colours;
        }
        for (const AviChunk& chunk : info.chunks) {
            PackedDib dib;
            if (chunk.size == 0) {
                continue;
            }
            if (!ReadAviFrame(film.Path(), info, chunk, dib, message)) {
                ADD_FAILURE() << message;
                break;
            }
            EXPECT_EQ(dib.BitCount(), 24);
            const std::uint8_t* p = dib.Bits();
            colours.push_back(p[0] | p[1] << 8 | p[2] << 16);
            if (width != nullptr) {
                *width = dib.Width();
            }
        }
        return colours;
    }

    CModel solid;
    CModel plot;
    FrameTargets targets;
    ScratchDir dir;
    CFilmTempFile film{dir.Path()};
    RecordingMessenger messenger;
};

TEST_F(FilmCompileTest, ChecksComeInOrderAndTouchNoFilm)
{
    MsgIcon icon = MsgIcon::kNone;
    targets.points = 3;
    // A plot model's film is written while its animation runs: success at once, even when busy.
    EXPECT_EQ(Compile(plot, false, &icon), kMsgFilmBuilt);
    EXPECT_EQ(icon, MsgIcon::kInformation);
    EXPECT_EQ(Compile(solid, false, &icon),
              "The exporting function is disallowed when the rendering proccess active");
    EXPECT_EQ(icon, MsgIcon::kWarning);
    targets.notRendered = {1, 2, 3};
    EXPECT_EQ(Compile(solid, true, &icon),
              "There are no ready animation frames.\nOperation canceled.");
    EXPECT_EQ(icon, MsgIcon::kInformation);
    targets.points = 0;
    EXPECT_EQ(Compile(solid, true), kMsgNoReadyFrames);
    // None of these released the reservation or wrote a film.
    EXPECT_EQ(film.FilmReady(), 0);
    EXPECT_TRUE(Slurp(film.Path()).empty());
}

TEST_F(FilmCompileTest, RenderedPointsBecomeTheFilmInCurveOrder)
{
    targets.points = 5;
    targets.notRendered = {3};
    MsgIcon icon = MsgIcon::kNone;
    EXPECT_EQ(Compile(solid, true, &icon),
              "The animated film has been built successfuly.\nUse \"View\" menu to access it.");
    EXPECT_EQ(icon, MsgIcon::kInformation);
    EXPECT_EQ(film.FilmReady(), 1);
    EXPECT_EQ(FilmColours(), (std::vector<std::uint32_t>{0x10, 0x20, 0x40, 0x50}));
    AviInfo info;
    const char* message = nullptr;
    ASSERT_EQ(ReadAviFile(film.Path(), info, message), 1);
    EXPECT_EQ(info.rate, 15u);
    EXPECT_EQ(info.scale, 1u);

    // The objects went from the model since: the kept frames still compile.
    CModel empty;
    targets.notRendered.clear();
    EXPECT_EQ(Compile(empty, true), kMsgFilmBuilt);
    EXPECT_EQ(FilmColours().size(), 5u);
}

TEST_F(FilmCompileTest, AResizedFrameIsScaledAndAFailedCaptureWritesNoShortFilm)
{
    targets.points = 3;
    targets.widePoint = 2;
    ASSERT_EQ(Compile(solid, true), kMsgFilmBuilt);
    int width = 0;
    EXPECT_EQ(FilmColours(&width), (std::vector<std::uint32_t>{0x10, 0x20, 0x30}));
    EXPECT_EQ(width, 16);
    const std::string before = Slurp(film.Path());

    targets.points = 4;
    targets.failCapture = {3};
    MsgIcon icon = MsgIcon::kNone;
    EXPECT_EQ(Compile(solid, true, &icon), "Make film operation failed.");
    EXPECT_EQ(icon, MsgIcon::kError);
    EXPECT_EQ(film.FilmReady(), 1);  // taken back whatever the outcome
    EXPECT_EQ(Slurp(film.Path()), before);
}

TEST(ScaleImage, NearestNeighbourAndBadSizes)
{
    RgbImage image;
    image.width = 2;
    image.height = 1;
    image.pixels = {1, 2};
    const RgbImage wide = ScaleImage(image, 4, 2);
    EXPECT_EQ(wide.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 1, 1, 2, 2}));
    EXPECT_EQ(ScaleImage(image, 1, 1).pixels, (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(ScaleImage(image, 0, 3).pixels.empty());
    image.pixels.pop_back();  // inconsistent
    EXPECT_TRUE(ScaleImage(image, 4, 2).pixels.empty());
}

}  // namespace
}  // namespace quarvel
