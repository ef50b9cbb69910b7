// The row evaluator against the per-point evaluator: at every point of a row, the value bit for
// bit, or the same failure with the same position, for objects that exercise every kind of
// operation, the ways lanes part (conditions, loops, computed element indexes, failures) and
// built-ins that write into their arrays.
#include "lang/row_evaluator.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "lang/evaluator.h"
#include "lang/exec_plan.h"
#include "tests/lang/compile_helpers.h"

namespace quarvel {
namespace {

using testing::Compile;
using testing::Compiled;

// Eps and Alpha as a row of the table asks, restored after each test.
class RowEvaluatorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetEps(1e-6f);
        SetAlpha(0.0f);
    }
};

std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Inputs for an object with `cells` x[] and a[] cells: every combination of a few values that
// sit on the edges of the operations (zero, below Eps, halves, +-1, integers), then scattered
// values, count points in all.
std::vector<std::vector<float>> MakePoints(int cells, int count)
{
    static const float kEdges[] = {0.0f, 1e-7f, -0.5f, 0.5f, 1.0f, -1.0f, 2.0f, -2.5f, 1.5f, 3.0f};
    std::vector<std::vector<float>> points;
    std::uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        std::vector<float> p(static_cast<size_t>(cells));
        for (int c = 0; c < cells; ++c) {
            if (i < 300) {
                int k = i;
                for (int d = 0; d < c; ++d) {
                    k /= 10;
                }
                p[static_cast<size_t>(c)] = kEdges[(k + 3 * c) % 10];
            } else {
                seed = seed * 1664525u + 1013904223u;
                p[static_cast<size_t>(c)] =
                    static_cast<float>(seed >> 8) / 16777216.0f * 7.0f - 3.5f;
            }
        }
        points.push_back(p);
    }
    return points;
}

// Evaluates points in rows of rowSize (the last row takes what is left) and compares each point
// with EvaluateObject on a fresh frame. Returns the number of points that failed (for tests that
// want failures to happen at all). path: an instruction-set path, or -1 for EvaluateObjectRow's.
int ExpectRowsMatchPoints(const CompiledObject& object,
                          const std::vector<std::vector<float>>& points, int rowSize, int path = -1)
{
    RowWorkspace ws;
    EXPECT_EQ(ws.Init(object), 1);
    const int cells = ws.InputCells();
    std::vector<float> frame(static_cast<size_t>(object.frameSize + object.calleeFrameNeed));
    std::vector<int> flags(frame.size());
    int failures = 0;
    int reported = 0;
    for (size_t start = 0; start < points.size(); start += static_cast<size_t>(rowSize)) {
        const int n = static_cast<int>(std::min(points.size() - start, size_t(rowSize)));
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < cells; ++c) {
                ws.Input(c)[i] = points[start + i][static_cast<size_t>(c)];
            }
        }
        float results[kRowWidth];
        int ok[kRowWidth];
        RunError errors[kRowWidth];
        EXPECT_EQ(path < 0 ? EvaluateObjectRow(ws, n, results, ok, errors)
                           : EvaluateObjectRowOnPath(path, ws, n, CurrentEvalSettings(), results,
                                                     ok, errors),
                  1);
        for (int i = 0; i < n; ++i) {
            const std::vector<float>& p = points[start + i];
            for (int c = 0; c < cells; ++c) {
                EXPECT_EQ(Bits(ws.Input(c)[i]), Bits(p[static_cast<size_t>(c)]))
                    << "the row changed its inputs";
            }
            std::fill(frame.begin(), frame.end(), 0.0f);
            std::fill(flags.begin(), flags.end(), 1);
            std::copy(p.begin(), p.end(), frame.begin());
            float value = 0.0f;
            RunError error;
            const int pointOk = EvaluateObject(object, frame.data(), flags.data(), value, error);
            failures += pointOk == 0;
            const bool same =
                pointOk == ok[i] &&
                (pointOk ? Bits(value) == Bits(results[i])
                         : std::strcmp(error.message, errors[i].message) == 0 &&
                               error.line == errors[i].line && error.column == errors[i].column);
            if (!same && reported++ < 5) {
                std::string where;
                for (float v : p) {
                    where += std::to_string(v) + " ";
                }
                ADD_FAILURE() << "point " << start + i << " (" << where << "), row of " << n
                              << ": per point " << (pointOk ? "value " : "error ")
                              << (pointOk ? std::to_string(value) : error.message) << " at "
                              << error.line << ":" << error.column << "; row "
                              << (ok[i] ? "value " : "error ")
                              << (ok[i] ? std::to_string(results[i]) : errors[i].message) << " at "
                              << errors[i].line << ":" << errors[i].column;
            }
        }
    }
    return failures;
}

