/*
 * Checks how the function of a model becomes the set-up of a 3D graph: which model axes span the
 * base, which one carries the value, what range and steps the value axis gets, and when a set-up
 * is refused. ChooseGraph3DAxes fills in the axes and the argument order, SetUpGraph3D also gives
 * the value axis its range, and ModelSurfaceFunction turns model and set-up into a function of a
 * base point (a1, a2). The axes must be chosen again after an assignment changes, because the
 * set-up keeps the old order. The formulas are small enough to work out each expected number by
 * hand.
 */
#include "graph3d/graph3d_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "graph3d/graph3d_scene.h"
#include "model/model.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

using test::Compile;
using test::MakeFunction;

CModelObject* AddFunction(CModel& model, const std::string& program, const std::string& name)
{
    CompiledObjectPtr f = Compile(program, name);
    // A program that does not compile gives nullptr here, so each caller asserts on the result
    // before it uses the object.
    return f ? model.AddCompiledObject(name, "test.qv", *f) : nullptr;
}

TEST(Graph3DAxesTest, TheAxisNoCoordinateUsesCarriesTheFunction)
{
    struct Case
    {
        const char* name;
        int xDim;
        std::vector<std::pair<int, int>> assign;  // (axis kind, entry) applied in order
        // The table holds only the rotations xyz, zxy and yzx, not a mirrored order such as yxz,
        // so the handedness of the axes is the same whichever one carries the value.
        int axis1, axis2, axis3;
        const char* names;
        // 1 when the first argument of the function lies along the second base axis: f(x, z) is
        // drawn over (z, x), so a point has to be exchanged before the call, while f(z, x) needs
        // no exchange.
        int swap;
    };
    const Case cases[] = {
        {"f(x, y)", 2, {}, AssignXAxis, AssignYAxis, AssignZAxis, "xyz", 0},
        {"f(x, z)", 2, {{AssignZAxis, 1}}, AssignZAxis, AssignXAxis, AssignYAxis, "zxy", 1},
        {"f(z, x)",
         2,
         {{AssignZAxis, 0}, {AssignXAxis, 1}},
         AssignZAxis,
         AssignXAxis,
         AssignYAxis,
         "zxy",
         0},
        {"f(y, z)",
         2,
         {{AssignZAxis, 1}, {AssignYAxis, 0}},
         AssignYAxis,
         AssignZAxis,
         AssignXAxis,
         "yzx",
         0},
        {"f(z, y)",
         2,
         {{AssignZAxis, 0}, {AssignYAxis, 1}},
         AssignYAxis,
         AssignZAxis,
         AssignXAxis,
         "yzx",
         1},
        // No coordinate on an axis: every case holds and the last one wins.
        {"f(t)", 1, {}, AssignYAxis, AssignZAxis, AssignXAxis, "yzx", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        // Minima come first, then maxima. Extents and grid counts differ from axis to axis, so a
        // number taken from the wrong axis cannot match.
        model.defaultSpace = {-1, -2, -3, 1, 2, 3};
        CompiledObjectPtr f = MakeFunction("f", c.xDim, 0);
        CModelObject* o = model.AddCompiledObject("f", "f.qv", *f);
        ASSERT_NE(o, nullptr);
        // The single coordinate becomes a time here, which leaves x, y and z all free.
        if (std::string(c.name) == "f(t)") {
            o->coordAssign.SetKind(0, AssignT1);
        }
        for (const auto& [axis, entry] : c.assign) {
            o->coordAssign.AssignAxis(axis, entry);
        }
        o->gridLines[0] = 11;
        o->gridLines[1] = 12;
        o->gridLines[2] = 13;
        o->horizontalAxis = {"H", 4.0f, 0.5f, "%.2f"};
        o->verticalAxis = {"V", 3.0f, 1.5f, "%g"};
        CGraph3DSetup s;
        ASSERT_EQ(ChooseGraph3DAxes(model, s), 1);
        const int expected[3] = {c.axis1, c.axis2, c.axis3};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(s.axes[a].modelAxis, expected[a]);
            EXPECT_EQ(s.axes[a].name, std::string(1, c.names[a]));
            EXPECT_EQ(s.axes[a].format, "%.2f");  // every axis takes the horizontal format
        }
        // Only the two base axes are compared; the range of the value axis is tested through
        // SetUpGraph3D further down.
        for (int a = 0; a < 2; ++a) {
            // Box -1..1, -2..2, -3..3: the range of model axis k is -k..k.
            EXPECT_EQ(s.axes[a].min, -expected[a]);
            EXPECT_EQ(s.axes[a].max, expected[a]);
            EXPECT_EQ(s.axes[a].gridCount, 10 + expected[a]);
        }
        // Steps follow the position in the graph, not the model axis: for f(y, z) the first base
        // axis is y, with 12 grid lines over -2..2, yet it takes the steps 4 and 0.5 of
        // horizontalAxis.
        EXPECT_EQ(s.axes[0].longStep, 4.0);
        EXPECT_EQ(s.axes[0].shortStep, 0.5);
        EXPECT_EQ(s.axes[1].longStep, 3.0);
        EXPECT_EQ(s.axes[1].shortStep, 1.5);
        EXPECT_EQ(s.swapArguments, c.swap);
        EXPECT_EQ(s.showAxes, 1);
        EXPECT_EQ(s.showLabels, 1);
        EXPECT_EQ(s.showGrid, 0);
    }
    // Without a function to draw both calls return 0, and the message is the one used for an axis
    // without extent.
    CModel empty;
    CGraph3DSetup s;
    EXPECT_EQ(ChooseGraph3DAxes(empty, s), 0);
    const char* message = nullptr;
    EXPECT_EQ(SetUpGraph3D(empty, nullptr, 1, s, &message), 0);
    EXPECT_STREQ(message, kZeroRangeMessage);
}

