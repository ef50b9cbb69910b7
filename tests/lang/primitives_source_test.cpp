// Geometric primitives called from Quarvel sources: compiled by CompileProgram and run by
// EvaluateObject, so the argument order, the array references and the check functions are
// exercised as a user's program meets them. Also compiles and samples the example models.
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "lang/builtins.h"
#include "lang/compiler.h"
#include "lang/evaluator.h"
#include "tests/lang/source_fixture.h"

namespace quarvel {
namespace {

using testing::AlphaGuard;
using Program = testing::TestProgram;
using testing::RunResult;

// Each test compiles a Program from source text, evaluates it at one point with At, and reads the
// value, ok flag and error from the RunResult. The first test walks a table of sources whose
// values can be worked out by hand. The later ones cover the block's dependence on Alpha, then
// separate two outcomes of unusable arguments: kInvalidArgument returned as an ordinary value with
// ok still 1, and a run that stops with a message and a source position.
TEST(PrimitivesInSources, OneCallPerFamily)
{
    struct Case
    {
        const char* name;
        const char* source;
        std::vector<float> x;
        double expected;
    };
    // Points are chosen so the value follows by hand. Sphere: 2² - 0 = 4 at the centre, 4 - 4 = 0
    // at distance 2. Elliptic cone: 1² - (1/2)² - (2/4)² = 0.5. Blobby: both blobs lie at distance
    // 1, so each adds exp(-1). Metaball: r/R = 2/3 gives 1.5·(1/3)² = 1/6. Soft: 0.5 at half the
    // radius, less the threshold 0.25. Fmapblob: 3 - 2/(1 + 1) = 2.
    const Case cases[] = {
        {"sphere centre",
         "ball(x[3], a[0]) { array c[3]; c = [1, 0, 0]; ball = qvsphere(x, c, 2); }",
         {1, 0, 0},
         4},
        {"sphere surface",
         "ball(x[3], a[0]) { array c[3]; c = [1, 0, 0]; ball = qvsphere(x, c, 2); }",
         {1, 0, -2},
         0},
        {"torus core",
         "ring(x[3], a[0]) { array c[3]; c = [0, 0, 1]; ring = qvtorusz(x, c, 2, 0.5); }",
         {0, -2, 1},
         0.25},
        {"elliptic cone",
         "cone(x[3], a[0]) { array c[3]; c = [0, 0, 0]; cone = qvellconey(x, c, 2, 4); }",
         {1, 1, 2},
         0.5},
        {"ellipsoid",
         "egg(x[3], a[0]) { array c[3]; c = [0, 0, 0]; egg = qvellipsoid(x, c, 2, 3, 4); }",
         {1, 0, 0},
         0.75},
        {"superellipsoid octahedron",
         "oct(x[3], a[0]) { array c[3]; c = [0, 0, 0];"
         " oct = qvsuperell(x, c, 1, 1, 1, 2, 2); }",
         {0.5f, -0.25f, 0},
         0.25},
        {"blobby",
         "blob(x[3], a[0]) { array xc[2], yc[2], zc[2], s[2], b[2];"
         " xc = [0, 2]; yc = [0, 0]; zc = [0, 0]; s = [1, 1]; b = [1, 1];"
         " blob = qvblobby(x, xc, yc, zc, s, b, 0); }",
         {1, 0, 0},
         2 * std::exp(-1.0)},
        {"metaball",
         "meta(x[3], a[0]) { array xc[1], yc[1], zc[1], b[1], r[1];"
         " xc = [0]; yc = [0]; zc = [0]; b = [1]; r = [3];"
         " meta = qvmetaball(x, xc, yc, zc, b, r, 0); }",
         {0, 2, 0},
         1.0 / 6.0},
        {"soft",
         "soft(x[3], a[0]) { array xc[1], yc[1], zc[1], r[1];"
         " xc = [0]; yc = [0]; zc = [0]; r = [2];"
         " soft = qvsoft(x, xc, yc, zc, r, 0.25); }",
         {1, 0, 0},
         0.25},
        {"fmapblob",
         "hole(x[3], a[0]) { array xc[1], yc[1], zc[1], d[1], w[1];"
         " xc = [0]; yc = [0]; zc = [0]; d = [2]; w = [1];"
         " hole = qvfmapblob(x, 3, xc, yc, zc, d, w); }",
         {0, 0, 1},
         2},
        {"noise at the origin",
         "bumps(x[3], a[0]) { bumps = qvnoiseg(x, 1, 0.7, 1.3); }",
         {0, 0, 0},
         0},
        // Bilinear patch with S = 2u - 1 on the unit square; its edge is on the surface.
        {"bezier patch edge",
         "patch(x[3], a[0]) { array r[4], h[4]; r = [0, 0, 1, 1]; h = [-1, -1, 1, 1];"
         " patch = qvbezierpatch(x, 2, 2, r, h); }",
         {1, 0.5f, 7},
         0},
        // 2 x 2 x 2 trilinear volumes with all control values 1: S = 1.
        {"bezier volume",
         "vol(x[3], a[0]) { array box[6], h[8]; box = [0, 0, 0, 1, 1, 1];"
         " h = [1, 1, 1, 1, 1, 1, 1, 1]; vol = qvbeziervolume(x, 2, 2, 2, box, h); }",
         {0.5f, 0.5f, 0.5f},
         [] {
             // At the middle of the box t(1 - t) = 0.25 on each axis, and the Bézier volume takes
             // q(1 - q) of that, 0.1875.
             const double g = 0.25 * 0.75;
             // Intersection with alpha = 0: positive only where both p and q are positive.
             const auto r = [](double p, double q) { return p + q - std::sqrt(p * p + q * q); };
             return r(r(r(g, g), g), 1);
         }()},
        {"bspline volume",
         "vol(x[3], a[0]) { array box[6], h[8]; box = [0, 0, 0, 1, 1, 1];"
         " h = [1, 1, 1, 1, 1, 1, 1, 1]; vol = qvbsplinevolume(x, 2, 2, 2, 2, 2, 2, box, h); }",
         {0.5f, 0.5f, 0.5f},
         [] {
             const auto r = [](double p, double q) { return p + q - std::sqrt(p * p + q * q); };
             // The B-spline volume uses the plain slab value 0.25 per axis. The intersection is
             // not associative, so the nesting matters: the three axes are joined first and S = 1
             // comes last.
             return r(r(r(0.25, 0.25), 0.25), 1);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(c.source);
        const RunResult run = program.At(c.x);
        // An ASSERT leaves the whole test, so the cases after a failed run are not tried.
        ASSERT_EQ(run.ok, 1) << (run.error.message ? run.error.message : "");
        // The tolerance is absolute up to 1 and relative above it: 1e-5 for an expected 0, 4e-5
        // for 4.
        EXPECT_NEAR(run.value, c.expected, 1e-5 * std::fmax(1.0, std::fabs(c.expected)));
    }
}

TEST(PrimitivesInSources, BlockFollowsAlpha)
{
    // Compiled once and evaluated under both guards, so Alpha has to take effect at evaluation,
    // not at compilation.
    Program program(
        "cube(x[3], a[0]) { array v[3]; v = [0, 0, 0];"
        " cube = qvblock(x, v, 1, 1, 1); }");
    {
        AlphaGuard alpha(1.0f);
        // At alpha = 1 the intersection is the minimum, and each slab gives 0.5·0.5 = 0.25 at the
        // centre.
        EXPECT_FLOAT_EQ(program.At({0.5f, 0.5f, 0.5f}).value, 0.25f);
    }
    {
        AlphaGuard alpha(0.0f);
        const float value = program.At({0.5f, 0.5f, 0.5f}).value;
        // At alpha = 0 the joined value is smaller but keeps its sign: 0.5 - sqrt(0.125) = 0.146,
        // then joined with 0.25 about 0.107.
        EXPECT_GT(value, 0.0f);
        EXPECT_LT(value, 0.25f);
    }
}

TEST(PrimitivesInSources, InvalidArgumentIsReturnedNotReported)
{
    // A point of 2 coordinates: the sphere gives the invalid-argument value and the object's
    // evaluation carries on with it.
    Program program(
        "flat(x[2], a[0]) { array c[3]; c = [0, 0, 0];"
        " flat = qvsphere(x, c, 1) * 0 + 5; }");
    const RunResult run = program.At({0, 0});
    ASSERT_EQ(run.ok, 1);
    // For any finite constant this is 5, which shows that the arithmetic after the call still ran.
    EXPECT_EQ(run.value, kInvalidArgument * 0 + 5);
    Program direct("flat(x[2], a[0]) { array c[3]; c = [0, 0, 0]; flat = qvsphere(x, c, 1); }");
    EXPECT_EQ(direct.At({0, 0}).value, kInvalidArgument);
}

TEST(PrimitivesInSources, EmptyBlobArraysFailTheCheck)
{
    // a[0] passed as the blob weights of qvblobby or the radii of qvsoft: an array of size 0.
    struct Case
    {
        const char* name;
        const char* source;
        // Counted from 1: two spaces and the seven characters of "blob = " or "soft = " put the
        // name at column 10.
        int column;  // of the built-in's name on line 2
    };
    const Case cases[] = {
        {"qvblobby",
         "blob(x[3], a[0]) { array c[1]; c = [0];\n"
         "  blob = qvblobby(x, c, c, c, c, a, 0.5); }",
         10},
        {"qvsoft",
         "soft(x[3], a[0]) { array c[1]; c = [0];\n"
         "  soft = qvsoft(x, c, c, c, a, 0.5); }",
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(c.source);
        // The source itself is accepted, so the failure below belongs to the run.
        ASSERT_TRUE(program.Compiled());
        const RunResult run = program.At({0, 0, 0});
        EXPECT_EQ(run.ok, 0);
        ASSERT_NE(run.error.message, nullptr);
        EXPECT_STREQ(run.error.message, "Bad code is generated for object");
        EXPECT_EQ(run.error.line, 2);
        EXPECT_EQ(run.error.column, c.column);
    }
    // The other per-blob arrays may be empty too; they give the invalid-argument value.
    Program program(
        "blob(x[3], a[0]) { array c[1]; c = [0];"
        " blob = qvblobby(x, c, c, c, a, c, 0.5); }");
    const RunResult run = program.At({0, 0, 0});
    ASSERT_EQ(run.ok, 1);
    // Here the empty array stands one place before the weights, and the run still succeeds.
    EXPECT_EQ(run.value, kInvalidArgument);
}

}  // namespace
}  // namespace quarvel