struct Case
{
    const char* name;
    const char* source;  // the last object is evaluated
    bool fails;          // some points must fail
};

const Case kCases[] = {
    {"arithmetic with division by zero",
     "f(x[3],a[1]){ f = x[1]*x[2] - x[3]/0.7 + 3 - x[1]/x[2] + 2/x[3] - a[1]*x[1] + (x[2]-1)*3; }",
     true},
    {"comparisons and logic in conditions",
     "f(x[3],a[0]){ r = 0;\n if x[1] < x[2] then r = r + 1; endif;\n"
     " if x[1] >= 0.5 and x[2] or x[3] then r = r + 2; endif;\n"
     " if x[1] = x[2] or not x[3] then r = r + 4; endif;\n"
     " if x[2] /= x[3] then r = r + 8; endif;\n"
     " if x[3] <= x[1] and x[1] > 1 then r = r + 16; endif;\n"
     " if (x[1] < 2) and (x[2] > 1 or 0) then r = r + 32; endif;\n f = r; }",
     false},
    {"set operators",
     "f(x[3],a[0]){ f = (x[1] & x[2]) | (x[3] \\ x[1]) @ (~x[2] | 0.5) & (2 \\ x[3]); }", false},
    // Operands that overflow to infinity at some points (Alpha 0 then takes the full formula).
    {"set operators on infinities",
     "f(x[3],a[0]){ f = ((x[1]^200) | x[2]) + ((x[2]^201) \\ (x[3]^200)) + ((-x[3]^201) & x[1]); }",
     false},
    {"powers",
     "f(x[3],a[0]){ f = x[1]^2 + x[2]^3 - x[3]^-2 + x[1]^x[2] + 2^x[3] + x[2]^0.5 + x[1]^0\n"
     " + (x[1]*0.9)^1000 + x[3]^1.5; }",
     true},
    {"elementary functions",
     "f(x[3],a[0]){ f = sqrt(x[1]) + exp(x[2]) + log(x[3]) + logd(x[1]+3) + sin(x[2])\n"
     " + cos(x[3]) + tan(x[1]) + asin(x[2]) + acos(x[3]/2) + atan(x[1]) + abs(x[2])\n"
     " + sinh(x[3]) + cosh(x[1]) + tanh(x[2]) + sign(x[3]) + mod(x[1]*3, x[2])\n"
     " + max(x[1], x[2]) + min(x[2], x[3]) + atan2(x[1], x[3]); }",
     true},
    {"locals and arrays with computed indexes",
     "f(x[3],a[0]){ array c[3], d[2]; c = [1, 2, 3]; s = x[1] * c[2]; c[3] = s + x[2];\n"
     " d[1] = s; i = x[3] + 2; f = c[i] + s + c[1] + d[x[2] + 1.5]; }",
     true},
    {"element assignment with a computed index",
     "f(x[3],a[0]){ array d[3]; d = [0, 0, 0]; d[x[1] + 2] = x[2]; d[2] = d[2] + 1;\n"
     " f = d[1] + 2*d[2] + 4*d[3]; }",
     true},
    {"if and while",
     "f(x[3],a[0]){ s = 0; i = 0;\n while i < x[1] + 3 loop s = s + i * x[2]; i = i + 1;"
     " endloop;\n if s > 1 then r = s; else if x[3] > 0 then r = -s; endif; endif;\n"
     " f = r + s; }",
     true},
    {"object calls",
     "g(x[3],a[1]){ g = a[1] - x[1]^2 - x[2]^2 - x[3]^2 + 1/x[1]; }\n"
     "h(x[2],a[1]){ if x[1] > x[2] then r = x[1]; else r = x[2]; endif; h = r * a[1]; }\n"
     "f(x[3],a[1]){ array p[2]; p[1] = x[3]; p[2] = x[1]; f = g(x, a) | h(p, a) + g(x, a); }",
     true},
    {"built-ins that write into x",
     "f(x[3],a[0]){ array c[3]; c = [0.5, 0, 0];\n"
     " f = x[1] * 10 + qvshift3d(x, 2, 0, 0) + qvsphere(x, c, 1) + x[1]; }",
     false},
    {"built-ins that write into an initialised array",
     "f(x[3],a[0]){ array c[3], d[2]; c = [0.5, 0, 0]; d = [1, 2];\n"
     " r = qvshift3d(c, x[1], 0, 0) + qvsphere(x, c, d[2]);\n"
     " f = c[1] * 10 + qvsphere(x, c, 1) + r + d[1]; }",
     false},
    {"arrays written in one branch",
     "f(x[3],a[0]){ array c[3]; c = [1, 2, 3]; c[1] = x[1];\n"
     " if x[2] > 0 then c = [5, 6, 7]; else t = qvshift3d(c, x[3], 0, 0); endif;\n"
     " if x[3] < 0.5 then u = qvshift3d(c, 1, 1, 1); endif;\n"
     " f = c[1] + c[2] * x[3] + c[3]; }",
     false},
    // Columns that hold an initialisation's constant from row to row, until something else
    // writes into them: a callee whose inputs reuse another callee's array columns, element
    // assignments, initialisations run while lanes wait.
    {"constants kept from row to row",
     "g(x[3],a[0]){ array c[3]; c = [5, 6, 7]; g = c[1] * x[1] + c[2] - c[3] * x[3]; }\n"
     "h(x[6],a[0]){ h = x[4] + 2 * x[5] + 3 * x[6]; }\n"
     "f(x[3],a[0]){ array q[6], d[2]; q[1] = x[1]; q[2] = x[2]; q[3] = x[3]; q[4] = x[2];\n"
     " q[5] = x[3] * 2; q[6] = x[1] - 1; t = x[1] + x[2]; d = [1, 2];\n"
     " if x[3] > 0.5 then d = [3, 4]; else d[1] = x[2]; endif;\n"
     " r = g(x, a) + h(q, a) + g(x, a) + d[1] + d[2];\n"
     " if x[2] < 0 then d = [3, 4]; endif;\n"
     " f = r + t + d[1] - d[2] + d[min(max(x[1] + 1.5, 1), 2)]; }",
     false},
    // The tapers' scale below, inside and above the range, an empty range (a step), scales
    // below Eps; twists about an axis along which the row runs and one it crosses.
    {"tapers and twists at the ends of their ranges",
     "f(x[3],a[0]){ array p[3]; p[1] = x[1]; p[2] = x[2]; p[3] = x[3];\n"
     " t = qvtaperz(p, 0.5, 0.5, 1, 2) + qvtaperx(p, -1, x[2], 0.25, x[3] + 2);\n"
     " t = t + qvtapery(p, -0.5, 1.5, 0.1, 3) + qvtwistx(p, 0, 0.0000001, 1, 2);\n"
     " t = t + qvtwistz(p, -2, 2, 0, 3) + qvtwisty(p, x[3], 1, 0.5, -1);\n"
     " f = p[1] + 2 * p[2] + 3 * p[3] + t; }",
     true},
    {"unset variables", "f(x[3],a[0]){ if x[1] > 0 then t = 1; endif; f = t + x[2]; }", true},
    // Lanes part at the ifs and wait while others write into the same arrays.
    {"deformations in branches and on aliased arrays",
     "f(x[3],a[1]){ array p[3], c[3]; c = [1, 0, -1]; p[1] = x[1]; p[2] = x[2]; p[3] = x[3];\n"
     " t = qvrotate3dz(p, 0.5) + qvrotate3dx(p, x[1]) + qvrotate3dy(c, a[1]);\n"
     " if x[2] > 0 then t = qvtwistz(p, -1, 1, 0, x[3]) + qvtaperx(c, -1, 1, 1, 0.5);\n"
     " else t = qvscale3d(p, 2, x[1], 1); endif;\n"
     " t = qvstretch3d(c, c, 1, 2, x[3]) + qvstretch3d(p, c, 2, 2, 2) + qvshift3d(p, x[1], 0, "
     "a[1]);\n"
     " t = qvtwisty(p, 0, 0, 1, 2) + qvtapery(p, 0, 1, x[2], 1) + qvtwistx(c, -2, 2, x[1], 0);\n"
     " t = t + qvtaperz(p, x[1], 1, 0.5, 2) + qvrotate3dz(c, 0.25) + qvshift3d(x, 1, 2, 3);\n"
     " t = t + qvrotate3dz(p, max(x[2], 0.25));\n"
     " f = p[1] + 2 * p[2] + 3 * p[3] + c[1] - c[2] + c[3] + t + x[1]; }",
     true},
};

