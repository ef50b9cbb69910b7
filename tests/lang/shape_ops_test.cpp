/*
 * Tests the point deformations, the blends and their parameter checks at two levels. The first
 * tests build a call by hand and run the evaluate or check function on it directly. A deformation
 * overwrites its point, so its cells are read after the call, while a blend is judged by its
 * return value. The last tests compile short sources and run them through the evaluator, where a
 * failed check ends the run. Eps is shared state, so the test that changes it puts it back.
 */
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lang/builtins.h"
#include "lang/compiler.h"
#include "lang/evaluator.h"
#include "tests/lang/builtin_fixture.h"
#include "tests/lang/source_fixture.h"

namespace quarvel {
namespace {

using testing::BuiltinCall;

constexpr float kPi = 3.14159265f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A deformation called as fn(p, arrayArgs..., reals...), with p read back afterwards.
struct DeformCase
{
    const char* name;
    BuiltinEvalFn fn;
    std::vector<float> p;
    std::vector<float> centre;  // second array argument (qvstretch3d only), empty otherwise
    // The order depends on the function: three offsets or scales, one angle, or a0, a1 and the two
    // end values for a twist or taper.
    std::vector<float> reals;
    std::vector<float> expected;  // all cells of p after the call
};

// The point goes in first, so its cells are read back as argument 0, then the centre, then the
// reals. An empty centre adds no argument at all, rather than an empty array.
BuiltinCall MakeDeformCall(const DeformCase& c)
{
    BuiltinCall call;
    call.Array(c.p);
    if (!c.centre.empty()) {
        call.Array(c.centre);
    }
    for (float r : c.reals) {
        call.Real(r);
    }
    return call;
}

TEST(Deformations, RewriteTheFirstThreeCellsInPlace)
{
    const float h = kPi / 2;
    // The point goes through the inverse of the named operation: a shift subtracts, a scale
    // divides, and a quarter turn about z takes (1, 0, 0) to (0, -1, 0). A stretch works on the
    // offset from the centre, so the last cell is (3 - 1) / 0.5 + 1 = 5. A taper divides the other
    // two coordinates by s: halfway between ends 2 and 4, s is 3 and a 3 becomes 1.
    const DeformCase cases[] = {
        {"shift", EvalShift3d, {1, 2, 3}, {}, {1, 2, 3}, {0, 0, 0}},
        {"shift leaves a fourth cell", EvalShift3d, {1, 2, 3, 9}, {}, {-1, 0, 1}, {2, 2, 2, 9}},
        {"scale", EvalScale3d, {2, 4, 6}, {}, {2, 4, -3}, {1, 1, -2}},
        {"stretch about a centre", EvalStretch3d, {3, 3, 3}, {1, 1, 1}, {2, 1, 0.5f}, {2, 3, 5}},
        {"rotate z", EvalRotate3dZ, {1, 0, 0}, {}, {h}, {0, -1, 0}},
        {"rotate z keeps z", EvalRotate3dZ, {0, 1, 7}, {}, {h}, {1, 0, 7}},
        {"rotate x", EvalRotate3dX, {5, 1, 0}, {}, {h}, {5, 0, -1}},
        {"rotate y", EvalRotate3dY, {1, 5, 0}, {}, {h}, {0, 5, 1}},
        // Halfway between a0 and a1 the twist angle is the mean of theta0 and theta1.
        {"twist z", EvalTwistZ, {1, 0, 2}, {}, {0, 4, 0, kPi}, {0, -1, 2}},
        {"twist x", EvalTwistX, {2, 1, 0}, {}, {0, 4, 0, kPi}, {2, 0, -1}},
        {"twist y", EvalTwistY, {1, 2, 0}, {}, {0, 4, 0, kPi}, {0, 2, 1}},
        // The twist angle keeps its slope beyond [a0, a1]: at t = 2 it is 2·theta1.
        {"twist beyond a1", EvalTwistZ, {1, 0, 2}, {}, {0, 1, 0, h / 2}, {0, -1, 2}},
        // An empty range turns everything by theta0, finite everywhere.
        {"twist with a0 = a1", EvalTwistZ, {1, 0, 5}, {}, {2, 2, h, 0}, {0, -1, 5}},
        {"taper x below a0", EvalTaperX, {-1, 2, 4}, {}, {0, 1, 2, 4}, {-1, 1, 2}},
        {"taper x above a1", EvalTaperX, {2, 2, 4}, {}, {0, 1, 2, 4}, {2, 0.5f, 1}},
        {"taper x between", EvalTaperX, {0.5f, 3, 3}, {}, {0, 1, 2, 4}, {0.5f, 1, 1}},
        {"taper y", EvalTaperY, {3, 0.5f, 3}, {}, {0, 1, 2, 4}, {1, 0.5f, 1}},
        {"taper z", EvalTaperZ, {3, 3, 0.5f}, {}, {0, 1, 2, 4}, {1, 1, 0.5f}},
        {"taper with a0 = a1, at a0", EvalTaperX, {1, 2, 4}, {}, {1, 1, 2, 4}, {1, 1, 2}},
        {"taper with a0 = a1, past it",
         EvalTaperX,
         {1.5f, 2, 4},
         {},
         {1, 1, 2, 4},
         {1.5f, 0.5f, 1}},
        // A range narrower than Eps still interpolates between its ends: t = 0.5 gives s = 3.
        {"taper over a range below Eps",
         EvalTaperX,
         {2.5e-7f, 3, 6},
         {},
         {0, 5e-7f, 2, 4},
         {2.5e-7f, 1, 2}},
        // A scale below Eps counts as 1.
        {"taper with a tiny scale", EvalTaperX, {0, 2, 4}, {}, {0, 1, 1e-8f, 1e-8f}, {0, 2, 4}},
    };
    for (const DeformCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call = MakeDeformCall(c);
        EXPECT_EQ(call.Eval(c.fn), 1.0f);
        // The return value is only a success flag, so the result is checked cell by cell,
        // including the fourth cell that must keep its 9.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(call.Cell(0, static_cast<int>(i)), c.expected[i], 1e-6f) << "cell " << i;
        }
    }
}

// The stretch centre needs three cells just as the point does, so a full point with a two-cell
// centre is refused too. The expected lists are empty because p is compared with its own input.
TEST(Deformations, RefuseArraysShorterThanAPointAndWriteNothing)
{
    const DeformCase cases[] = {
        {"shift", EvalShift3d, {1, 2}, {}, {1, 1, 1}, {}},
        {"scale", EvalScale3d, {1, 2}, {}, {1, 1, 1}, {}},
        {"stretch, short point", EvalStretch3d, {1, 2}, {0, 0, 0}, {1, 1, 1}, {}},
        {"stretch, short centre", EvalStretch3d, {1, 2, 3}, {0, 0}, {2, 2, 2}, {}},
        {"rotate z", EvalRotate3dZ, {1, 2}, {}, {1}, {}},
        {"rotate y", EvalRotate3dY, {1}, {}, {1}, {}},
        {"rotate x", EvalRotate3dX, {1, 2}, {}, {1}, {}},
        {"twist z", EvalTwistZ, {1, 2}, {}, {0, 1, 0, 1}, {}},
        {"twist y", EvalTwistY, {1, 2}, {}, {0, 1, 0, 1}, {}},
        {"twist x", EvalTwistX, {1, 2}, {}, {0, 1, 0, 1}, {}},
        {"taper z", EvalTaperZ, {1, 2}, {}, {0, 1, 2, 2}, {}},
        {"taper y", EvalTaperY, {1, 2}, {}, {0, 1, 2, 2}, {}},
        {"taper x", EvalTaperX, {1, 2}, {}, {0, 1, 2, 2}, {}},
    };
    for (const DeformCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call = MakeDeformCall(c);
        EXPECT_EQ(call.Eval(c.fn), kInvalidArgument);
        for (size_t i = 0; i < c.p.size(); ++i) {
            // Exact equality, since a refused call must not have written even the cells that do
            // exist.
            EXPECT_EQ(call.Cell(0, static_cast<int>(i)), c.p[i]);
        }
    }
    // An array of size 0 does not resolve at all.
    BuiltinCall empty;
    empty.Array({}).Real(1).Real(1).Real(1);
    EXPECT_EQ(empty.Eval(EvalShift3d), kInvalidArgument);
}

// The expected values follow f1 + f2 ± sqrt(f1² + f2²) + a0 / (1 + (f1/a1)² + (f2/a2)²), with plus
// for the union and minus for the intersection. For f1 = 3, f2 = 4, a0 = 2, a1 = 1, a2 = 2 the
// intersection gives 3 + 4 - 5 = 2, and the bump adds 2 / (1 + 9 + 4) = 1/7.
TEST(Blends, ValuesOfTheSmoothUnionAndIntersection)
{
    struct Case
    {
        const char* name;
        BuiltinEvalFn fn;
        float f1, f2, a0, a1, a2;
        double expected;
    };
    const Case cases[] = {
        {"int at the common edge", EvalBlendInt, 0, 0, 1, 1, 1, 1.0},
        {"uni without bump", EvalBlendUni, 1, 1, 0, 1, 1, 2.0 + std::sqrt(2.0)},
        {"int with bump", EvalBlendInt, 3, 4, 2, 1, 2, 2.0 + 1.0 / 7.0},
        {"uni with bump", EvalBlendUni, -3, 4, 7, 1, 1, 6.0 + 7.0 / 26.0},
        // Far from both surfaces the bump fades and the plain R-functions remain.
        {"int far inside", EvalBlendInt, 1e4f, 1e4f, 1, 1, 1, 2e4 - std::sqrt(2e8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call;
        call.Real(c.f1).Real(c.f2).Real(c.a0).Real(c.a1).Real(c.a2);
        // The allowed error grows with the result: the far row expects about 5858 and allows about
        // 0.06, because subtracting large floats loses small digits.
        EXPECT_NEAR(call.Eval(c.fn), c.expected, 1e-5 * (1 + std::fabs(c.expected)));
    }
}

TEST(ShapeChecks, RefuseZeroScalesNonPositiveTaperEndsAndZeroBlendWidths)
{
    struct Case
    {
        const char* name;
        BuiltinCheckFn fn;
        std::vector<float> centre;  // qvstretch3d's second array, else empty
        std::vector<float> reals;
        int expected;
    };
    // Scales and blend widths are compared with Eps by size, so -1 passes while -5e-7 is refused.
    // Taper ends must also be positive, so -2 fails. The NaN row matters because s <= 0 is false
    // for NaN, and a check written that way would let it through.
    const Case cases[] = {
        {"scale ok", CheckScale3d, {}, {1, -1, 2}, 1},
        {"scale with a 0", CheckScale3d, {}, {2, 0, 1}, 0},
        {"scale below Eps", CheckScale3d, {}, {1, 1, -5e-7f}, 0},
        {"stretch ok", CheckStretch3d, {0, 0, 0}, {1, 2, 3}, 1},
        {"stretch with a 0", CheckStretch3d, {0, 0, 0}, {0, 2, 3}, 0},
        {"taper ok", CheckTaperX, {}, {0, 1, 1, 2}, 1},
        {"taper s0 = 0", CheckTaperX, {}, {0, 1, 0, 2}, 0},
        {"taper s1 < 0", CheckTaperY, {}, {0, 1, 1, -2}, 0},
        {"taper NaN", CheckTaperZ, {}, {0, 1, kNaN, 1}, 0},
        {"blendint ok", CheckBlendInt, {}, {1, 2, 0, 1, -1}, 1},
        {"blendint a1 = 0", CheckBlendInt, {}, {1, 2, 0, 0, 1}, 0},
        {"blenduni a2 below Eps", CheckBlendUni, {}, {1, 2, 0, 1, 1e-7f}, 0},
        // Blend checks look at a1 and a2 only: f1, f2 and a0 may be anything.
        {"blenduni f and a0 zero", CheckBlendUni, {}, {0, 0, 0, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call;
        const bool blend = c.fn == CheckBlendInt || c.fn == CheckBlendUni;
        if (!blend) {
            call.Array({1, 2, 3});
        }
        if (!c.centre.empty()) {
            call.Array(c.centre);
        }
        for (float r : c.reals) {
            call.Real(r);
        }
        // A fresh error for each row, since accepted rows require the message to be still null.
        RunError error;
        EXPECT_EQ(call.Check(c.fn, error), c.expected);
        if (c.expected == 0) {
            ASSERT_NE(error.message, nullptr);
            EXPECT_STREQ(error.message, "Invalid parameters for blend");
        } else {
            EXPECT_EQ(error.message, nullptr);
        }
    }
}

TEST(ShapeChecks, FollowTheCurrentEps)
{
    const float old = GetEps();
    ASSERT_EQ(SetEps(0.1f), 1);
    BuiltinCall call;
    // The middle scale of 0.05 is not zero but lies under the new Eps of 0.1, so the check must
    // use the current value.
    call.Array({1, 2, 3}).Real(1).Real(0.05f).Real(1);
    RunError error;
    EXPECT_EQ(call.Check(CheckScale3d, error), 0);
    // A taper scale of 0.05 is now below Eps and counts as 1.
    BuiltinCall taper;
    taper.Array({0, 2, 4}).Real(0).Real(1).Real(0.05f).Real(0.05f);
    EXPECT_EQ(taper.Eval(EvalTaperX), 1.0f);
    // Dividing by 0.05 would have given 40 here.
    EXPECT_EQ(taper.Cell(0, 1), 2.0f);
    SetEps(old);
}

using Outcome = testing::RunResult;
using Source = testing::TestProgram;

Outcome CompileAndEvaluate(const std::string& text, const std::vector<float>& x)
{
    return Source(text).At(x);
}

TEST(ShapeOpsInSources, DeformAndBlendThroughTheEvaluator)
{
    struct Case
    {
        const char* name;
        const char* source;
        std::vector<float> x;
        float expected;
    };
    // The shift moves the origin to (-1, 0, 0), where the sphere gives 4 - 1 = 3. Arrays in
    // sources count from 1, so after the quarter turn x[2] is -1 and the sum is -10 + 1 = -9. The
    // twist turns (2, 0, 2) by half of pi to (0, -2, 2), then the taper at z = 2 divides by 2,
    // which leaves p[2] at -1.
    const Case cases[] = {
        {"shift x, then a sphere at the origin",
         "s(x[3], a[0]) { array c[3]; c = [0, 0, 0]; t = qvshift3d(x, 1, 0, 0);\n"
         "  s = qvsphere(x, c, 2); }",
         {0, 0, 0},
         3},
        // A deformation of x itself holds for every later use of x in the same run.
        {"rotated x read back",
         "s(x[3], a[0]) { t = qvrotate3dz(x, 1.5707964); s = x[2] * 10 + t; }",
         {1, 0, 0},
         -9},
        {"stretch of a copy about itself leaves it",
         "s(x[3], a[0]) { array p[3]; p[1] = x[1]; p[2] = x[2]; p[3] = x[3];\n"
         "  t = qvstretch3d(p, p, 2, 3, 4); s = p[1] + p[2] + p[3]; }",
         {1, 2, 3},
         6},
        {"twist then taper of a local copy",
         "s(x[3], a[0]) { array p[3]; p[1] = x[1]; p[2] = x[2]; p[3] = x[3];\n"
         "  t = qvtwistz(p, 0, 4, 0, 3.1415927); t = qvtaperz(p, 0, 4, 1, 3);\n"
         "  s = p[2]; }",
         {2, 0, 2},
         -1},
        {"blend at the common edge",
         "s(x[3], a[0]) { s = qvblendint(x[1], x[2], 1, 1, 1); }",
         {0, 0, 0},
         1},
        {"too short an array is refused, not read past",
         "s(x[3], a[0]) { array p[2]; p = [1, 2]; s = qvshift3d(p, 1, 1, 1); }",
         {0, 0, 0},
         kInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = CompileAndEvaluate(c.source, c.x);
        // The short array also expects ok to be 1: its refusal is an ordinary value that the
        // program goes on with.
        ASSERT_EQ(run.ok, 1) << (run.error.message ? run.error.message : "");
        EXPECT_NEAR(run.value, c.expected, 1e-5f * (1 + std::fabs(c.expected)));
    }
}

// A failed check, unlike a short array, gives ok 0 and an error that points at the call.
TEST(ShapeOpsInSources, FailedChecksEndTheEvaluationAtTheCall)
{
    const Outcome run = CompileAndEvaluate(
        "s(x[3], a[0])\n{\n  t = 1;\n  t = qvscale3d(x, 2, 0, 1);\n  s = t;\n}", {1, 1, 1});
    EXPECT_EQ(run.ok, 0);
    ASSERT_NE(run.error.message, nullptr);
    EXPECT_STREQ(run.error.message, "Invalid parameters for blend");
    // Lines and columns count from 1: the call is on the fourth line, and its name follows two
    // spaces and "t = ", so it starts at column 7.
    EXPECT_EQ(run.error.line, 4);
    EXPECT_EQ(run.error.column, 7);
}

}  // namespace
}  // namespace quarvel
