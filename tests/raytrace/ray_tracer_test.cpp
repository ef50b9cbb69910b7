// The ray tracer against shapes whose picture is known: a ball's outline and highlight, a hit
// refined to the accuracy, a wall thinner than a polygonizer cell, and the models that must end
// with a picture or a message rather than a hang: steep, huge, failing, stopped, empty.
#include "raytrace/ray_tracer.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "lang/compiler.h"
#include "model/model.h"
#include "model/prepared_model.h"
#include "polygonizer/model_polygonize.h"

namespace quarvel {
namespace {

class RayFixture : public ::testing::Test
{
protected:
    // One object per function of source, default settings, camera on the +z axis at distance.
    void Make(const std::string& source, double distance = 20)
    {
        CompiledObjectList objects;
        CompileErrorList errors;
        ASSERT_TRUE(CompileProgram(source.c_str(), objects, errors, nullptr) && errors.empty());
        for (const CompiledObjectPtr& f : objects) {
            ASSERT_NE(model.AddCompiledObject(f->name, "test", *f), nullptr);
        }
        model.cameraPosition[0] = 0;
        model.cameraPosition[1] = 0;
        model.cameraPosition[2] = static_cast<float>(distance);
    }
    void Prepare() { ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1); }
    int Trace(RayTraceControl control = {})
    {
        const char* message = nullptr;
        const int rc = RayTraceModel(prepared, control, image, &message, &stopped, &stats);
        text = message != nullptr ? message : "";
        return rc;
    }
    const std::uint8_t* Pixel(int x, int y) const
    {
        return image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
    }
    bool IsBackground(int x, int y) const
    {
        const std::uint8_t* p = Pixel(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    int HitPixels() const
    {
        int n = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                n += IsBackground(x, y) ? 0 : 1;
            }
        }
        return n;
    }

    CModel model;
    CPreparedModel prepared;
    RayTraceImage image;
    RayTraceStats stats;
    int stopped = 0;
    std::string text;
};

const char kBall[] = "ball(x[3],a[0]){ ball = 16 - x[1]^2 - x[2]^2 - x[3]^2; }";

TEST_F(RayFixture, BallOutlineAndHighlightMatchTheAnalyticBallAndLight)
{
    Make(kBall);
    model.raytraceImageSize = CImageSize{201, 201};
    Prepare();
    ASSERT_EQ(Trace(), 1) << text;
    // Outline: a ball of radius 4 at distance 20, half field 0.5 over 100.5 pixels.
    const double radius = std::tan(std::asin(4.0 / 20.0)) / 0.5 * 100.5;
    int brightest = 0;
    double sx = 0, sy = 0, count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double dx = x + 0.5 - 100.5, dy = 100.5 - (y + 0.5);
            const double r = std::hypot(dx, dy);
            if (r < radius - 1.5) {
                ASSERT_FALSE(IsBackground(x, y)) << x << "," << y;
                const std::uint8_t* p = Pixel(x, y);
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[2], 0);
                EXPECT_GE(p[1], 50);  // at least the ambient 0.2 of 255
            } else if (r > radius + 1.5) {
                ASSERT_TRUE(IsBackground(x, y)) << x << "," << y;
            }
            if (r < radius - 1.5) {
                const int g = Pixel(x, y)[1];
                if (g > brightest) {
                    brightest = g;
                    sx = sy = count = 0;
                }
                if (g == brightest) {
                    sx += dx;
                    sy += dy;
                    ++count;
                }
            }
        }
    }
    // The brightest point faces the light at (10, 10, 10): 4 (1, 1, 1) / sqrt(3) on the ball,
    // seen at 20 - 2.31 along the view axis.
    const double c = 4.0 / std::sqrt(3.0);
    const double expected = c / (20.0 - c) / 0.5 * 100.5;
    EXPECT_NEAR(brightest, 255 * 0.7, 1.0);  // ambient 0.2 and the full point light 0.5
    EXPECT_NEAR(sx / count, expected, 2.0);
    EXPECT_NEAR(sy / count, expected, 2.0);
}

TEST_F(RayFixture, HitsAreRefinedToTheObjectsAccuracy)
{
    Make(kBall);
    for (const float accuracy : {1e-2f, 1e-3f, 1e-5f}) {
        model.objects.front()->accuracy = accuracy;
        Prepare();
        const double origin[3] = {0.5, 0.25, 20}, direction[3] = {0, 0, -1};
        double t = 0;
        int object = -1;
        ASSERT_EQ(TraceModelRay(prepared, origin, direction, t, object), 1);
        EXPECT_EQ(object, 0);
        const double exact = 20 - std::sqrt(16 - 0.25 - 0.0625);
        EXPECT_NEAR(t, exact, accuracy + 1e-5) << accuracy;
    }
}