// Built-ins with a row form, one call per object (a sum would let a large value hide a small
// difference): arguments constant over the row and varying, some at or below Eps (unusable
// parameters), arrays too short for the call.
struct BuiltinCase
{
    const char* name;
    const char* arrays;  // declarations and initialisations
    std::vector<const char*> calls;
};

const BuiltinCase kBuiltinCases[] = {
    {"quadrics and the noise",
     "array c[3], s[2]; c = [0.5, -1, 0]; s = [1, 2];",
     {"qvsphere(x, c, 2)",
      "qvsphere(x, c, x[2])",
      "qvcylinderx(x, c, a[1])",
      "qvcylindery(x, c, 1)",
      "qvcylinderz(x, c, x[3])",
      "qvconex(x, c, x[1])",
      "qvconey(x, c, 0.5)",
      "qvconez(x, c, a[1])",
      "qvtorusx(x, c, 2, x[1])",
      "qvtorusy(x, c, a[1], 0.5)",
      "qvtorusz(x, c, 3, 1)",
      "qvellcylx(x, c, x[1], 2)",
      "qvellcyly(x, c, 1, a[1])",
      "qvellcylz(x, c, 2, 2)",
      "qvellconex(x, c, x[2], 1)",
      "qvellconey(x, c, 1, 1)",
      "qvellconez(x, c, a[1], x[3])",
      "qvellipsoid(x, c, x[1], 2, a[1])",
      "qvsuperell(x, c, 2, x[2], 3, a[1], 0.5)",
      "qvsuperell(x, c, 1, 2, 3, 0.25, 0.25)",
      "qvsuperell(x, c, x[1], 2, 3, 0.25, 0.5)",
      "qvnoiseg(x, 0.8, x[1], 1.7)",
      "qvnoiseg(x, 0.8, 0.9, 1.7)",
      "qvsphere(x, s, 1)",
      "qvsphere(s, c, 1)"}},
    {"box and blends",
     "array v[3]; v = [-1, -1, -1];",
     {"qvblock(x, v, 2, x[2], 3)", "qvblock(x, v, 2, 3, 1)", "qvblock(v, x, 1, 1, 1)",
      "qvblenduni(qvblock(x, v, 2, 2, 3), x[2], 3, 2, x[1])",
      "qvblendint(x[2], x[3], a[1], 1, 2)"}},
    {"blobs",
     "array xc[3], yc[3], zc[3], s[3], w[3], p[4], q[2];"
     " xc = [0, 1, -1]; yc = [0, 0.5, 1]; zc = [0, -1, 1]; s = [1, 0, -1]; w = [1, 2, 0.5];"
     " p[1] = x[1]; p[2] = x[2]; p[3] = x[3]; p[4] = 1; q = [1, 1];",
     {"qvsoft(x, xc, yc, zc, w, 0.3)", "qvblobby(x, xc, yc, zc, s, w, 0.4)",
      "qvmetaball(x, xc, yc, zc, w, s, 0.5)", "qvfmapblob(p, 0.1, xc, yc, zc, w, s)",
      "qvsoft(x, xc, yc, zc, q, 0)", "qvmetaball(p, xc, yc, zc, w, s, 0)",
      "qvblobby(x, xc, yc, zc, s, w, a[1])"}},
    {"Bezier patches and volumes",
     "array r[4], b[6], h[12]; r = [-2, -2, 2, 3]; b = [-2, -3, -2, 3, 2, 2.5];"
     " h = [1, -1, 2, 0.5, -2, 1, 3, -1, 0, 1, 2, -3];",
     {"qvbezierpatch(x, 3, 4, r, h)", "qvbeziervolume(x, 2, 3, 2, b, h)",
      "qvbezierpatch(x, 2, 2, r, h)", "qvbeziervolume(x, 0, 2, 2, b, h)",
      "qvbezierpatch(x, 4, 4, r, h)", "qvbeziervolume(x, 2, 2, x[3] + 2, b, h)",
      "qvbezierpatch(x, 2, a[1] + 1, r, h)"}},
    {"B-spline volumes",
     "array b[6], h[27]; b = [-2, -3, -2, 3, 2, 2.5];"
     " h = [-5.0, 2.5, -1.0, 5.0, 1.5, -2.0, 4.0, 0.5, -3.0, 3.0, -0.5, -4.0, 2.0, -1.5, 6.0, 1.0, "
     "-2.5, 5.0, 0.0, -3.5, 4.0, -1.0, -4.5, 3.0, -2.0, 5.5, 2.0];",
     {"qvbsplinevolume(x, 3, 3, 3, 2, 2, 2, b, h)", "qvbsplinevolume(x, 3, 3, 3, 3, 1, 2, b, h)",
      "qvbsplinevolume(x, 0, 3, 3, 2, 2, 2, b, h)", "qvbsplinevolume(x, 3, 3, 4, 2, 2, 2, b, h)",
      "qvbsplinevolume(x, 3, 3, 3, 4, 2, 2, b, h)",
      "qvbsplinevolume(x, 3, 3, 3, 2, a[1] + 2, 2, b, h)",
      "qvbsplinevolume(x, 3, 2, 4, 3, 2, 3, b, h)"}},
};

