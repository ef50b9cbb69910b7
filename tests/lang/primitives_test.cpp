// Geometric primitives called directly through the built-in fixture: known values at analytic
// points, the guarded arguments, and the refusal of arrays shorter than what a primitive reads.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "tests/lang/builtin_fixture.h"
#include "tests/lang/source_fixture.h"

namespace quarvel {
namespace {

// One argument of a call: an array or a real.
struct ArgValue
{
    bool isArray;
    std::vector<float> cells;
    float real;
};
ArgValue Arr(std::vector<float> cells)
{
    return {true, std::move(cells), 0.0f};
}
ArgValue Num(float v)
{
    return {false, {}, v};
}

float Call(BuiltinEvalFn fn, const std::vector<ArgValue>& args)
{
    testing::BuiltinCall call;
    for (const ArgValue& a : args) {
        if (a.isArray) {
            call.Array(a.cells);
        } else {
            call.Real(a.real);
        }
    }
    return call.Eval(fn);
}

struct Case
{
    const char* name;
    BuiltinEvalFn fn;
    std::vector<ArgValue> args;
    double expected;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float v = Call(c.fn, c.args);
        EXPECT_NEAR(v, c.expected, 1e-5 * std::fmax(1.0, std::fabs(c.expected)));
    }
}

// The intersection with alpha = 0, as the Bézier and B-spline primitives combine their parts.
double RAnd(double p, double q)
{
    return p + q - std::sqrt(p * p + q * q);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using testing::AlphaGuard;

TEST(Quadrics, KnownValues)
{
    const auto c0 = Arr({0, 0, 0});
    RunCases({
        // Sphere about (1, 2, 3): 1 at the centre, 0 on the surface, negative outside.
        {"sphere centre", EvalSphere, {Arr({1, 2, 3}), Arr({1, 2, 3}), Num(1)}, 1},
        {"sphere surface", EvalSphere, {Arr({2, 2, 3}), Arr({1, 2, 3}), Num(1)}, 0},
        {"sphere outside", EvalSphere, {Arr({1, 2, 5}), Arr({1, 2, 3}), Num(1)}, -3},
        {"sphere long centre", EvalSphere, {Arr({0, 0, 0}), Arr({0, 0, 0, 9}), Num(2)}, 4},
        // Cylinders ignore the coordinate along their axis.
        {"cylinder x", EvalCylinderX, {Arr({100, 1, 1}), c0, Num(2)}, 2},
        {"cylinder y", EvalCylinderY, {Arr({1, 100, 1}), c0, Num(2)}, 2},
        {"cylinder z", EvalCylinderZ, {Arr({1, 1, 100}), c0, Num(2)}, 2},
        {"cylinder z off axis", EvalCylinderZ, {Arr({3, 1, 0}), c0, Num(2)}, -6},
        // Double cones: radius / height = R; the apex is on the surface.
        {"cone x", EvalConeX, {Arr({2, 0.5f, 0.5f}), c0, Num(0.5f)}, 2},
        {"cone y", EvalConeY, {Arr({0.5f, -2, 0.5f}), c0, Num(0.5f)}, 2},
        {"cone z", EvalConeZ, {Arr({0.5f, 0.5f, 2}), c0, Num(0.5f)}, 2},
        {"cone z apex", EvalConeZ, {Arr({1, 1, 1}), Arr({1, 1, 1}), Num(0.5f)}, 0},
        {"cone z outside", EvalConeZ, {Arr({1, 0, 0}), c0, Num(0.5f)}, -4},
        // Tori with R = 2, r = 0.5: 0.25 on the core circle, r² - R² at the centre.
        {"torus z core", EvalTorusZ, {Arr({2, 0, 0}), c0, Num(2), Num(0.5f)}, 0.25},
        {"torus z core diagonal",
         EvalTorusZ,
         {Arr({1, 1, 5}), Arr({1 - std::sqrt(2.0f), 1 - std::sqrt(2.0f), 5}), Num(2), Num(0.5f)},
         0.25},
        {"torus z centre", EvalTorusZ, {Arr({0, 0, 0}), c0, Num(2), Num(0.5f)}, -3.75},
        {"torus z on its axis", EvalTorusZ, {Arr({0, 0, 2}), c0, Num(2), Num(0.5f)}, -7.75},
        {"torus z tube surface", EvalTorusZ, {Arr({2.5f, 0, 0}), c0, Num(2), Num(0.5f)}, 0},
        {"torus x core", EvalTorusX, {Arr({0, 0, 2}), c0, Num(2), Num(0.5f)}, 0.25},
        {"torus x on its axis", EvalTorusX, {Arr({2, 0, 0}), c0, Num(2), Num(0.5f)}, -7.75},
        {"torus y core", EvalTorusY, {Arr({0, 0, -2}), c0, Num(2), Num(0.5f)}, 0.25},
        {"torus y on its axis", EvalTorusY, {Arr({0, 2, 0}), c0, Num(2), Num(0.5f)}, -7.75},
        // Elliptic cylinders and cones with a = 2, b = 4 on the two axes across, in order.
        {"ellcyl x", EvalEllCylX, {Arr({9, 1, 2}), c0, Num(2), Num(4)}, 0.5},
        {"ellcyl y", EvalEllCylY, {Arr({1, 9, 2}), c0, Num(2), Num(4)}, 0.5},
        {"ellcyl z", EvalEllCylZ, {Arr({1, 2, 9}), c0, Num(2), Num(4)}, 0.5},
        {"ellcyl z surface", EvalEllCylZ, {Arr({0, 4, 0}), c0, Num(2), Num(4)}, 0},
        {"ellcone x", EvalEllConeX, {Arr({1, 1, 2}), c0, Num(2), Num(4)}, 0.5},
        {"ellcone y", EvalEllConeY, {Arr({1, 1, 2}), c0, Num(2), Num(4)}, 0.5},
        {"ellcone z", EvalEllConeZ, {Arr({1, 2, 1}), c0, Num(2), Num(4)}, 0.5},
        // Ellipsoid with semi-axes 2, 3, 4.
        {"ellipsoid inside", EvalEllipsoid, {Arr({1, 0, 0}), c0, Num(2), Num(3), Num(4)}, 0.75},
        {"ellipsoid surface", EvalEllipsoid, {Arr({0, 3, 0}), c0, Num(2), Num(3), Num(4)}, 0},
        {"ellipsoid outside", EvalEllipsoid, {Arr({0, 0, 8}), c0, Num(2), Num(3), Num(4)}, -3},
        // Superellipsoid: s1 = s2 = 2 is the octahedron |x| + |y| + |z| <= 1; s2 = 2 with s1 = 1
        // has a diamond cross-section and a round profile.
        {"superell octahedron",
         EvalSuperEll,
         {Arr({0.5f, -0.25f, 0}), c0, Num(1), Num(1), Num(1), Num(2), Num(2)},
         0.25},
        {"superell octahedron z",
         EvalSuperEll,
         {Arr({0, 0, -0.5f}), c0, Num(1), Num(1), Num(1), Num(2), Num(2)},
         0.5},
        {"superell mixed",
         EvalSuperEll,
         {Arr({0.25f, 0.25f, 0.5f}), c0, Num(1), Num(1), Num(1), Num(1), Num(2)},
         0.5},
    });
}

TEST(Quadrics, SuperellipsoidWithUnitExponentsIsTheEllipsoid)
{
    const std::vector<std::vector<float>> points = {
        {0, 0, 0}, {1, 1, 1}, {-2, 0.5f, 3}, {0.3f, -2.9f, 0}, {5, -5, 5}};
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        const float ell = Call(EvalEllipsoid, {Arr(p), Arr({0.5f, 0, -1}), Num(2), Num(3), Num(4)});
        const float sup = Call(
            EvalSuperEll, {Arr(p), Arr({0.5f, 0, -1}), Num(2), Num(3), Num(4), Num(1), Num(1)});
        EXPECT_NEAR(sup, ell, 1e-5 * std::fmax(1.0f, std::fabs(ell)));
    }
}

TEST(Block, AlphaJoinsTheThreeSlabs)
{
    const std::vector<ArgValue> centre = {Arr({0.5f, 0.5f, 0.5f}), Arr({0, 0, 0}), Num(1), Num(1),
                                          Num(1)};
    {
        AlphaGuard alpha(1.0f);
        EXPECT_FLOAT_EQ(Call(EvalBlock, centre), 0.25f);
        // The smallest slab wins: x is near its face.
        EXPECT_NEAR(
            Call(EvalBlock, {Arr({1.9f, 1.5f, 0.5f}), Arr({1, 1, 0}), Num(1), Num(1), Num(1)}),
            0.9 * 0.1, 1e-6);
    }
    {
        AlphaGuard alpha(0.0f);
        // t = 0.5 - sqrt(0.125), then t + 0.25 - sqrt(t² + 0.0625).
        const double t = 0.5 - std::sqrt(0.125);
        const double expected = t + 0.25 - std::sqrt(t * t + 0.0625);
        EXPECT_NEAR(Call(EvalBlock, centre), expected, 1e-6);
        EXPECT_LT(expected, 0.25);
        EXPECT_LT(Call(EvalBlock, {Arr({2, 0.5f, 0.5f}), Arr({0, 0, 0}), Num(1), Num(1), Num(1)}),
                  0.0f);
        // Corner on the surface; a zero edge is allowed and leaves no inside.
        EXPECT_NEAR(Call(EvalBlock, {Arr({0, 0, 0}), Arr({0, 0, 0}), Num(1), Num(1), Num(1)}), 0,
                    1e-7);
        EXPECT_LE(Call(EvalBlock, {Arr({0.5f, 0.5f, 0}), Arr({0, 0, 0}), Num(1), Num(1), Num(0)}),
                  0.0f);
    }
    {
        // With Alpha = -1 the radicands are perfect squares; no NaN from rounding.
        AlphaGuard alpha(-1.0f);
        const float v =
            Call(EvalBlock, {Arr({0.3f, 0.3f, 0.3f}), Arr({0, 0, 0}), Num(1), Num(1), Num(1)});
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(Blobs, KnownValues)
{
    const double e = std::exp(-1.0);
    RunCases({
        // Blobby: b·exp(-a·r²) - T.
        {"blobby centre",
         EvalBlobby,
         {Arr({0, 0, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({1}), Arr({2}), Num(0.5f)},
         1.5},
        {"blobby r = 1",
         EvalBlobby,
         {Arr({0, 1, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({1}), Arr({2}), Num(0.5f)},
         2 * e - 0.5},
        {"blobby two",
         EvalBlobby,
         {Arr({1, 0, 0}), Arr({0, 2}), Arr({0, 0}), Arr({0, 0}), Arr({1, 1}), Arr({1, 1}), Num(0)},
         2 * e},
        {"blobby longer arrays",
         EvalBlobby,
         {Arr({0, 0, 1}), Arr({0}), Arr({0, 7}), Arr({0, 7}), Arr({1, 7}), Arr({3, 7}), Num(0)},
         3 * e},
        // Metaball with b = 1, R = 3: 1 - 3(r/R)² up to R/3, 1.5(1 - r/R)² up to R, then 0.
        {"metaball centre",
         EvalMetaball,
         {Arr({0, 0, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({1}), Arr({3}), Num(0.25f)},
         0.75},
        {"metaball R/3",
         EvalMetaball,
         {Arr({1, 0, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({1}), Arr({3}), Num(0)},
         2.0 / 3.0},
        {"metaball 2R/3",
         EvalMetaball,
         {Arr({0, 2, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({1}), Arr({3}), Num(0)},
         1.0 / 6.0},
        {"metaball at R",
         EvalMetaball,
         {Arr({0, 0, 3}), Arr({0}), Arr({0}), Arr({0}), Arr({1}), Arr({3}), Num(0.1f)},
         -0.1},
        {"metaball radius 0 ignored",
         EvalMetaball,
         {Arr({0, 0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({1, 5}), Arr({3, 0}), Num(0)},
         1},
        {"metaball negative radius ignored",
         EvalMetaball,
         {Arr({0, 0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({1, 5}), Arr({3, -2}), Num(0)},
         1},
        // Soft objects with R = 2: 1 at the centre, 0.5 at half the radius, 0 from R on.
        {"soft centre",
         EvalSoft,
         {Arr({0, 0, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({2}), Num(0.5f)},
         0.5},
        {"soft half radius",
         EvalSoft,
         {Arr({1, 0, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({2}), Num(0)},
         0.5},
        {"soft at R",
         EvalSoft,
         {Arr({0, 2, 0}), Arr({0}), Arr({0}), Arr({0}), Arr({2}), Num(0)},
         0},
        {"soft beyond R",
         EvalSoft,
         {Arr({0, 0, 5}), Arr({0}), Arr({0}), Arr({0}), Arr({2}), Num(0.5f)},
         -0.5},
        {"soft radius 0 at its centre",
         EvalSoft,
         {Arr({0, 0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({2, 0}), Num(0)},
         1},
        // Field-mapped blobs: T - d / (1 + r²/w²), blobs with w <= Eps skipped.
        {"fmapblob",
         EvalFmapBlob,
         {Arr({0, 0, 1}), Num(3), Arr({0}), Arr({0}), Arr({0}), Arr({2}), Arr({1})},
         2},
        {"fmapblob centre",
         EvalFmapBlob,
         {Arr({1, 1, 1}), Num(3), Arr({1}), Arr({1}), Arr({1}), Arr({2}), Arr({1})},
         1},
        {"fmapblob w skipped",
         EvalFmapBlob,
         {Arr({0, 0, 0}), Num(3), Arr({0, 0}), Arr({0, 0}), Arr({0, 0}), Arr({2, 9}),
          Arr({1, 5e-7f})},
         1},
        {"fmapblob x of 4",
         EvalFmapBlob,
         {Arr({0, 0, 1, 99}), Num(3), Arr({0}), Arr({0}), Arr({0}), Arr({2}), Arr({1})},
         2},
    });
}

TEST(Blobs, ChecksRefuseAnEmptyArray)
{
    struct CheckCase
    {
        const char* name;
        BuiltinCheckFn fn;
        int argCount;
        int emptyArg;  // call position of the array that is given no cells
    };
    const CheckCase cases[] = {{"qvblobby b", CheckBlobby, 7, 5}, {"qvsoft R", CheckSoft, 6, 4}};
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int empty = 0; empty < 2; ++empty) {
            testing::BuiltinCall call;
            for (int k = 0; k + 1 < c.argCount; ++k) {
                call.Array(empty && k == c.emptyArg ? std::vector<float>{}
                                                    : std::vector<float>{1, 2, 3});
            }
            call.Real(0.5f);
            RunError error;
            const int ok = call.Check(c.fn, error);
            EXPECT_EQ(ok, empty ? 0 : 1);
            EXPECT_EQ(error.message == nullptr ? std::string() : std::string(error.message),
                      empty ? "Bad code is generated for object" : "");
        }
    }
}

TEST(Noise, ProductOfThreeWaves)
{
    // The value at (1, 2, 3) with A = 1, F = 0.7, P = 1.3, written out from the definition.
    const double f = 0.7f, p = 1.3f, k1 = 0.8547008547008548, k2 = 0.7407407407407407;
    const double sx = std::sin(f * 1), sy = std::sin(f * 2), sz = std::sin(f * 3);
    const double expected = (k1 * std::sin(p * sy + f * 3 * k2) + sz) *
                            (k1 * std::sin(p * sx + f * 2 * k2) + sy) *
                            (k1 * std::sin(p * sz + f * 1 * k2) + sx);
    EXPECT_NEAR(Call(EvalNoiseG, {Arr({1, 2, 3}), Num(1), Num(0.7f), Num(1.3f)}), expected, 1e-6);
    // Each of the three factors is linear in A.
    EXPECT_NEAR(Call(EvalNoiseG, {Arr({1, 2, 3}), Num(2), Num(0.7f), Num(1.3f)}), 8 * expected,
                1e-5);
    EXPECT_EQ(Call(EvalNoiseG, {Arr({0, 0, 0}), Num(1), Num(0.7f), Num(1.3f)}), 0.0f);
}

TEST(BezierPatch, BilinearPatchOverARectangle)
{
    // Rectangle x 0 .. 2, y 0 .. 1; h rows are x indexes: -1 at xmin, +1 at xmax.
    auto patch = [](float x, float y, float z) {
        return Call(EvalBezierPatch,
                    {Arr({x, y, z}), Num(2), Num(2), Arr({0, 0, 2, 1}), Arr({-1, -1, 1, 1})});
    };
    const double u = 0.9, v = 0.5;
    const double expected = RAnd(2 * u - 1, RAnd(u * (1 - u), v * (1 - v)));
    EXPECT_NEAR(patch(1.8f, 0.5f, 0), expected, 1e-6);
    EXPECT_GT(patch(1.8f, 0.5f, 0), 0.0f);
    EXPECT_LT(patch(0.2f, 0.5f, 0), 0.0f);
    EXPECT_EQ(patch(1.8f, 0.5f, 0), patch(1.8f, 0.5f, 50));  // z is not used
    EXPECT_NEAR(patch(2, 0.5f, 0), 0, 1e-7);                 // the rectangle's edge
    EXPECT_LT(patch(1.8f, 1.5f, 0), 0.0f);                   // beyond ymax
}

TEST(BezierPatch, HighestDegreeReproducesLinearData)
{
    // Degree 20 along x with h = i / 20: the Bernstein sum is u itself (linear precision), which
    // holds only if every binomial coefficient of the table is right.
    std::vector<float> h(21);
    for (int i = 0; i <= 20; ++i) {
        h[i] = static_cast<float>(i) / 20.0f;
    }
    for (double u : {0.1, 0.37, 0.5, 0.93}) {
        SCOPED_TRACE(u);
        const double v = 0.5;
        const float value = Call(EvalBezierPatch, {Arr({static_cast<float>(u), 0.5f, 0}), Num(21),
                                                   Num(1), Arr({0, 0, 1, 1}), Arr(h)});
        EXPECT_NEAR(value, RAnd(u, RAnd(u * (1 - u), v * (1 - v))), 1e-5);
    }
}

double G(double t)
{
    const double q = t * (1 - t);
    return q * (1 - q);
}

TEST(BezierVolume, ControlValuesVaryFastestAlongY)
{
    // L = 2 along x, M = 3 along z, N = 2 along y; h[(i·M + j)·N + k] = 6i + 2j + k is linear in
    // every index, so S = 6u + 2·(2w) + v.
    std::vector<float> h(12);
    for (int idx = 0; idx < 12; ++idx) {
        h[idx] = static_cast<float>(idx);
    }
    const std::vector<float> box = {0, 0, 0, 1, 1, 1};
    const double points[][3] = {{0.5, 0.25, 0.75}, {0.2, 0.9, 0.4}, {0.75, 0.5, 0.1}};
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        const double s = 6 * p[0] + 4 * p[2] + p[1];
        const double expected = RAnd(RAnd(RAnd(G(p[0]), G(p[1])), G(p[2])), s);
        const float value = Call(
            EvalBezierVolume,
            {Arr({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}),
             Num(2), Num(3), Num(2), Arr(box), Arr(h)});
        EXPECT_NEAR(value, expected, 1e-5);
    }
    // Outside the box the value is negative even where S is large.
    EXPECT_LT(
        Call(EvalBezierVolume, {Arr({1.5f, 0.5f, 0.5f}), Num(2), Num(3), Num(2), Arr(box), Arr(h)}),
        0.0f);
}

// A B-spline volume call over box x 0 .. 4, y and z -1 .. 1, at (px, 0, 0).
float BsplineAlongX(float px, int count, int order, const std::vector<float>& h)
{
    return Call(EvalBsplineVolume, {Arr({px, 0, 0}), Num(static_cast<float>(count)), Num(1), Num(1),
                                    Num(static_cast<float>(order)), Num(1), Num(1),
                                    Arr({0, -1, -1, 4, 1, 1}), Arr(h)});
}

double SlabsAlongX(double px)
{
    return RAnd(RAnd((4 - px) * px, 1), 1);
}

TEST(BsplineVolume, QuadraticBasisOverClampedKnots)
{
    // Four control values of order 3 (knots 0 0 0 1 2 2 2): at t = 0.5 the basis is
    // (0.25, 0.625, 0.125), at the inner knot t = 1 it is (0, 0.5, 0.5, 0).
    const std::vector<float> h = {1, 2, 4, 8};
    struct Row
    {
        float px;
        double s;
    };
    const Row rows[] = {{1, 2.0}, {2, 3.0}, {3, 4.75}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.px);
        EXPECT_NEAR(BsplineAlongX(r.px, 4, 3, h), RAnd(SlabsAlongX(r.px), r.s), 1e-5);
    }
    // Order = count is the Bézier curve: 0.25·1 + 0.5·2 + 0.25·4 at the middle.
    EXPECT_NEAR(BsplineAlongX(2, 3, 3, {1, 2, 4}), RAnd(SlabsAlongX(2), 2.25), 1e-5);
    // The closed last interval: on the far face (slabs 0) a negative last control value shows,
    // as R(0, S) = 2S.
    EXPECT_NEAR(BsplineAlongX(4, 4, 3, {1, 2, 4, -8}), -16, 1e-5);
    EXPECT_NEAR(BsplineAlongX(0, 4, 3, {-3, 2, 4, 8}), -6, 1e-5);
    // Outside the knot range every basis function is 0.
    EXPECT_NEAR(BsplineAlongX(5, 4, 3, h), RAnd(SlabsAlongX(5), 0), 1e-5);
}

TEST(BsplineVolume, ControlValuesVaryFastestAlongZ)
{
    // 2 × 2 × 2 of order 2: h[(i·Ny + j)·Nz + k] = 4i + 2j + k, so S = 4fx + 2fy + fz.
    std::vector<float> h(8);
    for (int idx = 0; idx < 8; ++idx) {
        h[idx] = static_cast<float>(idx);
    }
    const double p[3] = {0.5, 0.25, 0.75};
    double slab[3];
    for (int a = 0; a < 3; ++a) {
        slab[a] = (1 - p[a]) * p[a];
    }
    const double expected = RAnd(RAnd(RAnd(slab[0], slab[1]), slab[2]), 4 * p[0] + 2 * p[1] + p[2]);
    EXPECT_NEAR(Call(EvalBsplineVolume, {Arr({0.5f, 0.25f, 0.75f}), Num(2), Num(2), Num(2), Num(2),
                                         Num(2), Num(2), Arr({0, 0, 0, 1, 1, 1}), Arr(h)}),
                expected, 1e-5);
}

TEST(BsplineVolume, BasisSumsToOneForEveryOrder)
{
    // All control values 1: S = 1 wherever the point lies in the box.
    std::vector<float> h(30, 1.0f);
    for (int order = 1; order <= 21; order += 4) {
        for (float px : {0.3f, 1.7f, 2.0f, 3.99f}) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " x " << px);
            EXPECT_NEAR(BsplineAlongX(px, 30, order, h), RAnd(SlabsAlongX(px), 1), 1e-5);
        }
    }
}

TEST(ControlGrids, CountsBelowOneLeaveAnEmptySum)
{
    // A count that truncates to 0 or below sums over no control values: S = 0 and the value is
    // that of the bounding shape alone, whatever the other counts, orders and h.
    const double patchOutside = RAnd(0, RAnd(2 * (1 - 2), 0.5 * 0.5));
    const double volumeOutside = RAnd(RAnd(RAnd(G(2), G(0.5)), G(0.5)), 0);
    const double bsplineOutside = RAnd(SlabsAlongX(5), 0);
    const auto rect = Arr({0, 0, 1, 1});
    const auto box = Arr({0, 0, 0, 1, 1, 1});
    const auto h = Arr({7});
    RunCases({
        {"patch L 0 inside",
         EvalBezierPatch,
         {Arr({0.5f, 0.5f, 0}), Num(0), Num(1), rect, h},
         RAnd(0, RAnd(0.25, 0.25))},
        {"patch L 0", EvalBezierPatch, {Arr({2, 0.5f, 0}), Num(0), Num(1), rect, h}, patchOutside},
        {"patch L 0.9",
         EvalBezierPatch,
         {Arr({2, 0.5f, 0}), Num(0.9f), Num(5), rect, h},
         patchOutside},
        {"patch M -3",
         EvalBezierPatch,
         {Arr({2, 0.5f, 0}), Num(2), Num(-3), rect, h},
         patchOutside},
        {"patch M -inf",
         EvalBezierPatch,
         {Arr({2, 0.5f, 0}), Num(2), Num(-kInf), rect, h},
         patchOutside},
        {"volume N 0",
         EvalBezierVolume,
         {Arr({2, 0.5f, 0.5f}), Num(3), Num(3), Num(0), box, h},
         volumeOutside},
        {"bspline Nx 0",
         EvalBsplineVolume,
         {Arr({5, 0, 0}), Num(0), Num(1), Num(1), Num(4), Num(1), Num(1), Arr({0, -1, -1, 4, 1, 1}),
          h},
         bsplineOutside},
        {"bspline Nz -2",
         EvalBsplineVolume,
         {Arr({5, 0, 0}), Num(3), Num(1), Num(-2), Num(2), Num(1), Num(0),
          Arr({0, -1, -1, 4, 1, 1}), h},
         bsplineOutside},
    });
}

TEST(Primitives, UnusableArgumentsGiveTheInvalidValue)
{
    const auto p = Arr({0, 0, 0});
    const auto c = Arr({0, 0, 0});
    const auto one = Arr({0});
    const auto box = Arr({0, 0, 0, 1, 1, 1});
    const float tiny = 5e-7f;  // below Eps
    std::vector<Case> cases = {
        // Point of the wrong size, centre too short.
        {"sphere x of 2", EvalSphere, {Arr({0, 0}), c, Num(1)}, kInvalidArgument},
        {"sphere x of 4", EvalSphere, {Arr({0, 0, 0, 0}), c, Num(1)}, kInvalidArgument},
        {"sphere x missing", EvalSphere, {Arr({}), c, Num(1)}, kInvalidArgument},
        {"sphere centre of 2", EvalSphere, {p, Arr({0, 0}), Num(1)}, kInvalidArgument},
        {"torus centre of 1", EvalTorusY, {p, Arr({0}), Num(2), Num(1)}, kInvalidArgument},
        {"block corner of 2",
         EvalBlock,
         {p, Arr({0, 0}), Num(1), Num(1), Num(1)},
         kInvalidArgument},
        {"noise x of 2", EvalNoiseG, {Arr({0, 0}), Num(1), Num(1), Num(1)}, kInvalidArgument},
        // Parameters that count as zero.
        {"ellcyl a 0", EvalEllCylZ, {p, c, Num(0), Num(1)}, kInvalidArgument},
        {"ellcyl b tiny", EvalEllCylX, {p, c, Num(1), Num(tiny)}, kInvalidArgument},
        {"ellipsoid c3 0", EvalEllipsoid, {p, c, Num(1), Num(1), Num(0)}, kInvalidArgument},
        {"ellipsoid a tiny", EvalEllipsoid, {p, c, Num(-tiny), Num(1), Num(1)}, kInvalidArgument},
        {"superell s2 0",
         EvalSuperEll,
         {p, c, Num(1), Num(1), Num(1), Num(1), Num(0)},
         kInvalidArgument},
        {"superell b tiny",
         EvalSuperEll,
         {p, c, Num(1), Num(tiny), Num(1), Num(1), Num(1)},
         kInvalidArgument},
        {"cone ratio 0", EvalConeY, {p, c, Num(0)}, kInvalidArgument},
        {"ellcone b 0", EvalEllConeZ, {p, c, Num(1), Num(0)}, kInvalidArgument},
        {"block negative edge", EvalBlock, {p, c, Num(1), Num(-0.1f), Num(1)}, kInvalidArgument},
        // Blobs: no blob, per-blob arrays shorter than the count.
        {"blobby a short",
         EvalBlobby,
         {p, Arr({0, 1}), Arr({0, 1}), Arr({0, 1}), Arr({1}), Arr({1, 1}), Num(0)},
         kInvalidArgument},
        {"blobby no xc", EvalBlobby, {p, Arr({}), one, one, one, one, Num(0)}, kInvalidArgument},
        {"metaball R short",
         EvalMetaball,
         {p, Arr({0, 1}), Arr({0, 1}), Arr({0, 1}), Arr({1, 1}), Arr({1}), Num(0)},
         kInvalidArgument},
        {"soft zc short",
         EvalSoft,
         {p, Arr({0, 1}), Arr({0, 1}), Arr({0}), Arr({1, 1}), Num(0)},
         kInvalidArgument},
        {"soft x of 2", EvalSoft, {Arr({0, 0}), one, one, one, one, Num(0)}, kInvalidArgument},
        {"fmapblob w short",
         EvalFmapBlob,
         {p, Num(1), Arr({0, 1}), Arr({0, 1}), Arr({0, 1}), Arr({1, 1}), Arr({1})},
         kInvalidArgument},
        {"fmapblob x of 2",
         EvalFmapBlob,
         {Arr({0, 0}), Num(1), one, one, one, one, one},
         kInvalidArgument},
        // Bézier patch: counts out of range or not finite, short arrays, empty rectangle.
        {"patch degree 21",
         EvalBezierPatch,
         {p, Num(22), Num(1), Arr({0, 0, 1, 1}), Arr(std::vector<float>(22, 1))},
         kInvalidArgument},
        {"patch M NaN",
         EvalBezierPatch,
         {p, Num(1), Num(kNaN), Arr({0, 0, 1, 1}), one},
         kInvalidArgument},
        {"patch M infinite",
         EvalBezierPatch,
         {p, Num(1), Num(kInf), Arr({0, 0, 1, 1}), one},
         kInvalidArgument},
        {"patch M huge",
         EvalBezierPatch,
         {p, Num(1), Num(3e38f), Arr({0, 0, 1, 1}), one},
         kInvalidArgument},
        {"patch h short",
         EvalBezierPatch,
         {p, Num(2), Num(2), Arr({0, 0, 1, 1}), Arr({1, 1, 1})},
         kInvalidArgument},
        {"patch rectangle short",
         EvalBezierPatch,
         {p, Num(1), Num(1), Arr({0, 0, 1}), one},
         kInvalidArgument},
        {"patch rectangle empty",
         EvalBezierPatch,
         {p, Num(1), Num(1), Arr({0, 0, 0, 1}), one},
         kInvalidArgument},
        // Bézier volume.
        {"volume h short",
         EvalBezierVolume,
         {p, Num(2), Num(2), Num(2), box, Arr(std::vector<float>(7, 1))},
         kInvalidArgument},
        {"volume box short",
         EvalBezierVolume,
         {p, Num(1), Num(1), Num(1), Arr({0, 0, 0, 1, 1}), one},
         kInvalidArgument},
        {"volume box flat",
         EvalBezierVolume,
         {p, Num(1), Num(1), Num(1), Arr({0, 0, 0, 1, 1, 0}), one},
         kInvalidArgument},
        {"volume N 22",
         EvalBezierVolume,
         {p, Num(1), Num(1), Num(22), box, Arr(std::vector<float>(22, 1))},
         kInvalidArgument},
        {"volume L NaN",
         EvalBezierVolume,
         {p, Num(kNaN), Num(1), Num(1), box, one},
         kInvalidArgument},
        // B-spline volume: orders above their counts or 21, counts beyond the grid.
        {"bspline order above count",
         EvalBsplineVolume,
         {p, Num(2), Num(1), Num(1), Num(3), Num(1), Num(1), box, Arr({1, 1, 1})},
         kInvalidArgument},
        {"bspline order 0",
         EvalBsplineVolume,
         {p, Num(1), Num(1), Num(1), Num(1), Num(0), Num(1), box, one},
         kInvalidArgument},
        {"bspline order 22",
         EvalBsplineVolume,
         {p, Num(22), Num(1), Num(1), Num(22), Num(1), Num(1), box, Arr(std::vector<float>(22, 1))},
         kInvalidArgument},
        {"bspline grid above h",
         EvalBsplineVolume,
         {p, Num(2), Num(2), Num(2), Num(1), Num(1), Num(1), box, Arr(std::vector<float>(7, 1))},
         kInvalidArgument},
        {"bspline count huge",
         EvalBsplineVolume,
         {p, Num(1e20f), Num(1), Num(1), Num(1), Num(1), Num(1), box, one},
         kInvalidArgument},
        {"bspline count NaN",
         EvalBsplineVolume,
         {p, Num(1), Num(1), Num(kNaN), Num(1), Num(1), Num(1), box, one},
         kInvalidArgument},
        {"bspline box short",
         EvalBsplineVolume,
         {p, Num(1), Num(1), Num(1), Num(1), Num(1), Num(1), Arr({0, 0, 0, 1, 1}), one},
         kInvalidArgument},
        {"bspline box flat",
         EvalBsplineVolume,
         {p, Num(1), Num(1), Num(1), Num(1), Num(1), Num(1), Arr({0, 0, 0, 0, 1, 1}), one},
         kInvalidArgument},
    };
    RunCases(cases);
}

TEST(Primitives, ExtremePointsGiveFiniteValues)
{
    // Far, infinite and NaN coordinates: a renderer gets a finite value, never NaN or infinity.
    const std::vector<std::vector<float>> points = {
        {3e38f, -3e38f, 3e38f}, {kInf, 0, 0}, {0, kNaN, 0}, {-1e20f, 1e20f, 0}};
    const auto c = Arr({0, 0, 0});
    const auto one = Arr({0});
    for (const auto& pt : points) {
        const auto p = Arr(pt);
        const std::vector<Case> calls = {
            {"sphere", EvalSphere, {p, c, Num(1)}, 0},
            {"cone", EvalConeX, {p, c, Num(0.5f)}, 0},
            {"torus", EvalTorusZ, {p, c, Num(2), Num(1)}, 0},
            {"ellipsoid", EvalEllipsoid, {p, c, Num(1), Num(2), Num(3)}, 0},
            {"superell", EvalSuperEll, {p, c, Num(1), Num(2), Num(3), Num(0.3f), Num(3)}, 0},
            {"block", EvalBlock, {p, c, Num(1), Num(1), Num(1)}, 0},
            {"noise", EvalNoiseG, {p, Num(1), Num(2), Num(3)}, 0},
            {"blobby", EvalBlobby, {p, one, one, one, Arr({1}), Arr({1}), Num(0.5f)}, 0},
            {"metaball", EvalMetaball, {p, one, one, one, Arr({1}), Arr({1}), Num(0.5f)}, 0},
            {"soft", EvalSoft, {p, one, one, one, Arr({1}), Num(0.5f)}, 0},
            {"fmapblob", EvalFmapBlob, {p, Num(1), one, one, one, Arr({1}), Arr({1})}, 0},
            {"patch",
             EvalBezierPatch,
             {p, Num(3), Num(3), Arr({0, 0, 1, 1}), Arr(std::vector<float>(9, 1))},
             0},
            {"bezier volume",
             EvalBezierVolume,
             {p, Num(3), Num(3), Num(3), Arr({0, 0, 0, 1e-3f, 1e-3f, 1e-3f}),
              Arr(std::vector<float>(27, 1))},
             0},
            {"bspline volume",
             EvalBsplineVolume,
             {p, Num(4), Num(4), Num(4), Num(3), Num(3), Num(3), Arr({0, 0, 0, 1, 1, 1}),
              Arr(std::vector<float>(64, 1))},
             0},
        };
        for (const Case& call : calls) {
            SCOPED_TRACE(::testing::Message()
                         << call.name << " at " << pt[0] << " " << pt[1] << " " << pt[2]);
            EXPECT_TRUE(std::isfinite(Call(call.fn, call.args)));
        }
    }
}

}  // namespace
}  // namespace quarvel
