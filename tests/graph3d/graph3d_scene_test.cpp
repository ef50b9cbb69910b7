#include "graph3d/graph3d_scene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quarvel {
namespace {

// The default model: -10..10 on every axis, grid counts 25, steps 2 and 1, "%3.1f"; the function
// range -10..10 as well unless a test changes it.
CGraph3DSetup DefaultSetup()
{
    CGraph3DSetup s;
    s.axes[0] = {AssignXAxis, "x", -10, 10, 25, 2, 1, "%3.1f"};
    s.axes[1] = {AssignYAxis, "y", -10, 10, 25, 2, 1, "%3.1f"};
    s.axes[2] = {AssignZAxis, "z", -10, 10, 0, 4, 2, "%3.1f"};
    return s;
}

std::vector<double> Steps(double from, double step, int count)
{
    std::vector<double> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(from + i * step);
    }
    return v;
}

void ExpectPositions(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-9) << "at " << i;
    }
}

TEST(Graph3DTicksTest, MajorAndMinorTicksFollowTheSteps)
{
    // Minor ticks after the majors -10 .. 8 of axis 1, at the major and one step on.
    std::vector<double> defaultMinor;
    for (int t = 0; t < 10; ++t) {
        defaultMinor.push_back(-10 + 2 * t);
        defaultMinor.push_back(-9 + 2 * t);
    }
    struct Case
    {
        const char* name;
        int axis;
        float longStep1, shortStep1;  // axis 1's steps (axis 2 keeps 2 and 1)
        std::vector<double> major;
        std::vector<double> minor;
    };
    const Case cases[] = {
        {"default", 0, 2, 1, Steps(-10, 2, 11), defaultMinor},
        // 20 / 3 + 1 = 7.67: the eighth major tick lies at 11, past the end; every major tick
        // gets its minors, since t never equals 20 / 3.
        {"long step 3", 0, 3, 1, Steps(-10, 3, 8),
         [] {
             std::vector<double> v;
             for (int t = 0; t < 8; ++t) {
                 for (int p = 0; p < 3; ++p) {
                     v.push_back(-10 + 3 * t + p);
                 }
             }
             return v;
         }()},
        {"ratio below 1.5 drops minors on axis 1", 0, 2, 1.5f, Steps(-10, 2, 11), {}},
        {"... and on axis 2", 1, 2, 1.5f, Steps(-10, 2, 11), {}},
        {"... but axis 3 keeps its own", 2, 2, 1.5f, Steps(-10, 4, 6), Steps(-10, 2, 10)},
        {"long step equal to short step", 0, 1, 1, Steps(-10, 1, 21), {}},
        {"short step 0", 0, 2, 0, Steps(-10, 2, 11), {}},
        {"long step 0: no ticks at all", 2, 0, 1, {}, {}},
        {"negative long step", 0, -2, 1, {}, {}},
        // 20 / 0.7f lies off a whole number; 0.7f steps on a whole range must not add a tick.
        {"float step", 0, 0.7f, 0.35f, Steps(-10, 0.7f, 30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGraph3DSetup s = DefaultSetup();
        s.axes[0].longStep = c.longStep1;
        s.axes[0].shortStep = c.shortStep1;
        const CAxisTicks ticks = ComputeAxisTicks(s, c.axis);
        ExpectPositions(ticks.major, c.major);
        if (std::string(c.name) != "float step") {
            ExpectPositions(ticks.minor, c.minor);
        }
    }
    // A range that the float step divides up to rounding: 7 / 0.7f = 10.0000002.
    CGraph3DSetup s = DefaultSetup();
    s.axes[0].min = 0;
    s.axes[0].max = 7;
    s.axes[0].longStep = 0.7f;
    s.axes[0].shortStep = 0.35f;
    EXPECT_EQ(ComputeAxisTicks(s, 0).major.size(), 11u);
    EXPECT_EQ(ComputeAxisTicks(s, 0).minor.size(), 20u);  // none after the last tick
}

TEST(Graph3DTicksTest, DenseStepsAreBounded)
{
    CGraph3DSetup s = DefaultSetup();
    s.axes[0].longStep = 1e-9f;
    s.axes[0].shortStep = 1e-12f;
    EXPECT_EQ(ComputeAxisTicks(s, 0).major.size(), static_cast<size_t>(kMaxMajorTicks));
    s.axes[1].longStep = 2;
    s.axes[1].shortStep = 1e-20f;
    EXPECT_EQ(ComputeAxisTicks(s, 1).minor.size(),
              static_cast<size_t>(10 * kMaxMinorTicksPerMajor));
    s.axes[0].longStep = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(ComputeAxisTicks(s, 0).major.empty());
    CGraph3DScene scene;
    BuildGraphAxes(s, IdentityMatrix(), scene);
    for (const CGraphPrimitive& p : scene.lines) {
        for (const GlVec3& v : p.vertices) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
    }
}

// Lines of one colour and width in a scene.
size_t CountLines(const CGraph3DScene& scene, int axis, float width)
{
    return static_cast<size_t>(
        std::count_if(scene.lines.begin(), scene.lines.end(), [&](const CGraphPrimitive& p) {
            return p.width == width && p.color.red == kAxisColors[axis].red &&
                   p.color.green == kAxisColors[axis].green &&
                   p.color.blue == kAxisColors[axis].blue;
        }));
}

TEST(Graph3DAxesSceneTest, LinesAndLabelsOfTheDefaultGraph)
{
    CGraph3DSetup s = DefaultSetup();
    s.showGrid = 1;
    CGraph3DScene scene;
    BuildGraphAxes(s, IdentityMatrix(), scene);
    // Per axis one 2-pixel line; 1-pixel ticks (majors, minors) and two grid lines per major.
    const size_t ones[3] = {11 + 20 + 22, 11 + 20 + 22, 6 + 10 + 12};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(CountLines(scene, axis, 2.0f), 1u);
        EXPECT_EQ(CountLines(scene, axis, 1.0f), ones[axis]);
    }
    EXPECT_EQ(scene.lines.size(), 3 + ones[0] + ones[1] + ones[2]);
    // Axis 3's line stands at (min1, max2).
    const CGraphPrimitive& axis3 = *std::find_if(
        scene.lines.begin(), scene.lines.end(),
        [](const CGraphPrimitive& p) { return p.width == 2.0f && p.color.blue == 1.0f; });
    EXPECT_EQ(axis3.vertices[0].x, -10);
    EXPECT_EQ(axis3.vertices[0].y, 10);
    EXPECT_EQ(axis3.vertices[1].z, 10);
    // A major tick of axis 1 reaches from min2 to 1.05 min2; a minor one to 1.02 min2.
    const auto tick =
        std::find_if(scene.lines.begin(), scene.lines.end(), [](const CGraphPrimitive& p) {
            return p.width == 1.0f && p.vertices[0].x == -8.0 && p.vertices[1].y != -10.0 &&
                   p.color.red == 0.0f;
        });
    ASSERT_NE(tick, scene.lines.end());
    EXPECT_NEAR(tick->vertices[1].y, -10.5, 1e-12);

    // Labels: 11 + 11 + 6 tick labels and three names, in the axis order.
    ASSERT_EQ(scene.labels.size(), 11u + 1 + 11 + 1 + 6 + 1);
    EXPECT_EQ(scene.labels[0].text, "-10.0");
    EXPECT_EQ(scene.labels[5].text, "0.0");
    EXPECT_EQ(scene.labels[10].text, "10.0");
    const CGraphLabel& name1 = scene.labels[11];
    EXPECT_EQ(name1.isName, 1);
    EXPECT_EQ(name1.text, "x");
    EXPECT_NEAR(name1.position.x, -10 + 10 * 2 + 20.0 / 8, 1e-12);
    EXPECT_NEAR(name1.position.y, -10.5, 1e-12);
    // Axis 2's labels end at their position, axis 1's start there.
    EXPECT_NEAR(scene.labels[12].layout.glyphs[0].x, -3.0, 1e-12);
    EXPECT_NEAR(scene.labels[0].layout.glyphs[0].x, 0.0, 1e-12);
    const CGraphLabel& name3 = scene.labels.back();
    EXPECT_EQ(name3.text, "z");
    EXPECT_NEAR(name3.position.z, -10 + 6 * 4, 1e-12);
    EXPECT_NEAR(name3.position.x, -11, 1e-12);
    EXPECT_NEAR(name3.position.y, 11, 1e-12);
}

TEST(Graph3DAxesSceneTest, SwitchesStepsAndFormats)
{
    struct Case
    {
        const char* name;
        int showAxes, showLabels, showGrid;
        float longStep2;
        std::string format;
        size_t lines, labels;
        std::string firstLabel;
    };
    const Case cases[] = {
        {"no axes", 0, 1, 1, 2, "%3.1f", 0, 0, ""},
        {"no labels", 1, 0, 0, 2, "%3.1f", 3 + 31 + 31 + 16, 0, ""},
        {"long step 0: lines and names only", 1, 1, 1, 0, "%3.1f", 3, 3, "x"},
        {"unsafe format drawn with %3.1f", 1, 1, 0, 2, "%s%n", 81, 31, "-10.0"},
        {"integer conversion refused", 1, 1, 0, 2, "%d", 81, 31, "-10.0"},
        {"literal text kept", 1, 1, 0, 2, "x=%.0f%%", 81, 31, "x=-10%"},
        // Labels are formatted into 20 bytes: 19 characters survive.
        {"long label", 1, 1, 0, 2, "%19.1fabc", 81, 31, "              -10.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGraph3DSetup s = DefaultSetup();
        s.showAxes = c.showAxes;
        s.showLabels = c.showLabels;
        s.showGrid = c.showGrid;
        s.axes[1].longStep = c.longStep2;
        for (CGraph3DAxis& a : s.axes) {
            a.format = c.format;
        }
        CGraph3DScene scene;
        BuildGraphAxes(s, IdentityMatrix(), scene);
        EXPECT_EQ(scene.lines.size(), c.lines);
        EXPECT_EQ(scene.labels.size(), c.labels);
        if (!scene.labels.empty()) {
            EXPECT_EQ(scene.labels[0].text, c.firstLabel);
            EXPECT_LE(scene.labels[0].text.size(), 19u);
        }
    }
    // An axis minimum of 0 gives tick marks of no length (they scale the coordinate).
    CGraph3DSetup s = DefaultSetup();
    s.axes[1].min = 0;
    CGraph3DScene scene;
    BuildGraphAxes(s, IdentityMatrix(), scene);
    const CGraphPrimitive& tick = scene.lines[1];
    EXPECT_EQ(tick.vertices[0].y, tick.vertices[1].y);
}

TEST(Graph3DViewTest, TheBoxFitsTheViewAndLabelsFaceTheViewer)
{
    CGraph3DSetup s = DefaultSetup();
    s.axes[0].min = 0;
    s.axes[0].max = 4;  // r1 = 4, r2 = 20, r3 = 200: M = 200
    s.axes[2].min = 0;
    s.axes[2].max = 200;
    const GlMatrix4 rotations[] = {
        IdentityMatrix(), RotationMatrix(33, 1, -1, 0),
        Multiply(RotationMatrix(170, 0, 0, 1), RotationMatrix(-60, 1, -1, 0))};
    for (const GlMatrix4& rotation : rotations) {
        const GlMatrix4 pm = Multiply(GraphProjection(s), GraphModelView(s, rotation));
        // Every corner of the box lands inside the view volume, whatever the rotation.
        for (int corner = 0; corner < 8; ++corner) {
            const GlVec3 p{corner & 1 ? 4.0 : 0.0, corner & 2 ? 10.0 : -10.0,
                           corner & 4 ? 200.0 : 0.0};
            const GlVec3 q = TransformPoint(pm, p);
            EXPECT_LT(std::fabs(q.x), 1.0);
            EXPECT_LT(std::fabs(q.y), 1.0);
            EXPECT_LT(std::fabs(q.z), 1.0);
        }
        // The box centre maps to the middle of the view; each axis spans M.
        const GlVec3 centre = TransformPoint(pm, {2, 0, 100});
        EXPECT_NEAR(centre.x, 0.0, 1e-12);
        EXPECT_NEAR(centre.y, 0.0, 1e-12);
        // A label's text axes come out on the screen's axes, 0.05 M high: 0.05 of the view.
        CGraph3DScene scene;
        BuildGraphAxes(s, rotation, scene);
        ASSERT_FALSE(scene.labels.empty());
        for (const CGraphLabel& label : {scene.labels.front(), scene.labels.back()}) {
            const GlMatrix4 full = Multiply(GraphProjection(s), label.modelView);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const double want = r != c ? 0.0 : r == 2 ? -0.05 : 0.05;
                    EXPECT_NEAR(full.At(r, c), want, 1e-12);
                }
            }
            const GlVec3 at = TransformPoint(full, {0, 0, 0});
            const GlVec3 pos = TransformPoint(pm, label.position);
            EXPECT_NEAR(at.x, pos.x, 1e-12);
            EXPECT_NEAR(at.y, pos.y, 1e-12);
        }
    }
}