// MakePoints, then rows along x1 at fixed x2, x3 and a1 (the polygonizer's rows), so that the
// row forms meet rows whose other coordinates are the same at every point.
std::vector<std::vector<float>> MakeGridPoints(int cells)
{
    std::vector<std::vector<float>> points = MakePoints(cells, 2 * kRowWidth + 300);
    points.resize(3 * kRowWidth);
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < kRowWidth; ++i) {
            std::vector<float> p(static_cast<size_t>(cells), 0.5f * r - 0.75f);
            p[0] = -3.0f + 6.0f * static_cast<float>(i) / (kRowWidth - 1);
            points.push_back(p);
        }
    }
    return points;
}

// Every object of the case, compared as in ExpectRowsMatchPoints.
void ExpectBuiltinRowsMatchPoints(const BuiltinCase& c, const std::vector<int>& rowSizes,
                                  int path = -1)
{
    std::string source;
    for (size_t k = 0; k < c.calls.size(); ++k) {
        const std::string name = "o" + std::to_string(k);
        source += name + "(x[3],a[1]){ " + c.arrays + " " + name + " = " + c.calls[k] + "; }\n";
    }
    Compiled compiled = Compile(source.c_str());
    ASSERT_EQ(compiled.FirstError(), "");
    for (size_t k = 0; k < compiled.objects.size(); ++k) {
        SCOPED_TRACE(c.calls[k]);
        const CompiledObject& object = *compiled.objects[k];
        const auto points = MakeGridPoints(object.xDim + object.aDim);
        for (int rowSize : rowSizes) {
            SCOPED_TRACE("rows of " + std::to_string(rowSize));
            ExpectRowsMatchPoints(object, points, rowSize, path);
        }
    }
}

