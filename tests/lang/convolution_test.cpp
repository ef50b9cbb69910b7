#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lang/builtin_rows.h"
#include "lang/builtin_table.h"
#include "lang/builtins.h"
#include "lang/compiler.h"
#include "lang/evaluator.h"
#include "lang/fast_atan.h"
#include "lang/row_evaluator.h"
#include "tests/lang/builtin_fixture.h"
#include "tests/lang/compile_helpers.h"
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

// ---- The arc tangents

// Distance in units in the last place of expected (the spacing of doubles at |expected|).
double Ulps(double value, double expected)
{
    if (value == expected) {
        return 0.0;
    }
    const double a = std::fabs(expected);
    return std::fabs(value - expected) / (std::nextafter(a, INFINITY) - a);
}

std::uint64_t Bits64(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

constexpr double kAtanUlps = 2.0;  // the bound lang/fast_atan.h states

TEST(FastAtan, SpecialArgumentsGetTheLibraryValuesBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double subnormal = std::numeric_limits<double>::denorm_min();
    for (double x : {0.0, -0.0, inf, -inf, 1.0, -1.0, subnormal, -subnormal, 3e-310, 1e-200, 1e-9,
                     1e300, -1e300, std::numeric_limits<double>::max(), 1e16, -1e17}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Bits64(FastAtan(x)), Bits64(std::atan(x)));
    }
    EXPECT_TRUE(std::isnan(FastAtan(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(FastAtan(-std::numeric_limits<double>::quiet_NaN())));
}

TEST(FastAtan, StaysWithinItsBoundEverywhere)
{
    double worst = 0.0;
    double worstAt = 0.0;
    auto check = [&](double x) {
        const double e = Ulps(FastAtan(x), std::atan(x));
        if (e > worst) {
            worst = e;
            worstAt = x;
        }
    };
    // Densely over [−8, 8], where every range of the reduction lies.
    for (int i = -2000000; i <= 2000000; ++i) {
        check(i * 4e-6);
    }
    // Logarithmically over the whole range of doubles, both signs.
    for (int i = 0; i <= 1200000; ++i) {
        const double x = std::pow(10.0, -307.0 + 614.0 * i / 1200000.0);
        check(x);
        check(-x);
    }
    // Around the ends of the reduction's ranges (tan π/8, tan 3π/8) and 1, by single ulps.
    for (double edge : {0.41421356237309503, 2.414213562373095, 1.0, 0.5, 2.0}) {
        double below = edge;
        double above = edge;
        for (int k = 0; k < 2000; ++k) {
            check(below);
            check(-above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 10.0);
        }
    }
    EXPECT_LE(worst, kAtanUlps) << "at " << worstAt;
}

TEST(FastAtan2, QuadrantsSignedZerosAndInfinities)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Exact: the axes, the zeros and the infinities (libm's values, sign included).
    const double exact[][2] = {
        {0.0, 0.0},      {-0.0, 0.0},     {0.0, -0.0}, {-0.0, -0.0}, {0.0, 2.0},  {-0.0, 2.0},
        {0.0, -2.0},     {-0.0, -2.0},    {3.0, 0.0},  {3.0, -0.0},  {-3.0, 0.0}, {-3.0, -0.0},
        {inf, inf},      {inf, -inf},     {-inf, inf}, {-inf, -inf}, {inf, 1.0},  {-inf, -1.0},
        {1.0, inf},      {-1.0, inf},     {1.0, -inf}, {-1.0, -inf}, {0.0, inf},  {-0.0, -inf},
        {1e-310, 1e300}, {1e300, 1e-310}, {1.0, 1.0},  {-1.0, -1.0}, {2.5, 2.5},
    };
    for (const auto& c : exact) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(Bits64(FastAtan2(c[0], c[1])), Bits64(std::atan2(c[0], c[1])));
    }
    for (const auto& c : {std::array<double, 2>{nan, 1.0},
                          {1.0, nan},
                          {nan, nan},
                          {nan, inf},
                          {inf, nan},
                          {0.0, nan}}) {
        EXPECT_TRUE(std::isnan(FastAtan2(c[0], c[1])));
    }
    // Every quadrant, round a circle and at ratios far from 1.
    double worst = 0.0;
    for (int i = 0; i < 400000; ++i) {
        const double angle = -3.2 + 6.4 * i / 400000.0;
        for (double r : {1e-200, 0.7, 3.0, 1e250}) {
            const double y = r * std::sin(angle);
            const double x = r * std::cos(angle);
            worst = std::max(worst, Ulps(FastAtan2(y, x), std::atan2(y, x)));
        }
    }
    for (int i = 0; i <= 20000; ++i) {
        const double q = std::pow(10.0, -300.0 + 600.0 * i / 20000.0);
        for (double sy : {1.0, -1.0}) {
            for (double sx : {1.0, -1.0}) {
                worst = std::max(worst, Ulps(FastAtan2(sy * q, sx), std::atan2(sy * q, sx)));
                worst = std::max(worst, Ulps(FastAtan2(sy, sx * q), std::atan2(sy, sx * q)));
            }
        }
    }
    EXPECT_LE(worst, kAtanUlps);
}

// The sum of two arc tangents as one: against the two from the C library, over every sign and
// size of the terms (sums past ±π/2, cancelling terms, a denominator far from the numerators).
// The error is bounded by the terms' size, as the two-term sum's is.
TEST(FastAtanSum, EqualsTheSumOfTwoArcTangents)
{
    const double values[] = {0.0,  -0.0, 1e-300, -3e-12, 0.25, -0.7,  1.0,   -1.0,
                             2.41, -5.5, 1e3,    -7e7,   1e15, 3e140, -3e140};
    double worst = 0.0;
    // Denominators from below the numerators to far above them, a subnormal one included.
    for (double d : {1e-310, 1e-200, 1e-6, 0.3, 1.0, 4.0, 1e9, 1e150, 1e300}) {
        for (double a : values) {
            for (double b : values) {
                if (std::fabs(a) > 1e150 * d || std::fabs(b) > 1e150 * d) {
                    continue;  // beyond the range it is made for
                }
                const double ta = std::atan(a / d);
                const double tb = std::atan(b / d);
                const double sum = FastAtanSum(a, b, d);
                const double scale = std::fabs(ta) + std::fabs(tb);
                if (scale == 0.0) {
                    EXPECT_EQ(sum, 0.0);
                    continue;
                }
                worst = std::max(worst, std::fabs(sum - (ta + tb)) / scale);
            }
        }
    }
    // Cancelling terms: atan(a/d) + atan(−a'/d) with a' a few ulps from a.
    for (double a : {0.3, 1.0, 17.0, 1e5}) {
        double b = -a;
        for (int k = 0; k < 8; ++k, b = std::nextafter(b, 0.0)) {
            const double ta = std::atan(a / 2.0);
            const double tb = std::atan(b / 2.0);
            worst = std::max(worst, std::fabs(FastAtanSum(a, b, 2.0) - (ta + tb)) /
                                        (std::fabs(ta) + std::fabs(tb)));
        }
    }
    EXPECT_LE(worst, 1e-15);

    // A denominator that overflowed (a kernel far away): what the two arc tangents give.
    EXPECT_EQ(FastAtanSum(3.0, -1e300, INFINITY), 0.0);
    EXPECT_TRUE(std::signbit(FastAtanSum(-3.0, -1.0, INFINITY)));
    EXPECT_TRUE(std::isnan(FastAtanSum(INFINITY, 1.0, INFINITY)));
    EXPECT_TRUE(std::isnan(FastAtanSum(1.0, 1.0, NAN)));
    // The top binade, 2^1023 and above.
    EXPECT_NEAR(FastAtanSum(1.7e308, 1.7e308, 1.7e308), 2.0 * std::atan(1.0), 1e-15);
    EXPECT_NEAR(FastAtanSum(-1e308, 3e307, 1.7e308),
                std::atan(-1e308 / 1.7e308) + std::atan(3e307 / 1.7e308), 1e-15);
}

// ---- Row forms against the evaluation functions

// One call of a convolution built-in over a row, built by hand: every array argument holds the
// same cells in every lane unless a test makes one cell vary; x varies per lane. The row form's
// result in each live lane must be the evaluation function's on that lane's own arguments.
class ConvRow
{
public:
    ConvRow& X(const std::vector<P3>& lanes)
    {
        m_xLanes = lanes;
        return Array({0, 0, 0});
    }
    ConvRow& Array(const std::vector<float>& values)
    {
        Arg a;
        a.array = true;
        a.values = values;
        m_args.push_back(a);
        return *this;
    }
    ConvRow& Real(float v)
    {
        Arg a;
        a.lanes.assign(kRowWidth, v);
        m_args.push_back(a);
        return *this;
    }
    // The last argument (the threshold) differs per lane.
    ConvRow& Thresholds(const std::vector<float>& lanes)
    {
        Arg a;
        a.lanes = lanes;
        m_args.push_back(a);
        return *this;
    }
    // Cell `cell` of array argument `arg` takes in lane j the value v(j).
    template <typename F>
    ConvRow& Vary(int arg, int cell, F v)
    {
        m_varying.push_back({arg, cell});
        std::vector<float>& lanes = m_varyingLanes.emplace_back(kRowWidth);
        for (int j = 0; j < kRowWidth; ++j) {
            lanes[static_cast<size_t>(j)] = v(j);
        }
        return *this;
    }

    // Runs the row form; returns what it returns, with the results in out (kRowWidth lanes,
    // NaN-filled before). Lanes in dead are not live, and their x is NaN.
    int Run(BuiltinRowFn fn, int n, const std::vector<int>& dead, std::vector<float>& out)
    {
        Build(n, dead);
        out.assign(kRowWidth, std::numeric_limits<float>::quiet_NaN());
        BuiltinRowCall call;
        call.object = &m_object;
        call.n = n;
        call.firstLive = 0;
        while (m_live[static_cast<size_t>(call.firstLive)] == 0) {
            ++call.firstLive;
        }
        call.args = m_argColumns.data();
        call.argUniform = m_argUniform.data();
        call.frame = m_frame.data();
        call.cellUniform = m_cellUniform.data();
        call.live = m_live.data();
        call.out = out.data();
        std::vector<float> scratch(static_cast<size_t>(kBuiltinRowScratch) * kRowWidth);
        call.scratch = scratch.data();
        const EvalSettings settings = CurrentEvalSettings();
        call.eps = settings.eps;
        call.alpha = settings.alpha;
        return fn(call);
    }

    // The evaluation function at lane j alone.
    float Point(BuiltinEvalFn fn, int j) const
    {
        testing::BuiltinCall call;
        for (size_t k = 0; k < m_args.size(); ++k) {
            const Arg& a = m_args[k];
            if (!a.array) {
                call.Real(a.lanes[static_cast<size_t>(j)]);
                continue;
            }
            std::vector<float> cells = a.values;
            if (k == 0 && !m_xLanes.empty()) {
                const P3& x = m_xLanes[static_cast<size_t>(j) % m_xLanes.size()];
                cells = {static_cast<float>(x[0]), static_cast<float>(x[1]),
                         static_cast<float>(x[2])};
            }
            for (size_t v = 0; v < m_varying.size(); ++v) {
                if (m_varying[v].first == static_cast<int>(k)) {
                    cells[static_cast<size_t>(m_varying[v].second)] =
                        m_varyingLanes[v][static_cast<size_t>(j)];
                }
            }
            call.Array(cells);
        }
        return call.Eval(fn);
    }

private:
    struct Arg
    {
        bool array = false;
        std::vector<float> values;  // an array's cells
        std::vector<float> lanes;   // a real's value per lane
    };

    void Build(int n, const std::vector<int>& dead)
    {
        m_object = CompiledObject{};
        std::vector<int> bases;
        int cells = 0;
        for (const Arg& a : m_args) {
            if (a.array) {
                bases.push_back(cells);
                m_object.code.push_back(static_cast<int>(a.values.size()));
                m_object.code.push_back(cells);
                m_object.code.push_back(10);
                cells += static_cast<int>(a.values.size());
            } else {
                bases.push_back(-1);
            }
        }
        m_object.frameSize = cells;
        m_object.positions.assign(2 * m_object.code.size(), 0);
        m_frame.assign(static_cast<size_t>(cells) * kRowWidth, 0.0f);
        m_cellUniform.assign(static_cast<size_t>(cells), 1);
        m_live.assign(kRowWidth, 0);
        for (int j = 0; j < n; ++j) {
            m_live[static_cast<size_t>(j)] = 1;
        }
        for (int j : dead) {
            m_live[static_cast<size_t>(j)] = 0;
        }
        auto column = [&](int cell) {
            return m_frame.data() + static_cast<size_t>(cell) * kRowWidth;
        };
        int word = 0;
        for (size_t k = 0; k < m_args.size(); ++k) {
            if (!m_args[k].array) {
                continue;
            }
            const std::vector<float>& values = m_args[k].values;
            for (size_t c = 0; c < values.size(); ++c) {
                std::fill(column(bases[k] + static_cast<int>(c)),
                          column(bases[k] + static_cast<int>(c)) + kRowWidth, values[c]);
            }
            m_args[k].lanes.assign(kRowWidth, static_cast<float>(3 * word + 2));
            ++word;
        }
        if (!m_xLanes.empty()) {
            for (int i = 0; i < 3; ++i) {
                m_cellUniform[static_cast<size_t>(bases[0] + i)] = 0;
                for (int j = 0; j < kRowWidth; ++j) {
                    const P3& x = m_xLanes[static_cast<size_t>(j) % m_xLanes.size()];
                    column(bases[0] + i)[j] = m_live[static_cast<size_t>(j)]
                                                  ? static_cast<float>(x[static_cast<size_t>(i)])
                                                  : std::numeric_limits<float>::quiet_NaN();
                }
            }
        }
        for (size_t v = 0; v < m_varying.size(); ++v) {
            const int cell = bases[static_cast<size_t>(m_varying[v].first)] + m_varying[v].second;
            m_cellUniform[static_cast<size_t>(cell)] = 0;
            std::copy(m_varyingLanes[v].begin(), m_varyingLanes[v].end(), column(cell));
        }
        // Last argument first, as the evaluator passes them.
        m_argColumns.clear();
        m_argUniform.clear();
        for (size_t k = m_args.size(); k-- > 0;) {
            const std::vector<float>& lanes = m_args[k].lanes;
            m_argColumns.push_back(lanes.data());
            bool same = true;
            for (int j = 0; j < n; ++j) {
                same = same && (m_live[static_cast<size_t>(j)] == 0 ||
                                lanes[static_cast<size_t>(j)] == lanes[0]);
            }
            m_argUniform.push_back(same ? 1 : 0);
        }
    }

    std::vector<P3> m_xLanes;
    std::vector<Arg> m_args;
    std::vector<std::pair<int, int>> m_varying;
    std::vector<std::vector<float>> m_varyingLanes;
    CompiledObject m_object;
    std::vector<float> m_frame;
    std::vector<unsigned char> m_cellUniform;
    std::vector<unsigned char> m_live;
    std::vector<const float*> m_argColumns;
    std::vector<unsigned char> m_argUniform;
};

int RowOf(BuiltinEvalFn fn)
{
    for (int row = 0; row < kBuiltinRowCount; ++row) {
        if (BuiltinTable[row].evaluate == fn) {
            return row;
        }
    }
    return -1;
}

std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Points round the skeletons of kRowCases: a line through them, the skeleton's own corners and
// centres, points near a triangle's face and an arc's centre.
std::vector<P3> RowPoints()
{
    std::vector<P3> points;
    for (int i = 0; i < 120; ++i) {
        points.push_back({-3.0 + 6.0 * i / 119, 0.25, -0.5});
    }
    const P3 special[] = {{0, 0, 0},   {1, 0, 0},      {0, 1, 0},        {0, 0, 1},
                          {1, 1, 0},   {0.5, 0.5, 0},  {0.3, 0.2, 1e-7}, {2, 2, 2},
                          {-2, -2, 2}, {1e4, -3e3, 7}, {0, 0, -1e-30}};
    points.insert(points.end(), std::begin(special), std::end(special));
    std::uint32_t seed = 99;
    while (points.size() < kRowWidth) {
        P3 p;
        for (double& c : p) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<double>(seed >> 8) / 16777216.0 * 5.0 - 2.5;
        }
        points.push_back(p);
    }
    return points;
}

