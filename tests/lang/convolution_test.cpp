#include <array>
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
using P3 = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

double Kernel(const P3& x, const P3& q, double s)
{
    const double r2 = (x[0] - q[0]) * (x[0] - q[0]) + (x[1] - q[1]) * (x[1] - q[1]) +
                      (x[2] - q[2]) * (x[2] - q[2]);
    return 1.0 / ((1.0 + s * s * r2) * (1.0 + s * s * r2));
}

// Independent quadratures of the kernel: along a segment (Simpson), over a triangle (centroid
// rule on a fine barycentric grid) and over the angle of an arc (Simpson).
double SegmentIntegral(const P3& x, const P3& a, const P3& e, double s)
{
    const int n = 4000;
    const double len = std::sqrt((e[0] - a[0]) * (e[0] - a[0]) + (e[1] - a[1]) * (e[1] - a[1]) +
                                 (e[2] - a[2]) * (e[2] - a[2]));
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const P3 q = {a[0] + t * (e[0] - a[0]), a[1] + t * (e[1] - a[1]), a[2] + t * (e[2] - a[2])};
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        sum += w * Kernel(x, q, s);
    }
    return sum * len / (3.0 * n);
}

double TriangleIntegral(const P3& x, const P3& p1, const P3& p2, const P3& p3, double s)
{
    const int n = 300;
    P3 e1, e2;
    for (int k = 0; k < 3; ++k) {
        e1[k] = p2[k] - p1[k];
        e2[k] = p3[k] - p1[k];
    }
    const P3 cr = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                   e1[0] * e2[1] - e1[1] * e2[0]};
    const double area = 0.5 * std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
    auto at = [&](double u, double v) {
        return P3{p1[0] + u * e1[0] + v * e2[0], p1[1] + u * e1[1] + v * e2[1],
                  p1[2] + u * e1[2] + v * e2[2]};
    };
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; i + j < n; ++j) {
            sum += Kernel(x, at((i + 1.0 / 3) / n, (j + 1.0 / 3) / n), s);
            if (i + j < n - 1) {
                sum += Kernel(x, at((i + 2.0 / 3) / n, (j + 2.0 / 3) / n), s);
            }
        }
    }
    return sum * area / (static_cast<double>(n) * n);
}

// The arc of radius r in the plane spanned by the unit vectors ex and ey about centre c, from
// angle 0 to beta radians; integrated over the angle.
double ArcIntegral(const P3& x, const P3& c, double r, double beta, const P3& ex, const P3& ey,
                   double s)
{
    const int n = 4000;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = beta * i / n;
        P3 q;
        for (int k = 0; k < 3; ++k) {
            q[k] = c[k] + r * (std::cos(t) * ex[k] + std::sin(t) * ey[k]);
        }
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        sum += w * Kernel(x, q, s);
    }
    return sum * beta / (3.0 * n);
}