TEST_F(RowEvaluatorTest, BuiltinRowsAsEvaluatedAlone)
{
    for (const float eps : {1e-6f, 0.3f}) {
        ASSERT_TRUE(SetEps(eps));
        for (const float alpha : {0.0f, 1.0f}) {
            ASSERT_TRUE(SetAlpha(alpha));
            for (const BuiltinCase& c : kBuiltinCases) {
                SCOPED_TRACE(c.name);
                ExpectBuiltinRowsMatchPoints(c, {kRowWidth, 37, 5});
            }
        }
    }
}

TEST_F(RowEvaluatorTest, EveryPointAsEvaluatedAlone)
{
    struct Setting
    {
        float eps, alpha;
    };
    const Setting settings[] = {{1e-6f, 0.0f}, {1e-6f, 0.5f}, {0.3f, 1.0f}, {1e-6f, -0.5f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Compiled compiled = Compile(c.source);
        ASSERT_EQ(compiled.FirstError(), "");
        const CompiledObject& object = *compiled.objects.back();
        const auto points = MakePoints(object.xDim + object.aDim, 2 * kRowWidth + 300);
        for (const Setting& s : settings) {
            SCOPED_TRACE("eps " + std::to_string(s.eps) + " alpha " + std::to_string(s.alpha));
            ASSERT_TRUE(SetEps(s.eps));
            ASSERT_TRUE(SetAlpha(s.alpha));
            for (int rowSize : {kRowWidth, 37, 5, 1}) {
                SCOPED_TRACE("rows of " + std::to_string(rowSize));
                const int failures = ExpectRowsMatchPoints(object, points, rowSize);
                if (c.fails && s.eps < 0.1f && s.alpha >= 0.0f) {
                    EXPECT_GT(failures, 0) << "the points never reach the failures";
                }
            }
        }
    }
}

// Every instruction-set path the processor runs gives every point's bits; the environment
// variable keeps rows on the baseline (a second run of these tests sets it).
TEST_F(RowEvaluatorTest, EveryPathGivesTheSameBits)
{
    const char* baseline = std::getenv("QUARVEL_ROW_BASELINE");
    if (baseline != nullptr && std::strcmp(baseline, "0") != 0) {
        EXPECT_EQ(ActiveRowPath(), kRowPathBaseline);
    } else {
        for (int path = ActiveRowPath() + 1; path < kRowPathCount; ++path) {
            EXPECT_FALSE(RowPathSupported(path)) << "a better path is left unused";
        }
    }
    EXPECT_TRUE(RowPathSupported(kRowPathBaseline));
    ASSERT_TRUE(SetAlpha(0.5f));
    for (int path = 0; path < kRowPathCount; ++path) {
        if (!RowPathSupported(path)) {
            continue;
        }
        SCOPED_TRACE(RowPathName(path));
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            Compiled compiled = Compile(c.source);
            ASSERT_EQ(compiled.FirstError(), "");
            const CompiledObject& object = *compiled.objects.back();
            const auto points = MakePoints(object.xDim + object.aDim, 2 * kRowWidth + 300);
            for (int rowSize : {kRowWidth, 37}) {
                ExpectRowsMatchPoints(object, points, rowSize, path);
            }
        }
        for (const BuiltinCase& c : kBuiltinCases) {
            SCOPED_TRACE(c.name);
            ExpectBuiltinRowsMatchPoints(c, {kRowWidth, 37}, path);
        }
    }
    RowWorkspace none;
    float results[1];
    int ok[1];
    EXPECT_EQ(EvaluateObjectRowOnPath(kRowPathCount, none, 1, EvalSettings{}, results, ok, nullptr),
              0);
}