struct RowCase
{
    const char* name;
    BuiltinEvalFn fn;
    std::vector<std::vector<float>> arrays;  // after x, before S
    std::vector<float> s;
};

// Ordinary and degenerate elements of every kind, side by side in one call.
const RowCase kRowCases[] = {
    {"points", EvalConvPoint, {{0, 0, 0, 1, 0, 0, 0.5f, -1, 2}}, {1, 0.5f, 0}},
    {"lines",
     EvalConvLine,
     {{0, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 0}, {1, 0, 0, 0, 1, 1, 1, 1, 1, 2, 0, 3}},
     {1, 2.5f, 1, 0}},  // the third has coinciding ends, the fourth s = 0
    {"curve",
     EvalConvCurve,
     {{0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0.5f, -1, 2, 0}},
     {1.5f, 1, 0.5f, 3}},
    {"triangles",
     EvalConvTriangle,
     {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0.5f, 1.5f, 0.3f, 0, 0, 0, 1, 1,
       1, 3, 3, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 6, 0, 0,    5,    2,    0, 0, 0, 0}},
     {1, 1.3f, 1, 1, 0}},  // collinear, coinciding corners, s = 0
    {"mesh",
     EvalConvMesh,
     {{2, 2, 2, 2, -2, -2, -2, 2, -2, -2, -2, 2}, {1, 2, 3, 1, 4, 2, 1, 3.9f, 4, 2, 4, 3, 1, 1, 2}},
     {1, 1, 2, 0.5f, 1}},  // a last triangle with a repeated corner
    {"arcs",
     EvalConvArc,
     {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0},
      {6, 1, 2, 1},
      {360, 90, 200, 400},
      {0, 0, 1, 1, 0, 0, 0, 0, 1, 0.3f, 0.4f, 1},
      {0, 90, 45, -30}},
     {1.5f, 1, 2, 0.7f}},
};