TEST(Graph3DAxesTest, SwappedArgumentsPutEachValueAboveItsOwnPoint)
{
    // f(x[2]) = 10 x[1] + x[2] with x[1] "X axis", x[2] "Z axis": drawn over z (axis 1) and x
    // (axis 2), so the point (a1, a2) is z = a1, x = a2.
    CModel model;
    CModelObject* o = AddFunction(model, "f(x[2], a[0]) { f = 10*x[1] + x[2]; }", "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.AssignAxis(AssignZAxis, 1);
    CGraph3DSetup s;
    ASSERT_EQ(ChooseGraph3DAxes(model, s), 1);
    ASSERT_EQ(s.axes[0].modelAxis, AssignZAxis);
    int ok = 0;
    // a1 = 3 is z and a2 = 5 is x, so x[1] = 5 and x[2] = 3, which gives 10 * 5 + 3 = 53.
    // Arguments passed straight through would give 10 * 3 + 5 = 35, the value expected for the
    // plain order below.
    EXPECT_EQ(ModelSurfaceFunction(model, s, nullptr, 1)(3.0, 5.0, ok), 53.0f);
    EXPECT_EQ(ok, 1);
    // The plain order keeps the arguments.
    o->coordAssign.AssignAxis(AssignYAxis, 1);
    // Moving entry 1 to y does not touch s, so the axes are chosen again before the function is
    // built.
    ASSERT_EQ(ChooseGraph3DAxes(model, s), 1);
    EXPECT_EQ(ModelSurfaceFunction(model, s, nullptr, 1)(3.0, 5.0, ok), 35.0f);
}

// Sampled by lines through the row evaluator, the surface holds the values and drawable marks of
// the point function, in both argument orders, with failures and NaN among them.
TEST(Graph3DAxesTest, RowsSampleTheSurfaceOfThePoints)
{
    CModel model;
    // With x[2] closer to zero than about 1.22, d is 0 and the division fails. With x[1] from 1 to
    // 3 the else branch adds NaN. Elsewhere n = 0 and d = 1, so f = 1 + 10 x[1] + x[2].
    CModelObject* o = AddFunction(
        model,
        "f(x[2], a[0]) {\n"
        " e = x[1] - 2; if e * e > 1 then n = 0; else c = 1e38 * 10; n = c - c; endif;\n"
        " if x[2]^2 < 1.5 then d = 0; else d = 1; endif;\n"
        " f = 1 / d + 10*x[1] + x[2] + n; }",
        "f");
    ASSERT_NE(o, nullptr);
    o->gridLines[0] = o->gridLines[1] = 9;
    for (int swapped : {1, 0}) {
        SCOPED_TRACE(swapped ? "swapped" : "plain");
        o->coordAssign.AssignAxis(swapped ? AssignZAxis : AssignYAxis, 1);
        CGraph3DSetup s;
        ASSERT_EQ(ChooseGraph3DAxes(model, s), 1);
        ASSERT_EQ(s.swapArguments, swapped);
        // SetUpGraph3D is not called here, so the value range is given by hand. It does not cover
        // the whole formula: x[1] = x[2] = 10 gives 1 + 100 + 10 = 111.
        s.axes[2].min = -100;
        s.axes[2].max = 100;
        const SurfaceFunctions f = ModelSurfaceFunctions(model, s, nullptr, 1);
        // Checked first so that the second sampling really has a row function to work with.
        ASSERT_TRUE(f.row);
        CGraphSurface points, rows;
        ASSERT_EQ(SampleGraphSurface(s, f.point, points), 1);
        ASSERT_EQ(SampleGraphSurface(s, f.point, rows, f.row), 1);
        ASSERT_EQ(rows.values.size(), points.values.size());
        EXPECT_EQ(rows.drawable, points.drawable);
        for (size_t k = 0; k < points.values.size(); ++k) {
            // Compared as bytes because NaN is unequal to itself, so a comparison of floats would
            // fail on equal NaN samples.
            ASSERT_EQ(std::memcmp(&rows.values[k], &points.values[k], sizeof(float)), 0) << k;
        }
        // Points near x[2] = 0 fail (1 / 0) and near x[1] = 2 give NaN: neither is drawn.
        const long long drawable = std::count(points.drawable.begin(), points.drawable.end(), 1);
        // Some points must be drawable and some not; otherwise the equal marks above would say
        // little about the mixed case.
        EXPECT_GT(drawable, 0);
        EXPECT_LT(drawable, static_cast<long long>(points.drawable.size()));
    }
}

TEST(Graph3DAxesTest, EvaluationsUseTheTimesOfTheFrame)
{
    // f = x[1] + 100 T1 with x[2] "T1 time": Y and Z are unused, so the graph lies over z
    // (axis 1) and x (axis 2), and the value goes along y.
    CModel model;
    CModelObject* o = AddFunction(model, "f(x[2], a[0]) { f = x[1] + 100*x[2]; }", "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(1, AssignT1);
    model.defaultT1 = 7.0f;
    test::FakeTimeCurve curve;
    // The first number of a point is T1 and frames count from 1, so frame 1 has T1 = 1 and frame 2
    // has T1 = 2.
    curve.points = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    CGraph3DSetup s;
    ASSERT_EQ(SetUpGraph3D(model, &curve, 1, s, nullptr), 1);
    // The range is estimated at frame 1: x = -10 .. 9.2 plus 100.
    EXPECT_EQ(s.axes[2].min, 90.0);
    EXPECT_NEAR(s.axes[2].max, 109.2, 1e-5);
    int ok = 0;
    ASSERT_EQ(s.axes[1].modelAxis, AssignXAxis);
    // a1 lies along the unused z and has no effect, and a2 = 1 is x[1]. Frame 2 gives 1 + 100 * 2
    // = 201 although s was set up at frame 1. Without a curve T1 comes from defaultT1: 1 + 100 * 7
    // = 701.
    EXPECT_EQ(ModelSurfaceFunction(model, s, &curve, 2)(0.0, 1.0, ok), 201.0f);
    EXPECT_EQ(ModelSurfaceFunction(model, s, nullptr, 2)(0.0, 1.0, ok), 701.0f);
}

TEST(Graph3DRangeTest, EstimatedFromTheSamplesOrTakenFromTheSpace)
{
    CModel model;
    CModelObject* o = AddFunction(model, "f(x[2], a[0]) { f = x[1]*x[1] + x[2]; }", "f");
    ASSERT_NE(o, nullptr);
    o->gridLines[0] = 4;
    o->gridLines[1] = 5;
    model.defaultSpace = {-2, -10, -7, 2, 10, 9};
    CGraph3DSetup s;
    const char* message = nullptr;
    ASSERT_EQ(SetUpGraph3D(model, nullptr, 1, s, &message), 1);
    // Samples x = -2, -1, 0, 1 and y = -10, -6, -2, 2, 6: the far ends are not sampled.
    EXPECT_EQ(s.axes[2].min, -10.0);
    // The largest sample is at x = -2, y = 6: 4 + 6 = 10. The smallest is at x = 0, y = -10. The
    // steps are a fifth and a tenth of the range of 20, so 4 and 2.
    EXPECT_EQ(s.axes[2].max, 10.0);
    EXPECT_NEAR(s.axes[2].longStep, 4.0, 1e-12);
    EXPECT_NEAR(s.axes[2].shortStep, 2.0, 1e-12);

    // With the estimate off, the z limits of the space are used as they stand: 9 - (-7) = 16, and
    // a fifth of that is 3.2.
    model.autoEstimate2D = 0;
    ASSERT_EQ(SetUpGraph3D(model, nullptr, 1, s, &message), 1);
    EXPECT_EQ(s.axes[2].min, -7.0);
    EXPECT_EQ(s.axes[2].max, 9.0);
    EXPECT_NEAR(s.axes[2].longStep, 3.2, 1e-12);
}

TEST(Graph3DRangeTest, AxesWithoutExtentAreRefusedWithTheMessage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        CSpaceBox space;
        // With 0 the value axis comes from the space, so a constant is accepted if the box has
        // extent in z. With 1 the samples of a constant 3 give min = max = 3, and the set-up is
        // refused.
        int autoEstimate;
        const char* program;
        int expected;
    };
    const char* kPlane = "f(x[2], a[0]) { f = x[1] + x[2]; }";
    const Case cases[] = {
        {"plane", {}, 1, kPlane, 1},
        {"constant estimated", {}, 1, "f(x[2], a[0]) { f = 3; }", 0},
        {"constant from a good space", {}, 0, "f(x[2], a[0]) { f = 3; }", 1},
        {"x min equals max", {4, -10, -10, 4, 10, 10}, 1, kPlane, 0},
        {"y min above max", {-10, 5, -10, 10, -5, 10}, 1, kPlane, 0},
        {"y min above max, not estimated", {-10, 5, -10, 10, -5, 10}, 0, kPlane, 0},
        {"function axis empty in the space", {-10, -10, 1, 10, 10, 1}, 0, kPlane, 0},
        {"function axis inverted in the space", {-10, -10, 1, 10, 10, -1}, 0, kPlane, 0},
        {"NaN in the box", {static_cast<float>(nan), -10, -10, 10, 10, 10}, 1, kPlane, 0},
        {"infinite box", {-INFINITY, -10, -10, 10, 10, 10}, 1, kPlane, 0},
        // Evaluation fails at every sample: nothing to estimate from.
        {"fails everywhere", {}, 1, "f(x[2], a[0]) { array b[2]; f = b[1]; }", 0},
        // Infinity is clamped to FLT_MAX by the evaluator and not drawable.
        {"infinite everywhere", {}, 1, "f(x[2], a[0]) { f = exp(1000); }", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        model.defaultSpace = c.space;
        model.autoEstimate2D = c.autoEstimate;
        ASSERT_NE(AddFunction(model, c.program, "f"), nullptr);
        CGraph3DSetup s;
        const char* message = nullptr;
        EXPECT_EQ(SetUpGraph3D(model, nullptr, 1, s, &message), c.expected);
        if (c.expected == 0) {
            EXPECT_STREQ(message, kZeroRangeMessage);
        } else {
            EXPECT_EQ(HasDrawableRanges(s), 1);
        }
    }
}

TEST(Graph3DRangeTest, SamplesSkipUndrawableValuesAndGridCountsAreBounded)
{
    // Filled in by hand, without a model: 25 samples over -10..10 lie 0.8 apart and run from -10
    // to 9.2, and the first one not below zero is 0.4.
    CGraph3DSetup s;
    s.axes[0] = {AssignXAxis, "x", -10, 10, 25, 2, 1, "%3.1f"};
    s.axes[1] = {AssignYAxis, "y", -10, 10, 25, 2, 1, "%3.1f"};
    long long calls = 0;
    // Fails left of x = 0 and is NaN or infinite on two rows: only the other samples with
    // x = 0.4 .. 9.2 count, and the infinite row would otherwise give the maximum.
    const SurfaceFunction f = [&calls](double a1, double a2, int& ok) {
        ++calls;
        ok = a1 >= 0.0;
        if (a2 == -10.0) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        // This row is reached by adding a step of 0.8 to -10, so it is matched with a tolerance,
        // while -10 is the start itself. The value 5 lies inside 0.4..9.2 and moves neither end.
        if (std::fabs(a2 + 9.2) < 1e-9) {
            return a1 > 9.0 ? std::numeric_limits<float>::infinity() : 5.0f;
        }
        // A failed sample still returns a number, shifted down by 100: a1 = -10 gives -110. An
        // estimate that ignored ok would therefore get a minimum far below 0.4.
        return static_cast<float>(a1 - 100.0 * (a1 < 0.0));
    };
    double min = 0.0;
    double max = 0.0;
    ASSERT_EQ(EstimateFunctionRange(s, f, min, max), 1);
    EXPECT_EQ(calls, 25 * 25);
    EXPECT_NEAR(min, 0.4, 1e-6);
    EXPECT_NEAR(max, 9.2, 1e-6);

    struct Count
    {
        int grid;
        long long samples;
    };
    // Counts below 1 act as 1 and counts above kMaxGraphGridCount act as that limit; the number of
    // calls is the square of the bounded count.
    for (const Count c : {Count{2, 4}, Count{1, 1}, Count{0, 1}, Count{-5, 1},
                          Count{5000, 1LL * kMaxGraphGridCount * kMaxGraphGridCount}}) {
        SCOPED_TRACE(c.grid);
        s.axes[0].gridCount = s.axes[1].gridCount = c.grid;
        calls = 0;
        // Only the calls matter here, so the result is ignored: a single sample falls on a1 = -10,
        // where f fails.
        EstimateFunctionRange(s, f, min, max);
        EXPECT_EQ(calls, c.samples);
    }
    EXPECT_EQ(EffectiveGridCount(25), 25);
    EXPECT_EQ(EffectiveGridCount(1 << 30), kMaxGraphGridCount);
}

}  // namespace
}  // namespace quarvel