TEST_F(RayFixture, NearestObjectWinsAndTransformsPlaceObjects)
{
    // Two balls of radius 1; the second moved to z = 5 by its transform, in front of the first.
    Make(
        "p(x[3],a[0]){ p = 1 - x[1]^2 - x[2]^2 - x[3]^2; }\n"
        "q(x[3],a[0]){ q = 1 - x[1]^2 - x[2]^2 - x[3]^2; }");
    ASSERT_EQ(model.Count(), 2);
    model.objects[1]->transform.translate[2] = 5;
    model.objects[1]->transform.scale[0] = 2;  // an ellipsoid: 2 wide in x
    model.objects[1]->autoMaxGradient = 0;
    model.objects[1]->maxGradient = 2;
    Prepare();
    double t = 0;
    int object = -1;
    const double origin[3] = {0, 0, 20}, down[3] = {0, 0, -1};
    ASSERT_EQ(TraceModelRay(prepared, origin, down, t, object), 1);
    EXPECT_EQ(object, 1);
    EXPECT_NEAR(t, 14, 0.01);
    const double wide[3] = {1.5, 0, 20};  // inside the ellipsoid's width only
    ASSERT_EQ(TraceModelRay(prepared, wide, down, t, object), 1);
    EXPECT_EQ(object, 1);
    EXPECT_NEAR(t, 15 - std::sqrt(1 - 0.5625), 0.01);
}

TEST_F(RayFixture, ThinWallMissedByAPolygonizationIsTraced)
{
    // A wall 0.05 thick at x = 0.4: no sample of a 64^3 grid over -10..10 lies inside it.
    Make("wall(x[3],a[0]){ wall = 0.025 - abs(x[1] - 0.4); }");
    CModelObject& o = *model.objects.front();
    o.autoMaxGradient = 0;
    o.maxGradient = 1;
    o.gridLines[0] = o.gridLines[1] = o.gridLines[2] = 64;
    model.cameraPosition[0] = 10;
    model.cameraPosition[1] = 10;
    model.cameraPosition[2] = 10;
    model.raytraceImageSize = CImageSize{64, 48};
    Prepare();
    int polygons = 0;
    auto count = [](void* c, const double*, const double*, const double*, int) {
        ++*static_cast<int*>(c);
    };
    ASSERT_EQ(PolygonizeModelObject(prepared, 0, count, nullptr, &polygons), 1);
    EXPECT_EQ(polygons, 0);
    ASSERT_EQ(Trace(), 1) << text;
    EXPECT_GT(HitPixels(), 64 * 48 / 4);
}