// A row whose lanes all part at a condition, half one way and half the other, in both orders;
// and one where every point leaves a loop after its own number of turns.
TEST_F(RowEvaluatorTest, LanesThatPartAreEvaluatedAgain)
{
    Compiled compiled = Compile(
        "f(x[1],a[0]){ s = 0; i = 0; while i < x[1] loop s = s + i^2; i = i + 1; endloop;\n"
        " if mod(i, 2) = 0 then r = s; else r = -s; endif; f = r; }");
    ASSERT_EQ(compiled.FirstError(), "");
    std::vector<std::vector<float>> points;
    for (int i = 0; i < kRowWidth; ++i) {
        points.push_back({static_cast<float>(i % 2 == 0 ? 3 : 4)});
    }
    for (int i = 0; i < kRowWidth; ++i) {
        points.push_back({static_cast<float>(i)});
    }
    EXPECT_EQ(ExpectRowsMatchPoints(*compiled.objects.back(), points, kRowWidth), 0);
}

// More distinct constants than the workspace keeps columns for: the ones beyond fill stack
// columns of their own, pushed at depths where other constants were before, row after row.
TEST_F(RowEvaluatorTest, ObjectsWithManyConstants)
{
    std::string sum = "x[1]";
    for (int k = 1; k <= 300; ++k) {
        const std::string c = std::to_string(k) + ".25";
        sum += k % 2 != 0 ? " + max(x[2] * 100, " + c + ")" : " - min(" + c + ", x[3] * 200)";
    }
    Compiled compiled = Compile(("f(x[3],a[0]){ f = " + sum + "; }").c_str());
    ASSERT_EQ(compiled.FirstError(), "");
    const CompiledObject& object = *compiled.objects.back();
    std::set<float> pushed;
    for (const PlanOp& op : object.plan.ops) {
        if (op.op == kOpConst) {
            pushed.insert(op.k);
        }
    }
    ASSERT_GE(pushed.size(), 300u) << "the constants are not pushed";
    const auto points = MakePoints(3, 2 * kRowWidth + 300);
    for (int rowSize : {kRowWidth, 37}) {
        EXPECT_EQ(ExpectRowsMatchPoints(object, points, rowSize), 0);
    }
}