ConvRow MakeRow(const RowCase& c, const std::vector<P3>& points)
{
    ConvRow row;
    row.X(points);
    for (const auto& a : c.arrays) {
        row.Array(a);
    }
    std::vector<float> thresholds(kRowWidth);
    for (int j = 0; j < kRowWidth; ++j) {
        thresholds[static_cast<size_t>(j)] = j % 3 == 0 ? 0.5f : 0.0f;
    }
    row.Array(c.s).Thresholds(thresholds);
    return row;
}

// Every live lane's bits against the evaluation function alone at that lane.
void ExpectLanesMatchPoints(const ConvRow& row, BuiltinEvalFn fn, const std::vector<float>& out,
                            int n, const std::vector<int>& dead)
{
    int reported = 0;
    for (int j = 0; j < n; ++j) {
        if (std::find(dead.begin(), dead.end(), j) != dead.end()) {
            continue;
        }
        const float point = row.Point(fn, j);
        if (Bits(point) != Bits(out[static_cast<size_t>(j)]) && reported++ < 5) {
            ADD_FAILURE() << "lane " << j << ": point " << point << ", row "
                          << out[static_cast<size_t>(j)];
        }
    }
}

TEST(ConvolutionRows, EveryLaneAsItsPointOnEveryPath)
{
    const std::vector<P3> points = RowPoints();
    const std::vector<int> dead = {3, 77, 200};
    for (const float eps : {1e-6f, 0.3f}) {
        ASSERT_TRUE(SetEps(eps));
        for (int path = 0; path < kRowPathCount; ++path) {
            if (!RowPathSupported(path)) {
                continue;
            }
            SCOPED_TRACE(RowPathName(path));
            for (const RowCase& c : kRowCases) {
                SCOPED_TRACE(c.name);
                const BuiltinRowFn fn = BuiltinRowFunction(RowOf(c.fn), path);
                ASSERT_NE(fn, nullptr);
                for (int n : {kRowWidth, 37, 4}) {
                    SCOPED_TRACE(n);
                    ConvRow row = MakeRow(c, points);
                    std::vector<float> out;
                    ASSERT_EQ(row.Run(fn, n, dead, out), 1);
                    ExpectLanesMatchPoints(row, c.fn, out, n, dead);
                }
            }
        }
    }
    SetEps(1e-6f);
}