// Models that must end with a picture, whatever they hold.
TEST_F(RayFixture, HardModelsEndWithAPicture)
{
    struct Case
    {
        const char* name;
        const char* source;
        float maxGradient;  // 0: estimated
        bool hits;
    };
    const Case cases[] = {
        // A bound far too small for a steep function: it may miss parts, but ends.
        {"steep", "f(x[3],a[0]){ f = sin(20*x[1])*sin(20*x[2])*sin(20*x[3]); }", 0.1f, true},
        // Huge values with the smallest bound: the step cap keeps every ray inside the box.
        {"huge", "f(x[3],a[0]){ f = 1e30*(16 - x[1]^2 - x[2]^2 - x[3]^2); }", 0.1f, true},
        // NaN (sqrt of a negative) and failures along the rays count as outside.
        {"nan", "f(x[3],a[0]){ f = sqrt(x[1]) - 1; }", 0, true},
        {"nothing", "f(x[3],a[0]){ f = -1; }", 0, false},
        {"everything", "f(x[3],a[0]){ f = 1; }", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.RemoveAllObjects();
        Make(c.source);
        CModelObject& o = *model.objects.front();
        o.autoMaxGradient = c.maxGradient == 0 ? 1 : 0;
        o.maxGradient = c.maxGradient == 0 ? 10 : c.maxGradient;
        model.raytraceImageSize = CImageSize{40, 30};
        Prepare();
        ASSERT_EQ(Trace(), 1) << text;
        EXPECT_EQ(HitPixels() > 0, c.hits);
    }
}

TEST_F(RayFixture, CameraInsideASolidSeesItsInside)
{
    Make(kBall, 1);
    model.raytraceImageSize = CImageSize{32, 24};
    Prepare();
    ASSERT_EQ(Trace(), 1) << text;
    EXPECT_EQ(HitPixels(), 32 * 24);
}

TEST_F(RayFixture, StopEndsTheTraceWithTheFinishedTiles)
{
    Make(kBall);
    model.raytraceImageSize = CImageSize{160, 160};
    Prepare();
    std::atomic<bool> stop{true};
    RayTraceControl control;
    control.stop = &stop;
    EXPECT_EQ(Trace(control), 0);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(stats.tiles, 0);

    // Raised from the first finished tile: the trace ends early, the tiles done stay.
    stop = false;
    control.threads = 2;
    control.context = &stop;
    control.tileDone = [](void* c, const RayTile&, int, int) {
        static_cast<std::atomic<bool>*>(c)->store(true);
    };
    EXPECT_EQ(Trace(control), 0);
    EXPECT_EQ(stopped, 1);
    EXPECT_GE(stats.tiles, 1);
    EXPECT_LT(stats.tiles, 100);
}

TEST_F(RayFixture, AnObjectWhoseLoopNeverEndsEndsTheTraceEarly)
{
    // Every point loops: the statement budget runs out at the first points, and the trace ends
    // at once with the object named, instead of running out the budget at every step of every ray.
#if defined(__SANITIZE_THREAD__)
    // Each point that runs out of the statement budget costs minutes under the thread sanitizer;
    // the other lanes run this part.
    const bool everywhere = false;
#else
    const bool everywhere = true;
#endif
    if (everywhere) {
        Make("f(x[3],a[0]){ while x[1] < 100 loop endloop; f = 1; }");
        model.raytraceImageSize = CImageSize{32, 24};
        Prepare();
        EXPECT_EQ(Trace(), 0);
        EXPECT_EQ(stopped, 0);
        EXPECT_EQ(stats.endlessObject, 0);
        EXPECT_NE(text.find("loop does not end"), std::string::npos) << text;
    }

    // A loop at one point only (one that neither the gradient estimate nor a ray samples) leaves
    // the picture whole.
    model.RemoveAllObjects();
    Make(
        "f(x[3],a[0]){ while x[1] = 0.1234 and x[2] = 0.5678 and x[3] = 0.25 loop endloop;\n"
        " f = 16 - x[1]^2 - x[2]^2 - x[3]^2; }");
    model.raytraceImageSize = CImageSize{32, 24};
    Prepare();
    ASSERT_EQ(Trace(), 1) << text;
    EXPECT_EQ(stats.endlessObject, -1);
    EXPECT_GT(HitPixels(), 0);
}

TEST_F(RayFixture, ModelsThatCannotBeTracedSaySo)
{
    Prepare();  // no objects
    EXPECT_EQ(Trace(), 0);
    EXPECT_FALSE(text.empty());

    Make("curve(x[1],a[0]){ curve = x[1]; }");
    Prepare();
    EXPECT_EQ(Trace(), 0);
    EXPECT_FALSE(text.empty());

    model.RemoveAllObjects();
    Make(kBall);
    model.raytraceImageSize = CImageSize{0, 10};
    Prepare();
    EXPECT_EQ(Trace(), 0);
    EXPECT_FALSE(text.empty());
}

TEST_F(RayFixture, ThreadCountDoesNotChangeThePicture)
{
    Make(
        "t(x[3],a[0]){ t = 4 - (sqrt(x[1]^2 + x[2]^2) - 5)^2 - x[3]^2; }\n"
        "s(x[3],a[0]){ s = 9 - x[1]^2 - (x[2] - 2)^2 - x[3]^2; }");
    model.cameraPosition[0] = 10;
    model.cameraPosition[1] = 10;
    model.cameraPosition[2] = 10;
    model.raytraceImageSize = CImageSize{97, 61};
    Prepare();
    RayTraceControl one;
    one.threads = 1;
    ASSERT_EQ(Trace(one), 1) << text;
    const std::vector<std::uint8_t> single = image.rgb;
    RayTraceControl many;
    many.threads = 7;
    ASSERT_EQ(Trace(many), 1) << text;
    EXPECT_EQ(image.rgb, single);
    EXPECT_GT(HitPixels(), 97 * 61 / 10);
}

}  // namespace
}  // namespace quarvel