TEST(Graph3DSurfaceTest, QuadsCornersAndOutlineOffset)
{
    CGraph3DSetup s = DefaultSetup();
    s.axes[2].min = 0;
    s.axes[2].max = 200;
    long long calls = 0;
    const SurfaceFunction paraboloid = [&calls](double a1, double a2, int& ok) {
        ++calls;
        ok = 1;
        return static_cast<float>(a1 * a1 + a2 * a2);
    };
    CGraphSurface surface;
    ASSERT_EQ(SampleGraphSurface(s, paraboloid, surface), 1);
    EXPECT_EQ(surface.cells1, 49);
    EXPECT_EQ(surface.cells2, 49);
    EXPECT_EQ(surface.DrawnQuadCount(), 49 * 49);
    EXPECT_EQ(calls, 50 * 50);  // every grid point once, shared by its quads
    EXPECT_NEAR(surface.offset, 0.5, 1e-12);
    GlVec3 c[4];
    ASSERT_EQ(surface.Quad(0, 0, c), 1);
    const double h = 20.0 / 49;
    EXPECT_EQ(c[0].x, -10);
    EXPECT_EQ(c[0].y, -10);
    EXPECT_EQ(c[0].z, 200);
    EXPECT_NEAR(c[1].y, -10 + h, 1e-12);
    EXPECT_NEAR(c[2].x, -10 + h, 1e-12);
    EXPECT_NEAR(c[2].y, -10 + h, 1e-12);
    EXPECT_NEAR(c[3].x, -10 + h, 1e-12);
    EXPECT_EQ(c[3].y, -10);
    EXPECT_FLOAT_EQ(static_cast<float>(c[2].z), static_cast<float>(2 * (-10 + h) * (-10 + h)));
    ASSERT_EQ(surface.Quad(48, 48, c), 1);
    EXPECT_NEAR(c[2].x, 10, 1e-12);
    EXPECT_NEAR(c[2].y, 10, 1e-12);
    EXPECT_EQ(surface.Quad(49, 0, c), 0);
    EXPECT_EQ(surface.Quad(0, -1, c), 0);

    struct Count
    {
        int grid1, grid2;
        int cells1, cells2;
    };
    for (const Count k : {Count{2, 2, 3, 3}, Count{1, 3, 1, 5}, Count{0, -3, 1, 1},
                          Count{5000, 2, 2 * kMaxGraphGridCount - 1, 3}}) {
        SCOPED_TRACE(k.grid1);
        s.axes[0].gridCount = k.grid1;
        s.axes[1].gridCount = k.grid2;
        ASSERT_EQ(SampleGraphSurface(s, paraboloid, surface), 1);
        EXPECT_EQ(surface.cells1, k.cells1);
        EXPECT_EQ(surface.cells2, k.cells2);
        EXPECT_EQ(surface.DrawnQuadCount(), 1LL * k.cells1 * k.cells2);
    }
}