TEST(ConvolutionRows, RefusalsAsThePointsGiveThem)
{
    const std::vector<P3> points = RowPoints();
    for (int path = 0; path < kRowPathCount; ++path) {
        if (!RowPathSupported(path)) {
            continue;
        }
        SCOPED_TRACE(RowPathName(path));
        for (const RowCase& c : kRowCases) {
            SCOPED_TRACE(c.name);
            const BuiltinRowFn fn = BuiltinRowFunction(RowOf(c.fn), path);
            // One cell less in any array, no elements (an empty S), and an x of 2 or 4 cells.
            std::vector<RowCase> variants;
            for (size_t k = 0; k < c.arrays.size(); ++k) {
                RowCase shorter = c;
                shorter.arrays[k].pop_back();
                variants.push_back(shorter);
            }
            RowCase empty = c;
            empty.s = {};
            variants.push_back(empty);
            for (const RowCase& v : variants) {
                ConvRow row = MakeRow(v, points);
                std::vector<float> out;
                ASSERT_EQ(row.Run(fn, kRowWidth, {}, out), 1);
                ExpectLanesMatchPoints(row, v.fn, out, kRowWidth, {});
            }
            for (const std::vector<float>& x :
                 {std::vector<float>{0.1f, 0.2f}, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}}) {
                ConvRow row;
                row.Array(x);
                for (const auto& a : c.arrays) {
                    row.Array(a);
                }
                row.Array(c.s).Real(0.25f);
                std::vector<float> out;
                ASSERT_EQ(row.Run(fn, 40, {}, out), 1);
                EXPECT_EQ(out[5], kInvalidArgument);
                ExpectLanesMatchPoints(row, c.fn, out, 40, {});
            }
        }
    }
    // Vertex numbers outside the vertex array refuse the whole call.
    for (float bad : {0.0f, 5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        RowCase mesh = kRowCases[4];
        mesh.arrays[1][4] = bad;
        ConvRow row = MakeRow(mesh, points);
        std::vector<float> out;
        ASSERT_EQ(row.Run(BuiltinRowFunction(RowOf(EvalConvMesh), 0), kRowWidth, {}, out), 1);
        EXPECT_EQ(out[0], kInvalidArgument);
        ExpectLanesMatchPoints(row, EvalConvMesh, out, kRowWidth, {});
    }
}

