// The interval evaluator against the per-point evaluator: over random boxes, every point of a box
// whose bounds are known evaluates without failure to a value inside them; and what has no safe
// enclosure is reported unknown.
#include "lang/interval.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lang/evaluator.h"
#include "tests/lang/compile_helpers.h"

namespace quarvel {
namespace {

// The point evaluator reads the process-wide zero threshold and set-operator parameter: each test
// starts from the defaults and leaves them so.
class IntervalEval : public ::testing::Test
{
protected:
    void SetUp() override { Defaults(); }
    // The set-operator test ends with Alpha at -0.5, and both parameters are process-wide, so
    // without this reset a later test in the same process would start with that value.
    void TearDown() override { Defaults(); }
    static void Defaults()
    {
        // These two values equal the default eps and alpha arguments of CheckBoxes. The point
        // evaluator reads the globals while the interval evaluator gets the arguments, so a change
        // here has to be made there as well, or the two would be compared under different
        // settings.
        SetEps(1e-6f);
        SetAlpha(0.0f);
    }
};

// What one CheckBoxes run covered. Unknown boxes are skipped rather than failed, so callers put a
// lower limit on `boxes`; without one, an evaluator that answered "unknown" everywhere would pass.
struct Checked
{
    int boxes = 0;  // boxes whose bounds were known
    // Points that evaluated successfully, 40 for each box checked to its end.
    int points = 0;
};

// Evaluates object over `boxes` random boxes in [-span, span]^3 of random sizes (up to the whole
// range, down to a single point on one axis), checking its corners and random points inside.
Checked CheckBoxes(const CompiledObject& object, const std::vector<float>& params, double span,
                   int boxes, unsigned seed, float eps = 1e-6f, float alpha = 0.0f)
{
    // One generator feeds both the boxes and the sample points. A box takes 6 draws and a known
    // box 96 more for its 32 random points, so a change in which boxes are known also shifts the
    // boxes that follow, even with the same seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // One workspace serves the whole run, so the bounds must also hold when it has been used for
    // earlier boxes.
    IntervalWorkspace ws;
    Checked checked;
    // The frame starts with x in slots 0 to 2, then the parameters from slot 3; the extra
    // calleeFrameNeed slots are needed when the object calls another one. It is not cleared
    // between points: only the input slots are rewritten.
    std::vector<float> frame(static_cast<std::size_t>(object.frameSize + object.calleeFrameNeed));
    std::vector<int> flags(frame.size());
    for (int b = 0; b < boxes; ++b) {
        // The code below relies on xDim being 3 and on params holding no more than aDim values; a
        // longer params would write past the end of this vector.
        std::vector<Interval> inputs(static_cast<std::size_t>(object.xDim + object.aDim));
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            // Cubing the draw favours small boxes while still allowing the full range: with span
            // 10, a draw of 0.5 gives a side of 2.5 and a draw near 1 a side near 20. Every
            // seventh box, starting with box 0, gets size 0 on its second axis.
            const double size = span * std::pow(unit(rng), 3.0) * (b % 7 == 0 && i == 1 ? 0 : 2);
            // The start is drawn from what the size leaves free, so the box stays within the span:
            // with span 10 and size 4 it lies between -10 and 6, and the end at most at 10.
            const double start = -span + unit(rng) * (2 * span - size);
            lo[i] = static_cast<float>(start);
            // std::clamp below requires lo <= hi; a size of 0 gives hi equal to lo.
            hi[i] = std::max(lo[i], static_cast<float>(start + size));
            inputs[static_cast<std::size_t>(i)] = Interval{lo[i], hi[i]};
        }
        // Parameters enter as intervals of zero width, so they are constant over the box just as
        // they are for the points.
        for (std::size_t k = 0; k < params.size(); ++k) {
            inputs[3 + k] = Interval{params[k], params[k]};
        }
        Interval out;
        // Unknown is a permitted answer and makes no claim about the points, so there is nothing
        // to compare.
        if (!EvaluateObjectInterval(object, inputs.data(), eps, alpha, ws, out)) {
            continue;
        }
        ++checked.boxes;
        for (int s = 0; s < 40; ++s) {
            float p[3];
            for (int i = 0; i < 3; ++i) {
                if (s < 8) {
                    // The low three bits of s pick the corner: s = 5 is binary 101 and gives (hi,
                    // lo, hi). Samples 0 to 7 thus hit all eight corners exactly, where random
                    // points would hardly ever land.
                    p[i] = (s >> i) & 1 ? hi[i] : lo[i];
                } else {
                    // The product is computed in double, but rounding to float, or the rounded
                    // width hi - lo, may put the result just outside the box. The bounds promise
                    // nothing there, so the point is clamped back.
                    p[i] = std::clamp(static_cast<float>(lo[i] + unit(rng) * (hi[i] - lo[i])),
                                      lo[i], hi[i]);
                }
            }
            // The evaluation works in this frame, and some scripts hand x itself to a deformation,
            // so x and the parameters are written afresh for each point. The copy in p stays as it
            // was for the failure message.
            std::copy(p, p + 3, frame.begin());
            std::copy(params.begin(), params.end(), frame.begin() + 3);
            float value = 0.0f;
            RunError error;
            const int ok = EvaluateObject(object, frame.data(), flags.data(), value, error);
            EXPECT_EQ(ok, 1) << "box " << b << ": a point fails ("
                             << (error.message ? error.message : "")
                             << ") where the bounds are known";
            // One failing point ends the run, which keeps a broken case from reporting the same
            // fault for thousands of points. The counts returned are then partial.
            if (ok == 0) {
                return checked;
            }
            // Both comparisons are false for NaN, so a point that returns NaN without reporting
            // failure is caught here too.
            EXPECT_TRUE(value >= out.lo && value <= out.hi)
                << "box " << b << " [" << lo[0] << "," << hi[0] << "]x[" << lo[1] << "," << hi[1]
                << "]x[" << lo[2] << "," << hi[2] << "]: " << value << " outside [" << out.lo
                << ", " << out.hi << "] at (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
            ++checked.points;
        }
    }
    return checked;
}

TEST_F(IntervalEval, EveryPointOfABoxLiesInItsBounds)
{
    struct Case
    {
        const char* name;
        const char* body;  // the body of f(x[3], a[2]) with a = [1.5, -0.25]
        bool oftenKnown;   // most boxes have known bounds
    };
    // The bodies are written for the span of 10 used below. asin(x[1] / 11) stays within its
    // domain, x[2] + 20 stays positive, and tan(x[1] / 8) reaches at most 1.25, short of the pole
    // near 1.571. A larger span would make such cases unknown on more boxes.
    const Case cases[] = {
        {"polynomial", "f = 4 - x[1]^2 - 2*x[2]*x[3] + x[3]^3 - x[1]^4 / 3;", true},
        {"torus", "f = 4 - (sqrt(x[1]^2 + x[2]^2) - 5)^2 - x[3]^2;", true},
        {"set operators", "f = ((9 - x[1]^2 - x[2]^2) | (x[3] - 1)) & (2 - x[3]) \\ (1 - x[2]^2);",
         true},
        {"parameters and constants folded", "f = a[1]^3 * x[1] - a[2] / a[1] + 2^a[1] - x[2]*x[3];",
         true},
        {"elementary functions",
         "f = sin(x[1]) * cos(x[2]) + exp(x[3] / 4) + atan(x[1]) + abs(x[2]) - tanh(x[3]) + "
         "sinh(x[1] / 5) + cosh(x[2] / 5) + sign(x[3]) + max(x[1], x[2]) - min(x[2], x[3]);",
         true},
        {"roots, logs and arcs where defined",
         "f = sqrt(x[1]^2 + 1) + log(x[2]^2 + 0.5) + logd(abs(x[3]) + 1) + asin(x[1] / 11) + "
         "acos(x[2] / 11);",
         true},
        {"division away from zero", "f = 1 / (x[1]^2 + 0.5) - x[2] / (3 + x[3]^2);", true},
        {"powers", "f = (x[1]^2 + 1)^1.5 - (x[2]^2 + 2)^(-0.5) + x[3]^(-2) * 0 + x[1]^a[1]*0;",
         false},
        {"comparisons and logic",
         "r = 0; if x[1] < x[2] and x[2] >= 0 then r = 1; endif; if x[3] = 0 or not x[1] /= x[3] "
         "then r = r + 2; endif; if (x[1] > 0 or x[2] <= 0) and x[3] > 1 then r = r - 4; endif; "
         "f = r - x[1];",
         true},
        {"conditions",
         "if x[1] > 0 then r = 4 - x[1]^2; else r = x[2] - 1; endif; if r > 2 then r = r * 2; "
         "endif; f = r;",
         true},
        {"loop with a fixed count",
         "s = 0; i = 1; while i <= 3 loop s = s + x[i]^2; i = i + 1; "
         "endloop; f = 9 - s;",
         true},
        {"array elements with computed indexes",
         "array v[3]; v = [1, 2, 3]; k = 2 + sign(x[1]); v[k] = x[2]; f = v[k] - v[2] + v[k - 1];",
         true},
        {"tan between poles", "f = tan(x[1] / 8) - x[2];", true},
        {"mod", "f = mod(x[1] * 3, 4) + mod(7, 3) - x[2];", true},
        {"atan2", "f = atan2(x[1], x[2] + 20) - x[3];", true},
        {"quadrics",
         "array c[3]; c = [1, -2, 0.5]; f = qvsphere(x, c, 4) + qvcylinderx(x, c, 2) - "
         "qvcylindery(x, c, a[1]) + qvcylinderz(x, c, 3) + qvtorusz(x, c, 5, 1) - "
         "qvtorusx(x, c, 3, a[1]) + qvtorusy(x, c, 4, 2) + qvellipsoid(x, c, 3, a[2], 2);",
         true},
        {"tori alone", "array c[3]; c = [1, -2, 0.5]; f = qvtorusz(x, c, 5, 1);", true},
        {"blocks",
         "array v[3]; v = [-2, -3, -1]; f = qvblock(x, v, 4, 6, 2) | qvblock(x, v, 9, 1, 5);",
         true},
        {"cones and elliptic quadrics",
         "array c[3]; c = [1, -2, 0.5]; f = qvconex(x, c, 0.5) - qvconey(x, c, a[2]) + "
         "qvconez(x, c, 2) + qvellcylx(x, c, 2, 3) - qvellcyly(x, c, a[1], 0.5) + "
         "qvellcylz(x, c, 4, a[2]) + qvellconex(x, c, 0.6, 0.45) - qvellconey(x, c, 2, 1) + "
         "qvellconez(x, c, a[1], 3);",
         true},
        {"blends",
         "array c[3]; c = [0, 1, 0]; f1 = qvcylinderx(x, c, 2); f2 = x[3] * x[1] - 1; "
         "f = qvblenduni(f1, f2, 3, 6, 6) - qvblendint(f1, f2, -2, a[2], 0.5) + "
         "qvblenduni(x[1], x[2], x[3], a[1], 2);",
         true},
        {"blob sums",
         "array xc[3], yc[3], zc[3], r[3], s[3], w[3]; xc = [0, 4, -3]; yc = [1, -2, 5]; "
         "zc = [0, 3, -1]; r = [5, 0, 2.5]; s = [1, -0.5, 2]; w = [0.5, 0.000001, 0.2]; "
         "f = qvsoft(x, xc, yc, zc, r, 0.3) + qvblobby(x, xc, yc, zc, w, s, 0.4) + "
         "qvmetaball(x, xc, yc, zc, s, r, 0.5) - qvfmapblob(x, 0.01, xc, yc, zc, s, w);",
         true},
        {"superellipsoids",
         "array c[3]; c = [1, 0, -1]; f = qvsuperell(x, c, 4, 3, 2, 0.25, 0.5) + "
         "qvsuperell(x, c, 2, a[1], 3, 1, 3) - qvsuperell(x, c, 5, 5, 5, 2.5, 1);",
         true},
        {"deformations of a copy",
         "array p[3], v[3], c[3]; v = [-2, -1, -3]; c = [1, 0, 2]; p[1] = x[1]; p[2] = x[2]; "
         "p[3] = x[3]; t = qvshift3d(p, 1, -0.5, a[2]); t = qvrotate3dz(p, 0.5236); "
         "t = qvrotate3dx(p, a[1]); t = qvrotate3dy(p, -2); t = qvscale3d(p, 1.5, a[2], 2); "
         "t = qvstretch3d(p, c, 1, 0.5, 2); f = qvblock(p, v, 4, 2, 6) + t + qvsphere(x, c, 3);",
         true},
        {"twists and tapers",
         "array v[3]; v = [-1.5, -1.5, -6]; t = qvtaperz(x, -6, 6, 1, 0.4); "
         "t = qvtwistz(x, -6, 6, 0, 3.14159); t = qvtaperx(x, 2, -1, 2, 0.5); "
         "t = qvtwisty(x, 1, 1, 0.5, 2); t = qvtwistx(x, -3, 8, a[1], 1); "
         "t = qvtapery(x, -2, 2, 0.5, 0.000001); f = qvblock(x, v, 3, 3, 12);",
         true},
        {"Bézier and B-spline solids",
         "array r[4], h[6], box[6], g[12], k[18]; r = [-8, -6, 8, 6]; "
         "h = [-3, 1, 2, 4, -1, 0.5]; box = [-8, -8, -4, 8, 8, 4]; "
         "g = [-0.5, 1, 0, 2, -1, 0.5, 1, -2, 3, 0, 0.25, -1]; "
         "k = [1, -1, 2, 0, -2, 1, 3, 1, -1, 0.5, 1, -3, 2, 0, 1, -1, 1, 0]; "
         "f = qvbezierpatch(x, 2, 3, r, h) + qvbeziervolume(x, 2, 3, 2, box, g) + "
         "qvbsplinevolume(x, 2, 3, 3, 2, 2, 3, box, k) - qvbsplinevolume(x, 3, 3, 2, 1, 3, 2, "
         "box, k);",
         true},
        {"noise",
         "array c[3]; c = [0, 0, 0]; f = qvsphere(x, c, 6) / 12 + qvnoiseg(x, 0.8, 0.9, 1.7) - "
         "qvnoiseg(x, a[1], 3, a[2]);",
         true},
        {"a loop whose count depends on the point",
         "s = 0; while s < x[1] + 11 loop s = s + 1; "
         "endloop; f = s - x[2];",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Compiled compiled =
            testing::Compile(std::string("f(x[3], a[2]) { ") + c.body + " }");
        // The assertion must come before objects.front(), which needs a compiled object. Being an
        // ASSERT, it leaves the whole test, so the cases after a body that does not compile are
        // not run.
        ASSERT_EQ(compiled.FirstError(), "");
        const Checked checked =
            CheckBoxes(*compiled.objects.front(), {1.5f, -0.25f}, 10.0, 300, 17u);
        // Cases marked false still have each known box checked against its points; only the
        // minimum count is waived.
        if (c.oftenKnown) {
            EXPECT_GT(checked.boxes, 30) << "bounds are known too rarely to test anything";
        }
    }
}

// Every example over random boxes of its usual space: the built-ins as the examples combine them,
// with their deformations, blob arrays and control grids. Those whose built-ins all have an
// interval form must be bounded on most boxes.
TEST_F(IntervalEval, EveryExampleBoxLiesInItsBounds)
{
    int bounded = 0;
    // The iteration order of a directory is unspecified, so no step may depend on which example
    // comes first.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/examples")) {
        const std::string file = entry.path().filename().string();
        // rfind with position 0 can match only at the start of the name, so this tests for a
        // prefix. Every file that gets past here must compile without error.
        if (entry.path().extension() != ".qv" || file.rfind("error_", 0) == 0) {
            continue;
        }
        SCOPED_TRACE(file);
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const testing::Compiled compiled = testing::Compile(text.str());
        ASSERT_EQ(compiled.FirstError(), "");
        const CompiledObject& object = *compiled.objects.front();
        // Only the first object of a file is checked. The empty list suits objects without
        // parameters, since nothing would fill their parameter slots.
        const Checked checked = CheckBoxes(object, {}, 10.0, 400, 23u);
        // Containment has been checked for every example by now; only the demand for more than 300
        // known boxes out of 400 depends on the interval form.
        if (HasIntervalForm(object)) {
            EXPECT_GT(checked.boxes, 300);
            ++bounded;
        }
    }
    // If HasIntervalForm began to answer false, the count check above would be skipped silently;
    // this minimum makes that visible.
    EXPECT_GE(bounded, 15);
}

// The set operators at every Alpha, and an Alpha out of range that makes them fail.
TEST_F(IntervalEval, SetOperatorsAtAnyAlpha)
{
    const testing::Compiled compiled = testing::Compile(
        "f(x[3], a[0]) { array v[3]; v = [-1, -2, 0];\n"
        " f = (4 - x[1]^2 - x[2]^2) & (x[3] + 1) | (1 - x[1]) \\ (x[2] - x[3]) | qvblock(x, v, 3, "
        "2, 4); }");
    ASSERT_EQ(compiled.FirstError(), "");
    const CompiledObject& object = *compiled.objects.front();
    for (float alpha : {0.0f, 0.3f, 0.999f, 1.0f}) {
        SCOPED_TRACE(alpha);
        // SetAlpha configures the point evaluator and the argument below the interval evaluator;
        // both must get the same value for the comparison to mean anything.
        ASSERT_EQ(SetAlpha(alpha), 1);
        EXPECT_GT(CheckBoxes(object, {}, 5.0, 200, 5u, GetEps(), alpha).boxes, 50);
    }
    // The setter accepts -0.5 and returns 1, so the bad value shows only at evaluation. With every
    // box unknown, CheckBoxes evaluates no points here.
    ASSERT_EQ(SetAlpha(-0.5f), 1);
    EXPECT_EQ(CheckBoxes(object, {}, 5.0, 50, 5u, GetEps(), -0.5f).boxes, 0);
}

// Where some point of a box fails, returns NaN or overflows, or where no interval form exists,
// the bounds are unknown; a box that avoids the trouble is still bounded.
TEST_F(IntervalEval, UnknownWhereAPointMayFailOrNoFormExists)
{
    struct Case
    {
        const char* name;
        const char* body;
        Interval x1;  // x[1] over the box; x[2] and x[3] lie in [0, 1]
        bool known;
    };
    // Several ranges are picked around a limit: [1, 2] contains the tan pole near 1.571 while [-1,
    // 1] does not, and exp(100), about 2.7e43, exceeds the largest float, about 3.4e38. In the
    // last case any x[1] above 0 enters the loop, and lowering s keeps the condition true, so it
    // never ends.
    const Case cases[] = {
        {"divisor through zero", "f = 1 / x[1];", {-1, 1}, false},
        {"divisor away from zero", "f = 1 / x[1];", {0.5, 1}, true},
        {"root of negatives", "f = sqrt(x[1]);", {-1, 1}, false},
        {"log at zero", "f = log(x[1]);", {0, 1}, false},
        {"arc beyond 1", "f = asin(x[1]);", {0, 1.5}, false},
        {"tan over a pole", "f = tan(x[1]);", {1, 2}, false},
        {"tan beside a pole", "f = tan(x[1]);", {-1, 1}, true},
        {"overflow", "f = exp(x[1]);", {10, 100}, false},
        {"huge power", "f = x[1]^3000;", {0.5, 2}, false},
        {"zero to a negative power", "f = x[1]^(-1);", {-0.5, 0.5}, false},
        {"unset local on one way", "if x[1] > 0 then r = 1; endif; f = r;", {-1, 1}, false},
        {"unset local on neither way",
         "if x[1] > 0 then r = 1; else r = 2; endif; f = r;",
         {-1, 1},
         true},
        {"index out of range on some points",
         "array v[2]; v = [1, 2]; f = v[x[1]];",
         {1, 3},
         false},
        {"built-in whose parameters vary over the box",
         "array c[3], s[1]; c = [0, 0, 0]; s[1] = x[1]; f = qvconvpoint(x, c, s, 0);",
         {0, 1},
         false},
        {"a point array of the wrong size",
         "array c[3], p[2]; c = [0, 0, 0]; p = [1, 2]; f = qvsphere(p, c, 1);",
         {0, 1},
         false},
        {"a semi-axis that counts as zero",
         "array c[3]; c = [0, 0, 0]; f = qvellipsoid(x, c, 1, 0, 1);",
         {0, 1},
         false},
        {"a blend radius that counts as zero",
         "f = qvblenduni(x[1], x[2], 1, 0, 1);",
         {0, 1},
         false},
        {"a cone ratio that counts as zero",
         "array c[3]; c = [0, 0, 0]; f = qvconez(x, c, 0.0000001);",
         {0, 1},
         false},
        {"a taper scale not above zero", "t = qvtaperz(x, 0, 1, 0, 1); f = x[1];", {0, 1}, false},
        {"a blob exponent beyond the float range",
         "array c[1], sharp[1], b[1]; c = [0]; sharp = [-1]; b = [1]; "
         "f = qvblobby(x, c, c, c, sharp, b, 0.5);",
         {0, 10},
         false},
        {"a noise parameter beyond the float range",
         "f = qvnoiseg(x, 0.8, 0.9, 1e39);",
         {0, 1},
         false},
        {"a blob radius through zero",
         "array c[1], r[1]; c = [0]; r[1] = x[1]; f = qvsoft(x, c, c, c, r, 0.5);",
         {-1, 1},
         false},
        {"a deformation of a point array too short",
         "array p[2]; p = [1, 2]; t = qvshift3d(p, 1, 1, 1); f = x[1];",
         {0, 1},
         false},
        {"endless loop", "s = 0; while 1 > 0 loop s = 1; endloop; f = s;", {0, 1}, false},
        {"loop forking without end",
         "s = 0; while x[1] > s loop s = s - 1; endloop; f = s;",
         {-1, 1},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Compiled compiled =
            testing::Compile(std::string("f(x[3], a[0]) { ") + c.body + " }");
        ASSERT_EQ(compiled.FirstError(), "");
        const Interval inputs[3] = {c.x1, {0, 1}, {0, 1}};
        // A fresh workspace for each case keeps the expected answer independent of the order of
        // the table.
        IntervalWorkspace ws;
        Interval out;
        // Only whether the bounds are known is compared; the bounds themselves are not looked at
        // here.
        EXPECT_EQ(EvaluateObjectInterval(*compiled.objects.front(), inputs, 1e-6f, 0.0f, ws, out),
                  c.known ? 1 : 0);
    }
}

// Object calls: the callee runs over the caller's intervals.
TEST_F(IntervalEval, ObjectCalls)
{
    // The two objects see different values under the same name: a[1] is 4 inside g, passed through
    // b, but 0.5 inside f. Mixing up the caller's and the callee's parameters would move the
    // bounds away from the point values.
    const testing::Compiled compiled = testing::Compile(
        "g(x[3], a[1]) { g = a[1] - x[1]^2 - x[2]^2 - x[3]^2; }\n"
        "f(x[3], a[1]) { array b[1]; b = [4]; f = g(x, b) | (x[3] - a[1]); }");
    ASSERT_EQ(compiled.FirstError(), "");
    // f is defined after g, so it is the last object; front() would test the callee alone.
    EXPECT_GT(CheckBoxes(*compiled.objects.back(), {0.5f}, 4.0, 200, 9u).boxes, 50);
}

}  // namespace
}  // namespace quarvel