std::vector<float> Floats(std::initializer_list<P3> points)
{
    std::vector<float> out;
    for (const P3& p : points) {
        out.insert(out.end(),
                   {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    }
    return out;
}

float ConvLine(const P3& x, const P3& a, const P3& e, float s, float t = 0)
{
    BuiltinCall call;
    call.Array(Floats({x})).Array(Floats({a})).Array(Floats({e})).Array({s}).Real(t);
    return call.Eval(EvalConvLine);
}

float ConvTriangle(const P3& x, const std::vector<float>& corners, const std::vector<float>& s)
{
    BuiltinCall call;
    call.Array(Floats({x})).Array(corners).Array(s).Real(0);
    return call.Eval(EvalConvTriangle);
}

// One arc with a unit normal-ish axis and angle in degrees; threshold 0.
float ConvArc(const P3& x, const P3& c, float r, float sweep, const P3& axis, float angle, float s)
{
    BuiltinCall call;
    call.Array(Floats({x}))
        .Array(Floats({c}))
        .Array({r})
        .Array({sweep})
        .Array(Floats({axis}))
        .Array({angle})
        .Array({s})
        .Real(0);
    return call.Eval(EvalConvArc);
}

void ExpectRelNear(double value, double expected, double rel)
{
    EXPECT_NEAR(value, expected, rel * std::fabs(expected) + 1e-7);
}

TEST(ConvPoint, KernelAtAndAroundThePoints)
{
    BuiltinCall at;
    at.Array({1, 2, 3}).Array({1, 2, 3}).Array({1}).Real(0);
    EXPECT_FLOAT_EQ(at.Eval(EvalConvPoint), 1.0f);
    BuiltinCall near;
    near.Array({1, 2, 4}).Array({1, 2, 3}).Array({1}).Real(0);
    EXPECT_FLOAT_EQ(near.Eval(EvalConvPoint), 0.25f);
    // Two points with their own sharpness, minus the threshold: 1/(1+4)² + 1/(1+1)² − 0.5.
    BuiltinCall two;
    two.Array({0, 0, 0}).Array({0, 0, 1, 0, 2, 0}).Array({2, 0.5f}).Real(0.5f);
    EXPECT_FLOAT_EQ(two.Eval(EvalConvPoint), 1.0f / 25 + 0.25f - 0.5f);
}

TEST(ConvSegment, MatchesQuadratureAndIgnoresTheDirection)
{
    const P3 a = {0.2, -0.4, 0.1};
    const P3 e = {1.7, 0.9, -0.6};
    const struct
    {
        P3 x;
        double s;
    } cases[] = {
        {{0.5, 0.1, 0.3}, 1.0},  {{3, 2, 1}, 0.7},
        {{-1, -1, 0}, 2.5},      {{0.95, 0.25, -0.25}, 4.0},  // on the segment
        {{0.2, -0.4, 0.1}, 1.5},                              // at an end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x));
        const double expected = SegmentIntegral(c.x, a, e, c.s);
        const float forward = ConvLine(c.x, a, e, static_cast<float>(c.s));
        ExpectRelNear(forward, expected, 1e-5);
        // Single-precision projections make the two directions agree to a few ulps only.
        EXPECT_NEAR(ConvLine(c.x, e, a, static_cast<float>(c.s)), forward, 1e-5 * forward);
    }
}

TEST(ConvSegment, DegenerateSegmentsAndSharpness)
{
    // Coinciding ends hold no kernel mass: only the threshold remains.
    EXPECT_EQ(ConvLine({1, 1, 1}, {1, 2, 3}, {1, 2, 3}, 1, 0.5f), -0.5f);
    // Sharpness 0 makes the kernel 1 everywhere: the value is the length.
    EXPECT_FLOAT_EQ(ConvLine({9, 9, 9}, {0, 0, 0}, {3, 4, 0}, 0), 5.0f);
    // A sharp segment seen from far out along its own line: the single-precision projection
    // must not make the height under the root negative.
    for (double d : {900.0, 1000.3, 1234.567, 2500.1, 5000.9}) {
        SCOPED_TRACE(d);
        const P3 dir = {0.3, 0.7, 0.1};
        const float v = ConvLine({d * dir[0], d * dir[1], d * dir[2]}, {0, 0, 0}, dir, 10);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(v, 0.0f, 1e-9f);
    }
}

TEST(ConvCurve, EachSegmentJoinsConsecutiveVertices)
{
    const P3 x = {0.3, 0.8, -0.2};
    const std::vector<float> vertices = Floats({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}});
    BuiltinCall curve;
    curve.Array(Floats({x})).Array(vertices).Array({1.5f, 0.5f}).Real(0.25f);
    const float expected =
        ConvLine(x, {0, 0, 0}, {1, 0, 0}, 1.5f) + ConvLine(x, {1, 0, 0}, {1, 1, 0.5}, 0.5f) - 0.25f;
    EXPECT_NEAR(curve.Eval(EvalConvCurve), expected, 1e-6);
    // A repeated vertex is a segment of no length and adds nothing.
    BuiltinCall repeated;
    repeated.Array(Floats({x}))
        .Array(Floats({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}))
        .Array({1.5f, 0.5f})
        .Real(0);
    EXPECT_FLOAT_EQ(repeated.Eval(EvalConvCurve), ConvLine(x, {0, 0, 0}, {1, 0, 0}, 1.5f));
}

TEST(ConvTriangle, IsSCubedTimesTheIntegralInAnyCornerOrder)
{
    const P3 p1 = {0, 0, 0}, p2 = {2, 0, 0}, p3 = {0.5, 1.5, 0.3};
    const struct
    {
        P3 x;
        double s;
    } cases[] = {
        {{0.3, 0.4, 0.5}, 1.3}, {{1, 1, 0}, 1.0},
        {{3, -1, 0.2}, 0.8},    {{0.7, 0.3, 0.06}, 2.0},  // just above the face
        {{0, 0, 0}, 1.0},                                 // at a corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x));
        const float s = static_cast<float>(c.s);
        const double expected = c.s * c.s * c.s * TriangleIntegral(c.x, p1, p2, p3, c.s);
        const float v = ConvTriangle(c.x, Floats({p1, p2, p3}), {s});
        ExpectRelNear(v, expected, 2e-4);
        for (const auto& order : {Floats({p2, p3, p1}), Floats({p3, p1, p2}), Floats({p3, p2, p1}),
                                  Floats({p1, p3, p2})}) {
            EXPECT_NEAR(ConvTriangle(c.x, order, {s}), v, 1e-5 * v);
        }
    }
}

TEST(ConvTriangle, DegenerateTrianglesContributeNothing)
{
    const P3 x = {0.5, 0.2, 0.1};
    const struct
    {
        const char* name;
        std::vector<float> corners;
    } cases[] = {
        {"two corners coincide", Floats({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}})},
        {"all corners coincide", Floats({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}})},
        {"collinear", Floats({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvTriangle(x, c.corners, {1}), 0.0f);
    }
    // A sliver converges to 0 rather than blowing up.
    const float sliver = ConvTriangle(x, Floats({{0, 0, 0}, {2, 0, 0}, {1, 1e-6, 0}}), {1});
    EXPECT_GT(sliver, 0.0f);
    EXPECT_LT(sliver, 1e-5f);
    // Sharpness 0: the s³ factor makes the contribution 0.
    EXPECT_EQ(ConvTriangle(x, Floats({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}), {0}), 0.0f);
}

TEST(ConvMesh, EqualsTheSumOfItsTriangles)
{
    const P3 x = {0.4, 0.6, 0.3};
    const std::vector<float> v = Floats({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}});
    // Vertex numbers are truncated: 3.9 names vertex 3.
    BuiltinCall mesh;
    mesh.Array(Floats({x})).Array(v).Array({1, 2, 3.9f, 1, 3, 4}).Array({1, 2}).Real(0.1f);
    const float t1 = ConvTriangle(x, Floats({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {1});
    const float t2 = ConvTriangle(x, Floats({{0, 0, 0}, {1, 1, 0}, {0, 1, 0.5}}), {2});
    EXPECT_NEAR(mesh.Eval(EvalConvMesh), t1 + t2 - 0.1f, 1e-6);
}

TEST(ConvMesh, RefusesVertexNumbersOutsideTheVertexArray)
{
    const std::vector<float> v = Floats({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    for (float bad : {0.0f, 0.99f, -1.0f, 4.0f, 1e10f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        BuiltinCall mesh;
        mesh.Array({0, 0, 0}).Array(v).Array({1, 2, bad}).Array({1}).Real(0);
        EXPECT_EQ(mesh.Eval(EvalConvMesh), kInvalidArgument);
    }
    // A vertex array whose size is not a multiple of 3 has only its whole vertices.
    BuiltinCall partial;
    partial.Array({0, 0, 0}).Array({0, 0, 0, 1, 0, 0, 1, 1}).Array({1, 2, 3}).Array({1}).Real(0);
    EXPECT_EQ(partial.Eval(EvalConvMesh), kInvalidArgument);
}

TEST(ConvArc, MatchesQuadratureOverItsAngle)
{
    const P3 c = {0.5, -0.2, 0.3};
    const P3 ex = {1, 0, 0}, ey = {0, 1, 0};
    const struct
    {
        const char* name;
        P3 x;
        float r, sweep, s;
    } cases[] = {
        {"quarter", {1.2, 0.9, 0.6}, 1.5f, 90, 1.0f},
        {"half", {-0.5, 0.4, -0.1}, 1.0f, 180, 2.0f},
        {"three quarters (split at 180)", {0.8, -1.1, 0.2}, 1.2f, 270, 1.3f},
        {"full circle", {2.0, 0.3, 0.5}, 1.0f, 360, 0.7f},
        {"far away", {10, -7, 4}, 1.0f, 120, 1.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The offsets by Eps of the axis and the angle move the arc by about 1e-6.
        const double expected = ArcIntegral(k.x, c, k.r, k.sweep * kPi / 180, ex, ey, k.s);
        ExpectRelNear(ConvArc(k.x, c, k.r, k.sweep, {0, 0, 1}, 0, k.s), expected, 2e-5);
    }
    // The axis and angle turn the arc out of the xy plane: a turn of −90 degrees about x maps
    // world to local, so the arc starts on +x and sweeps towards +z.
    const P3 x = {0.9, 0.7, 1.4};
    ExpectRelNear(ConvArc(x, c, 1.3f, 120, {1, 0, 0}, 90, 1.1f),
                  ArcIntegral(x, c, 1.3, 120 * kPi / 180, {1, 0, 0}, {0, 0, 1}, 1.1), 2e-5);
}

TEST(ConvArc, CentreIsFiniteAndSweepsAreLimitedWithoutTouchingTheArrays)
{
    // At the centre the local x is exactly 0; every arc point is at distance R.
    const double s = 1.5, r = 2.0;
    const double atCentre = (90 * kPi / 180) / ((1 + s * s * r * r) * (1 + s * s * r * r));
    ExpectRelNear(ConvArc({1, 1, 1}, {1, 1, 1}, 2, 90, {0, 0, 1}, 30, 1.5f), atCentre, 1e-5);

    BuiltinCall call;
    call.Array({0.3f, 1.2f, 0.1f})
        .Array({0, 0, 0})
        .Array({1})
        .Array({400})
        .Array({0, 0, 1})
        .Array({0})
        .Array({1})
        .Real(0);
    const float first = call.Eval(EvalConvArc);
    EXPECT_EQ(call.Eval(EvalConvArc), first);
    EXPECT_EQ(call.Cell(3, 0), 400.0f);
    EXPECT_EQ(call.Cell(4, 0), 0.0f);
    EXPECT_EQ(first, ConvArc({0.3, 1.2, 0.1}, {0, 0, 0}, 1, 360, {0, 0, 1}, 0, 1));
}

// Two elements of each primitive: the array arguments after x and before S, then S.
struct Shape
{
    const char* name;
    BuiltinEvalFn fn;
    std::vector<std::vector<float>> arrays;
    std::vector<float> s;
};

const Shape kTwoOfEach[] = {
    {"point", EvalConvPoint, {{0, 0, 0, 1, 0, 0}}, {1, 1}},
    {"line", EvalConvLine, {{0, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 1}}, {1, 1}},
    {"curve", EvalConvCurve, {{0, 0, 0, 1, 0, 0, 1, 1, 0}}, {1, 1}},
    {"triangle",
     EvalConvTriangle,
     {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1}},
     {1, 1}},
    {"mesh", EvalConvMesh, {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 2, 3, 4}}, {1, 1}},
    {"arc",
     EvalConvArc,
     {{0, 0, 0, 1, 0, 0}, {1, 2}, {90, 200}, {0, 0, 1, 1, 0, 0}, {0, 45}},
     {1, 1}},
};

float Call(const Shape& shape, const std::vector<float>& x, float t)
{
    BuiltinCall call;
    call.Array(x);
    for (const auto& a : shape.arrays) {
        call.Array(a);
    }
    call.Array(shape.s).Real(t);
    return call.Eval(shape.fn);
}

TEST(Convolution, RefusesBadPointsAndArraysShorterThanTheElements)
{
    const std::vector<float> x = {0.2f, 0.3f, 0.1f};
    for (const Shape& shape : kTwoOfEach) {
        SCOPED_TRACE(shape.name);
        const float value = Call(shape, x, 0.5f);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_NE(value, kInvalidArgument);
        EXPECT_EQ(Call(shape, {0.2f, 0.3f}, 0.5f), kInvalidArgument);
        EXPECT_EQ(Call(shape, {0.2f, 0.3f, 0.1f, 0}, 0.5f), kInvalidArgument);
        // No elements: only the threshold remains (an S of size 0 does not resolve).
        Shape empty = shape;
        empty.s = {};
        EXPECT_EQ(Call(empty, x, 0.5f), -0.5f);
        // One cell less in any array leaves the second element without its data.
        for (size_t k = 0; k < shape.arrays.size(); ++k) {
            SCOPED_TRACE(k);
            Shape shorter = shape;
            shorter.arrays[k].pop_back();
            EXPECT_EQ(Call(shorter, x, 0.5f), kInvalidArgument);
        }
    }
}

// A compiled one-object source evaluated at a point; NaN (and a test failure) when the evaluation
// fails.
class Source
{
public:
    explicit Source(const std::string& text) : m_program(text) {}

    float At(float x, float y, float z)
    {
        testing::RunResult run = m_program.At({x, y, z});
        if (!run.ok) {
            ADD_FAILURE() << (run.error.message ? run.error.message : "not compiled");
            return std::numeric_limits<float>::quiet_NaN();
        }
        return run.value;
    }

private:
    testing::TestProgram m_program;
};

TEST(ConvolutionInSources, EvaluateThroughTheEvaluator)
{
    Source point(
        "s(x[3], a[0]) { array p[3], sh[1]; p = [0, 0, 0]; sh = [1];\n"
        "  s = qvconvpoint(x, p, sh, 0); }");
    EXPECT_FLOAT_EQ(point.At(0, 0, 1), 0.25f);
    // a has no cells: no elements, only the threshold.
    Source empty("s(x[3], a[0]) { array p[3]; p = [0, 0, 0]; s = qvconvpoint(x, p, a, 0.5); }");
    EXPECT_EQ(empty.At(1, 2, 3), -0.5f);
    Source mesh(
        "s(x[3], a[0]) { array v[12], i[6], t[18], sh[2];\n"
        "  v = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5]; i = [1, 2, 3, 1, 3, 4];\n"
        "  t = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0.5]; sh = [1, 2];\n"
        "  s = qvconvmesh(x, v, i, sh, 0) - qvconvtriangle(x, t, sh, 0); }");
    EXPECT_NEAR(mesh.At(0.4f, 0.6f, 0.3f), 0.0f, 1e-6f);
    // The sweep is limited for the computation only: a second run sees the same 400.
    Source arcs(
        "s(x[3], a[0]) { array c[3], r[1], w[1], n[3], f[1], sh[1], w2[1];\n"
        "  c = [0, 0, 0]; r = [2]; w = [400]; w2 = [360]; n = [0, 0, 1]; f = [10]; sh = [1];\n"
        "  s = qvconvarc(x, c, r, w, n, f, sh, 0) - qvconvarc(x, c, r, w2, n, f, sh, 0) +\n"
        "    w[1]; }");
    EXPECT_EQ(arcs.At(1, 1, 0.5f), 400.0f);
    EXPECT_EQ(arcs.At(1, 1, 0.5f), 400.0f);
}

}  // namespace
}  // namespace quarvel