// A skeleton cell that differs between lanes leaves the call to the lane-by-lane path, having
// written nothing.
TEST(ConvolutionRows, SkeletonsThatVaryGoLaneByLane)
{
    const std::vector<P3> points = RowPoints();
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        const BuiltinRowFn fn = BuiltinRowFunction(RowOf(c.fn), kRowPathBaseline);
        for (int arg = 1; arg <= static_cast<int>(c.arrays.size()) + 1; ++arg) {
            SCOPED_TRACE(arg);
            ConvRow row = MakeRow(c, points);
            row.Vary(arg, 0, [](int j) { return 1.0f + 0.01f * static_cast<float>(j); });
            std::vector<float> out;
            EXPECT_EQ(row.Run(fn, kRowWidth, {}, out), 0);
            for (float v : out) {
                ASSERT_TRUE(std::isnan(v)) << "the refused call wrote a result";
            }
        }
    }
}

// The examples' skeletons and skeletons computed per point, through the row evaluator on every
// path against EvaluateObject point by point.
TEST(ConvolutionRows, ObjectsThroughTheRowEvaluator)
{
    const char* source = R"(
ring(x[3], a[1]) { array c[6], r[2], w[2], n[6], f[2], s[2]; c = [0, 0, 0, 0, 0, 0]; r = [6, 6];
  w = [360, 180]; n = [0, 0, 1, 1, 0, 0]; f = [0, 90]; s = [1.5, 1.5];
  ring = qvconvarc(x, c, r, w, n, f, s, 0.08); }
tetra(x[3], a[1]) { array v[12], t[12], s[4]; v = [2, 2, 2, 2, -2, -2, -2, 2, -2, -2, -2, 2];
  t = [1, 2, 3, 1, 4, 2, 1, 3, 4, 2, 4, 3]; s = [1, 1, 1, 1];
  tetra = qvconvmesh(x, v, t, s, 1); }
stick(x[3], a[1]) { array sp[9], ss[2], b[6], e[6], ls[2], h[3], hs[1];
  sp = [0, 0, -3, 0, 0.4, 0, 0, 0, 2.5]; ss = [1.2, 1.2]; b = [0, 0, 2, 0, 0, -3];
  e = [-3.5, 0, 0.5, 1.5, 0, -7.5]; ls = [1.5, 1.5]; h = [0, 0, 4]; hs = [0.8];
  stick = qvconvcurve(x, sp, ss, 0) + qvconvline(x, b, e, ls, 0) + qvconvpoint(x, h, hs, 0.4); }
fan(x[3], a[1]) { array t[18], s[2];
  t = [0, 0, 0, 6, 0, 0, 5, 2, 0, 0, 0, 0, -3, 5.2, 0, -4.2, 3.3, 0];
  s = [1, 1]; s[2] = a[1]; fan = qvconvtriangle(x, t, s, x[3]); }
moving(x[3], a[1]) { array c[3], r[1], w[1], n[3], f[1], s[1], v[9], i[3];
  c = [0, 0, 0]; c[1] = a[1]; r = [1]; w = [250]; n = [0, 1, 0]; f = [0]; f[1] = a[1] * 40; s = [1];
  v = [0, 0, 0, 1, 0, 0, 0, 1, 0]; v[5] = a[1]; i = [1, 2, 3];
  moving = qvconvarc(x, c, r, w, n, f, s, 0) + qvconvmesh(x, v, i, s, 0) +
    qvconvtriangle(x, v, s, 0); }
)";
    testing::Compiled compiled = testing::Compile(source);
    ASSERT_EQ(compiled.FirstError(), "");
    const std::vector<P3> lanes = RowPoints();
    for (int path = 0; path < kRowPathCount; ++path) {
        if (!RowPathSupported(path)) {
            continue;
        }
        SCOPED_TRACE(RowPathName(path));
        for (const auto& object : compiled.objects) {
            SCOPED_TRACE(object->name);
            RowWorkspace ws;
            ASSERT_EQ(ws.Init(*object), 1);
            std::vector<float> frame(
                static_cast<size_t>(object->frameSize + object->calleeFrameNeed));
            std::vector<int> flags(frame.size());
            // a[1] the same along a row (the polygonizer's rows), then different per point.
            for (int pass = 0; pass < 2; ++pass) {
                auto a1 = [&](int j) {
                    return pass == 0 ? 0.75f : 0.5f + 0.01f * static_cast<float>(j % 7);
                };
                for (int j = 0; j < kRowWidth; ++j) {
                    for (int i = 0; i < 3; ++i) {
                        ws.Input(i)[j] = static_cast<float>(
                            4.0 * lanes[static_cast<size_t>(j)][static_cast<size_t>(i)]);
                    }
                    ws.Input(3)[j] = a1(j);
                }
                float results[kRowWidth];
                int ok[kRowWidth];
                RunError errors[kRowWidth];
                ASSERT_EQ(EvaluateObjectRowOnPath(path, ws, kRowWidth, CurrentEvalSettings(),
                                                  results, ok, errors),
                          1);
                int reported = 0;
                for (int j = 0; j < kRowWidth; ++j) {
                    std::fill(frame.begin(), frame.end(), 0.0f);
                    std::fill(flags.begin(), flags.end(), 1);
                    for (int i = 0; i < 4; ++i) {
                        frame[static_cast<size_t>(i)] = ws.Input(i)[j];
                    }
                    float value = 0.0f;
                    RunError error;
                    ASSERT_EQ(EvaluateObject(*object, frame.data(), flags.data(), value, error), 1);
                    ASSERT_EQ(ok[j], 1);
                    if (Bits(value) != Bits(results[j]) && reported++ < 5) {
                        ADD_FAILURE() << "pass " << pass << " lane " << j << ": point " << value
                                      << ", row " << results[j];
                    }
                }
            }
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