TEST(Graph3DSurfaceTest, QuadsWithAnUndrawableCornerAreLeftOut)
{
    CGraph3DSetup s = DefaultSetup();
    s.axes[0].gridCount = s.axes[1].gridCount = 2;  // 3 x 3 quads over 4 x 4 points
    // Undefined at the single grid point (i, j) = (1, 1), NaN at (3, 3).
    const SurfaceFunction f = [](double a1, double a2, int& ok) {
        const double h = 20.0 / 3;
        ok = !(std::fabs(a1 - (-10 + h)) < 1e-9 && std::fabs(a2 - (-10 + h)) < 1e-9);
        if (a1 == 10.0 && a2 == 10.0) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        return 1.0f;
    };
    CGraphSurface surface;
    ASSERT_EQ(SampleGraphSurface(s, f, surface), 1);
    // (1, 1) is a corner of quads (0,0) (0,1) (1,0) (1,1); (3, 3) of quad (2, 2).
    EXPECT_EQ(surface.DrawnQuadCount(), 9 - 4 - 1);
    GlVec3 c[4];
    EXPECT_EQ(surface.Quad(1, 1, c), 0);
    EXPECT_EQ(surface.Quad(2, 2, c), 0);
    EXPECT_EQ(surface.Quad(2, 0, c), 1);
}