TEST_F(RowEvaluatorTest, RefusesWithoutAWorkspace)
{
    RowWorkspace ws;
    float results[1];
    int ok[1];
    EXPECT_EQ(EvaluateObjectRow(ws, 1, results, ok, nullptr), 0);
    Compiled compiled = Compile("f(x[1],a[0]){ f = x[1]; }");
    ASSERT_EQ(ws.Init(*compiled.objects.back()), 1);
    EXPECT_EQ(EvaluateObjectRow(ws, 0, results, ok, nullptr), 0);
    EXPECT_EQ(EvaluateObjectRow(ws, kRowWidth + 1, results, ok, nullptr), 0);
    CompiledObject unbuilt;
    EXPECT_EQ(ws.Init(unbuilt), 0);
    EXPECT_FALSE(ws.Ready());
    // A frame whose columns would take more than the bound: its points go one by one instead.
    Compiled big = Compile("f(x[1],a[0]){ array big[20000]; big[1] = x[1]; f = big[1]; }");
    ASSERT_EQ(big.FirstError(), "");
    EXPECT_EQ(ws.Init(*big.objects.back()), 0);
    EXPECT_EQ(EvaluateObjectRow(ws, 1, results, ok, nullptr), 0);
}

}  // namespace
}  // namespace quarvel