TEST(Graph3DMouseTest, OneDegreePerPixelFromTheSecondMoveOn)
{
    CGraph3DMouse mouse;
    EXPECT_EQ(mouse.Move(10, 10), 0);  // not dragging
    mouse.ButtonDown();
    EXPECT_EQ(mouse.Move(100, 50), 1);  // remembers the position, no rotation yet
    EXPECT_EQ(mouse.rotation.m, IdentityMatrix().m);
    EXPECT_EQ(mouse.Move(190, 50), 1);  // 90 pixels right: 90 degrees about z
    const GlVec3 x = TransformPoint(mouse.rotation, {1, 0, 0});
    EXPECT_NEAR(x.x, 0.0, 1e-12);
    EXPECT_NEAR(x.y, 1.0, 1e-12);
    EXPECT_EQ(mouse.Move(190, 230), 1);  // 180 down: half a turn about (1, -1, 0), applied after
    const GlVec3 y = TransformPoint(mouse.rotation, {1, 0, 0});
    EXPECT_NEAR(y.x, -1.0, 1e-12);
    EXPECT_NEAR(y.y, 0.0, 1e-12);
    mouse.ButtonUp();
    EXPECT_EQ(mouse.lastY, kNoLastPosition);
    const GlMatrix4 kept = mouse.rotation;
    EXPECT_EQ(mouse.Move(0, 0), 0);
    mouse.ButtonDown();
    mouse.Move(0, 0);  // a new drag starts without a jump
    EXPECT_EQ(mouse.rotation.m, kept.m);
}

}  // namespace
}  // namespace quarvel
