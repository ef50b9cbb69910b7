// The fast functions of the row forms against exact values (long double), within the errors
// lang/fast_math.h states; their ranges and what they give outside; and the guard's bounds against
// the C library.
#include "lang/fast_math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/evaluator.h"
#include "lang/row_evaluator.h"
#include "tests/lang/compile_helpers.h"

namespace quarvel {
namespace {

using namespace fastmath;

// Two groups of tests. The first sweeps each scalar function over hand-picked and random arguments
// and holds it to a long double reference and, through the guard's bounds, to the C library. The
// second compiles small objects and compares rows of lanes bit for bit with one-point evaluation;
// GridRows, SurfaceRows and ScatteredRows supply the lanes and CountRowMismatches does the
// comparing. The guard's counters are shared state between calls, so a test clears them before a
// run and copies them before the next one.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kQNaN = std::numeric_limits<double>::quiet_NaN();

// Comparing bits tells -0.0 from 0.0, which == treats as equal, and would let a NaN match itself,
// which == does not.
std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// Deterministic uniform doubles in lo .. hi.
struct Random
{
    // A xorshift state of 0 would stay 0 forever, so the seed must not be zero. Each test starts a
    // generator of its own from this seed, so a failing argument comes up again on the next run.
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    double Next(double lo, double hi)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift keeps the top 53 bits, as many as a double's significand holds, so the
        // conversion is exact and the factor lies in [0, 1). With state >> 11 equal to 2^52 the
        // factor is 0.5, and Next(-2, 2) gives 0.
        return lo + (hi - lo) * (static_cast<double>(state >> 11) * 0x1p-53);
    }
};

// Error of v against the exact value ref, in ulps relative to |ref| (2^-52 |ref|), with an
// absolute allowance abs subtracted first.
double RelativeUlps(double v, long double ref, long double abs = 0.0L)
{
    // A NaN in v passes through the test below, since NaN <= 0 is false, and comes back as NaN;
    // the callers' ASSERT_LE then fails on it, so a wrong NaN can't pass as a small error.
    const long double err = std::fabs(static_cast<long double>(v) - ref) - abs;
    // Leaving here also keeps the division below away from 0 / 0 when v and ref are both zero. A
    // nonzero v against a zero ref still divides by zero, gives infinity and fails the caller's
    // limit.
    if (err <= 0.0L) {
        return 0.0;
    }
    // The unit is relative to ref itself and not to the spacing of doubles at ref. One spacing at
    // 1.0 counts as 1 ulp, while the same spacing at 1.5 counts as 0.67, because 2^-52 is divided
    // by 1.5 * 2^-52.
    return static_cast<double>(err / (std::fabs(ref) * 0x1p-52L));
}

// Arguments near multiples of pi/2: the closest doubles to k pi/2 and their neighbours.
std::vector<double> NearHalfPiMultiples()
{
    std::vector<double> xs;
    for (long long k = -64; k <= 64; ++k) {
        // The product is formed in long double and rounded to double at the end. With a double
        // constant the error of pi/2 would be multiplied by k, and c would drift off the closest
        // double.
        const double c = static_cast<double>(k * 1.5707963267948966192313216916397514L);
        double v = c;
        for (int step = 0; step < 3; ++step) {
            v = std::nextafter(v, -kInf);
        }
        // Three steps down and then seven values upwards put c in the middle: c itself is the
        // fourth value pushed, with three neighbours on either side.
        for (int step = 0; step < 7; ++step) {
            xs.push_back(v);
            v = std::nextafter(v, kInf);
        }
    }
    // The last factor is the largest that fits the sine's range: 667544 * pi/2 is about
    // 1048575.66, just under 2^20 = 1048576, and the next multiple would be about 1048577.23.
    for (long long k : {1000LL, 65535LL, 100000LL, 333333LL, 667544LL}) {
        xs.push_back(static_cast<double>(k * 1.5707963267948966192313216916397514L));
    }
    return xs;
}

TEST(FastMathTest, ExpWithinItsMeasuredBound)
{
    // The list takes in both zeros, the smallest subnormals, ln 2 / 2 = 0.34657..., where the
    // reduction's integer goes from 0 to 1, and both ends of the range, 708 and -708, which must
    // still count as inside.
    std::vector<double> xs = {0.0,
                              -0.0,
                              1e-300,
                              -1e-300,
                              4.9e-324,
                              -4.9e-324,
                              1e-17,
                              0.5,
                              -0.5,
                              0.34657359027997264,
                              -0.34657359027997264,
                              1.0,
                              -1.0,
                              10.0,
                              -10.0,
                              100.0,
                              -100.0,
                              700.0,
                              -700.0,
                              707.999,
                              -707.999,
                              708.0,
                              -708.0};
    Random random;
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(random.Next(-708.0, 708.0));
        xs.push_back(random.Next(-2.0, 2.0));
        xs.push_back(random.Next(-300.0, 0.0));  // what a blob's falloff meets
    }
    // Around the points where the reduction's integer changes: (k + 1/2) ln 2.
    for (int k = -1021; k <= 1021; k += 7) {
        // Steps of 7 from -1021 end at k = 1016, so the arguments run from about -707.4 to 704.6.
        // At k = 1021 the midpoint would be about 708.05, where FastExp gives NaN, so a different
        // step or start needs this checked again.
        const double mid = (k + 0.5) * 0.69314718055994530942;
        xs.push_back(std::nextafter(mid, -kInf));
        xs.push_back(mid);
        xs.push_back(std::nextafter(mid, kInf));
    }
    double worst = 0.0;
    for (double x : xs) {
        const double v = FastExp(x);
        // The reference is useful only where long double is wider than double. If the two were the
        // same type, ref would carry a rounding error of its own, and that error would be counted
        // against FastExp.
        const long double ref = std::exp(static_cast<long double>(x));
        const double ulps = RelativeUlps(v, ref);
        // With worst as the first argument std::max keeps it when ulps is NaN, so the printed
        // figure remains a number; the assertion below is what catches the NaN.
        worst = std::max(worst, ulps);
        ASSERT_LE(ulps, kExpMeasuredUlps) << "x = " << x;
        // The guard's bound holds against the C library.
        ASSERT_LE(std::fabs(v - std::exp(x)), ExpBound(x, v)) << "x = " << x;
    }
    std::printf("exp: worst error %.3f ulp\n", worst);
}

TEST(FastMathTest, ExpOutsideItsRange)
{
    struct Case
    {
        double x;
        double expected;  // NaN: NaN expected
    };
    // The two sides differ: above the range the result is NaN, not infinity, and below it is
    // exactly +0. At -708.0000001 the C library still gives about 3.3e-308, so ExpBound has to
    // cover that whole gap although the fast value is 0.
    const Case cases[] = {
        {708.0000001, kQNaN}, {709.0, kQNaN}, {1e300, kQNaN}, {kInf, kQNaN}, {kQNaN, kQNaN},
        {-708.0000001, 0.0},  {-745.2, 0.0},  {-1e300, 0.0},  {-kInf, 0.0},
    };
    for (const Case& c : cases) {
        const double v = FastExp(c.x);
        // NaN needs a branch of its own: it equals nothing, and its sign and payload bits are not
        // fixed, so neither == nor a comparison of bits would do.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v)) << "x = " << c.x;
        } else {
            EXPECT_EQ(Bits(v), Bits(c.expected)) << "x = " << c.x;
            // Below the range the bound covers the C library's subnormal or zero result.
            EXPECT_LE(std::fabs(v - std::exp(c.x)), ExpBound(c.x, v)) << "x = " << c.x;
        }
    }
    // The range's ends are normal results, scaled exactly.
    EXPECT_GE(FastExp(-708.0), DBL_MIN);
    // Both end checks fail for NaN as well, since its comparisons are false. They therefore also
    // prove that the range test includes 708 and -708 themselves; e^708 is about 3.0e307, below
    // DBL_MAX.
    EXPECT_LT(FastExp(708.0), DBL_MAX);
}

TEST(FastMathTest, SinAndCosWithinTheirMeasuredBound)
{
    std::vector<double> xs = {0.0,
                              -0.0,
                              4.9e-324,
                              -4.9e-324,
                              1e-300,
                              -1e-300,
                              1e-8,
                              0.5,
                              -0.5,
                              0.7853981633974483,
                              -0.7853981633974483,
                              3.0,
                              -3.0,
                              100.0,
                              -1000.0,
                              0x1p20,
                              -0x1p20,
                              1048575.75};
    // Next to a multiple of pi/2 either the sine or the cosine is almost 0, so the tiny absolute
    // error left by the argument reduction becomes a huge relative one. These arguments are why an
    // absolute allowance is needed at all.
    for (double x : NearHalfPiMultiples()) {
        xs.push_back(x);
    }
    Random random;
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(random.Next(-10.0, 10.0));
        xs.push_back(random.Next(-0x1p20, 0x1p20));
    }
    double worstSin = 0.0;
    double worstCos = 0.0;
    // The measured check grants only a quarter of kSinAbs, so the absolute error has to stay well
    // inside the constant instead of just reaching it.
    const long double absMeasured = kSinAbs / 4.0L;
    for (double x : xs) {
        const double s = FastSin(x);
        const double c = FastCos(x);
        const long double refS = std::sin(static_cast<long double>(x));
        const long double refC = std::cos(static_cast<long double>(x));
        const double us = RelativeUlps(s, refS, absMeasured);
        const double uc = RelativeUlps(c, refC, absMeasured);
        worstSin = std::max(worstSin, us);
        worstCos = std::max(worstCos, uc);
        ASSERT_LE(us, kSinMeasuredUlps) << "sin x = " << x;
        ASSERT_LE(uc, kSinMeasuredUlps) << "cos x = " << x;
        ASSERT_LE(std::fabs(s - std::sin(x)), SinBound(s)) << "sin x = " << x;
        ASSERT_LE(std::fabs(c - std::cos(x)), SinBound(c)) << "cos x = " << x;
    }
    // sin keeps the sign of zero.
    EXPECT_EQ(Bits(FastSin(-0.0)), Bits(-0.0));
    EXPECT_EQ(Bits(FastCos(-0.0)), Bits(1.0));
    std::printf("sin: worst error %.3f ulp, cos: %.3f ulp\n", worstSin, worstCos);
}

TEST(FastMathTest, SinAndCosOutsideTheirRange)
{
    // The first two arguments are the closest doubles outside the range: the spacing at 2^20 is
    // 2^-32, so a limit that is off by a single step shows here. The ends 2^20 and -2^20 are
    // accepted in the test above.
    for (double x : {std::nextafter(0x1p20, kInf), -std::nextafter(0x1p20, kInf), 1e10, 1e300, kInf,
                     -kInf, kQNaN}) {
        EXPECT_TRUE(std::isnan(FastSin(x))) << "x = " << x;
        EXPECT_TRUE(std::isnan(FastCos(x))) << "x = " << x;
    }
}

TEST(FastMathTest, HypotWithinItsMeasuredBound)
{
    struct Pair
    {
        double p, q;
    };
    // The pairs include zeros of both signs, operands too small to change the result, and the ends
    // of the scale: the squares of 2^500 and 2^-500 are 2^1000 and 2^-1000, both still normal
    // doubles.
    std::vector<Pair> pairs = {{0.0, 0.0},     {-0.0, 0.0},      {3.0, 4.0},
                               {-3.0, 4.0},    {1.0, 1e-20},     {1e-20, -1.0},
                               {0x1p500, 1.0}, {0x1p-500, 0.0},  {0x1p-500, 4.9e-324},
                               {1e150, 1e150}, {1e-150, 1e-150}, {1.0, 1.0}};
    Random random;
    for (int i = 0; i < 200000; ++i) {
        pairs.push_back({random.Next(-10.0, 10.0), random.Next(-10.0, 10.0)});
        // The cast truncates towards zero, so the exponent runs from -489 to 489. That leaves a
        // factor of 2^11 above 2^-500, so a pair of small random factors does not fall out of the
        // accepted range at the lowest scale.
        const double scale = std::ldexp(1.0, static_cast<int>(random.Next(-490.0, 490.0)));
        pairs.push_back({random.Next(-1.0, 1.0) * scale, random.Next(-1.0, 1.0) * scale});
        pairs.push_back({random.Next(-1.0, 1.0), random.Next(-1.0, 1.0) * 1e-9});
    }
    double worst = 0.0;
    for (const Pair& pq : pairs) {
        const double h = FastHypot(pq.p, pq.q);
        const long double ref = std::sqrt(static_cast<long double>(pq.p) * pq.p +
                                          static_cast<long double>(pq.q) * pq.q);
        // A zero reference can't serve as the divisor in RelativeUlps, so the zero pairs are
        // checked for an exact 0 here; == accepts either sign of zero.
        if (ref == 0.0L) {
            EXPECT_EQ(h, 0.0);
            continue;
        }
        const double ulps = RelativeUlps(h, ref);
        worst = std::max(worst, ulps);
        ASSERT_LE(ulps, kHypotMeasuredUlps) << pq.p << ", " << pq.q;
        ASSERT_LE(std::fabs(h - std::hypot(pq.p, pq.q)), h * kHypotRel) << pq.p << ", " << pq.q;
    }
    std::printf("hypot: worst error %.3f ulp\n", worst);
}

// The bounds for arguments that differ (the row forms' sines of computed arguments, RAnd of
// operands with errors) hold against the C library at the other argument.
TEST(FastMathTest, BoundsAtArgumentsThatDiffer)
{
    Random random;
    for (int i = 0; i < 100000; ++i) {
        const double a = random.Next(-20.0, 20.0);
        const double b = random.Next(-20.0, 20.0);
        // For the smallest delta, 2^-52, the change is lost in rounding once |a| is 4 or more,
        // where half a spacing is at least 2^-51. Then a2 equals a and da is 0, so the bounds are
        // also tried at equal arguments.
        for (double delta : {0x1p-52, 1e-12, 1e-6}) {
            const double a2 = a + delta * random.Next(-1.0, 1.0);
            const double b2 = b + delta * random.Next(-1.0, 1.0);
            const double da = std::fabs(a2 - a);  // exact: the two are close
            const double db = std::fabs(b2 - b);
            const double s = FastSin(a);
            // Sine and cosine have slopes of at most 1, so moving the argument by da moves the
            // exact value by at most da. The bound needs just that much on top of the error at a
            // itself.
            ASSERT_LE(std::fabs(s - std::sin(a2)), SinBoundAt(s, da)) << a << " " << a2;
            const double c = FastCos(a);
            ASSERT_LE(std::fabs(c - std::cos(a2)), SinBoundAt(c, da)) << a << " " << a2;
            // The hypotenuse changes by at most sqrt(da^2 + db^2) when its operands change by da
            // and db, and that is never more than da + db. The plain sum is thus a valid distance
            // to hand to HypotBoundAt.
            const double h = FastHypot(a, b);
            ASSERT_LE(std::fabs(h - std::hypot(a2, b2)), HypotBoundAt(h, da + db))
                << a << " " << b << " " << a2 << " " << b2;
        }
    }
}

TEST(FastMathTest, HypotOutsideItsRange)
{
    // An operand above 2^500 gives NaN, and so does a pair whose larger operand is nonzero but
    // below 2^-500. The pair of zeros is the exception among tiny operands: the test above expects
    // 0 for it.
    const double cases[][2] = {{0x1p501, 0.0},       {0.0, -0x1p501}, {1e300, 1.0}, {0x1p-501, 0.0},
                               {4.9e-324, 4.9e-324}, {kInf, 0.0},     {0.0, kQNaN}, {kQNaN, 1.0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(std::isnan(FastHypot(c[0], c[1]))) << c[0] << ", " << c[1];
    }
}

// ---- The guarded row forms against the point evaluator

using testing::Compile;
using testing::Compiled;

using Point = std::vector<float>;  // x1, x2, x3
using Row = std::vector<Point>;

std::uint32_t FloatBits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The point goes into the first cells of the frame, and the frame also needs room for the objects
// that this one calls. Frame and flags are built anew for each point, so nothing carries over from
// one lane's reference value to the next.
float PointValue(const CompiledObject& object, const Point& p, int& ok)
{
    std::vector<float> frame(static_cast<size_t>(object.frameSize + object.calleeFrameNeed), 0.0f);
    std::vector<int> flags(frame.size(), 1);
    std::copy(p.begin(), p.end(), frame.begin());
    float value = 0.0f;
    RunError error;
    ok = EvaluateObject(object, frame.data(), flags.data(), value, error);
    return value;
}

// Runs the rows on the path and compares every lane with the point evaluator; the number of
// lanes that differ.
int CountRowMismatches(const CompiledObject& object, const std::vector<Row>& rows, int path)
{
    // One workspace serves all the rows, as in real use, so state left behind by one row would
    // show up as a mismatch in a later one.
    RowWorkspace ws;
    EXPECT_EQ(ws.Init(object), 1);
    int mismatches = 0;
    for (const Row& row : rows) {
        const int n = static_cast<int>(row.size());
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The workspace holds one array per coordinate and the row one small vector per
                // point, so the indices swap places here. A row may be shorter than kRowWidth but
                // not longer, because the result arrays below have that fixed size.
                ws.Input(c)[i] = row[static_cast<size_t>(i)][static_cast<size_t>(c)];
            }
        }
        float results[kRowWidth];
        int ok[kRowWidth];
        RunError errors[kRowWidth];
        EXPECT_EQ(EvaluateObjectRowOnPath(path, ws, n, CurrentEvalSettings(), results, ok, errors),
                  1);
        for (int i = 0; i < n; ++i) {
            int pointOk = 0;
            const Point& p = row[static_cast<size_t>(i)];
            const float value = PointValue(object, p, pointOk);
            // The success flags must agree first. Where both evaluators fail, the values are
            // ignored; where both succeed, a difference in the last bit or in the sign of a zero
            // already counts.
            if (pointOk != ok[i] || (pointOk != 0 && FloatBits(value) != FloatBits(results[i]))) {
                // The count goes on past five, but only the first five mismatches are printed, so
                // a broken path doesn't flood the log.
                if (mismatches++ < 5) {
                    ADD_FAILURE() << "at (" << p[0] << ", " << p[1] << ", " << p[2] << "): point "
                                  << value << ", row " << results[i];
                }
            }
        }
    }
    return mismatches;
}

// Rows along x1 over -10 .. 10 at fixed x2, x3 (the polygonizer's rows): a coarse grid of them.
std::vector<Row> GridRows(int count)
{
    std::vector<Row> rows;
    for (int k = 0; k < count; ++k) {
        for (int r = 0; r < count; ++r) {
            Row row;
            // The offsets 0.37 and 0.61 keep y and z off round coordinates and different from each
            // other. With count = 24 the first row lies at y = -9.69 and z = -9.49.
            const float y = static_cast<float>(-10.0 + 20.0 * (r + 0.37) / count);
            const float z = static_cast<float>(-10.0 + 20.0 * (k + 0.61) / count);
            for (int i = 0; i < kRowWidth; ++i) {
                row.push_back({static_cast<float>(-10.0 + 20.0 * i / (kRowWidth - 1)), y, z});
            }
            rows.push_back(row);
        }
    }
    return rows;
}

// Rows along x1 of kRowWidth consecutive floats around each place where the value changes sign
// in a grid row: values near 0 and, lane to lane, near the rounding boundaries of floats.
std::vector<Row> SurfaceRows(const CompiledObject& object, const std::vector<Row>& grid, int most)
{
    std::vector<Row> rows;
    for (const Row& g : grid) {
        int ok = 0;
        for (size_t i = 1; i < g.size() && static_cast<int>(rows.size()) < most; ++i) {
            float lo = g[i - 1][0];
            float hi = g[i][0];
            const float vlo = PointValue(object, {lo, g[i][1], g[i][2]}, ok);
            const float vhi = PointValue(object, {hi, g[i][1], g[i][2]}, ok);
            // Zero counts as positive here and in the bisection below. The two must agree, or the
            // bisection could close in on a place without a change of sign.
            if ((vlo < 0.0f) == (vhi < 0.0f)) {
                continue;
            }
            for (int step = 0; step < 60; ++step) {
                const float mid = 0.5f * (lo + hi);
                // When the midpoint rounds to one of the ends, lo and hi are neighbouring floats
                // and can't be split further. Until then lo keeps the sign it began with and hi
                // the other one.
                if (mid == lo || mid == hi) {
                    break;
                }
                const float vm = PointValue(object, {mid, g[i][1], g[i][2]}, ok);
                ((vm < 0.0f) == (vlo < 0.0f) ? lo : hi) = mid;
            }
            float x = lo;
            // Going back half a row from lo puts the change of sign near the middle lane, with
            // about as many floats before it as after it. The targets -1e30 and 1e30 only give
            // nextafter its direction.
            for (int k = 0; k < kRowWidth / 2; ++k) {
                x = std::nextafter(x, -1e30f);
            }
            Row row;
            for (int k = 0; k < kRowWidth; ++k) {
                row.push_back({x, g[i][1], g[i][2]});
                x = std::nextafter(x, 1e30f);
            }
            rows.push_back(row);
        }
    }
    return rows;
}

// Rows whose points scatter in all three coordinates: the row forms' lane-by-lane paths.
std::vector<Row> ScatteredRows(int count)
{
    Random random;
    std::vector<Row> rows(static_cast<size_t>(count));
    for (Row& row : rows) {
        for (int i = 0; i < 37; ++i) {
            // A braced list is evaluated from left to right, so x, y and z take their random
            // numbers in a fixed order on every compiler. With 37 points the row is no multiple of
            // any vector width, so a row's remainder is tested too.
            row.push_back({static_cast<float>(random.Next(-10.0, 10.0)),
                           static_cast<float>(random.Next(-10.0, 10.0)),
                           static_cast<float>(random.Next(-10.0, 10.0))});
        }
    }
    return rows;
}

// The two flags say what is checked beyond equal bits. With guarded set, each grid lane has to be
// counted by the guard; with surfaceFallbacks set, the share of fallbacks is limited on the grid
// and must not be zero on the surface rows.
struct RowCase
{
    const char* name;
    const char* source;     // one object
    bool guarded;           // its rows along x go through a guard
    bool surfaceFallbacks;  // the surface rows must meet lanes the guard leaves
};

const RowCase kRowCases[] = {
    {"blobby, mixed weights and sharpnesses",
     "o(x[3], a[0]) { array xc[5], yc[5], zc[5], s[5], w[5];"
     " xc = [0, 3, -2, 1, 9]; yc = [0, 1, 2, -3, 9]; zc = [0, -1, 1, 2, 9];"
     " s = [0.3, 1.5, 0, 40, 0.27]; w = [1, -0.5, 0.7, 2, 1e-3];"
     " o = qvblobby(x, xc, yc, zc, s, w, 0.4); }",
     true, true},
    {"blobby whose exponent overflows far out",
     "o(x[3], a[0]) { array xc[2], yc[2], zc[2], s[2], w[2];"
     " xc = [0, 2]; yc = [0, 0]; zc = [0, 1]; s = [-3, 0.5]; w = [1e-30, 1];"
     " o = qvblobby(x, xc, yc, zc, s, w, 0.5); }",
     true, false},
    {"blobby without a threshold",
     "o(x[3], a[0]) { array xc[2], yc[2], zc[2], s[2], w[2];"
     " xc = [0, 2]; yc = [0, 0]; zc = [0, 1]; s = [0.5, 0.5]; w = [1, -1];"
     " o = qvblobby(x, xc, yc, zc, s, w, 0); }",
     true, true},
    {"soft and metaball radii",
     "o(x[3], a[0]) { array xc[4], yc[4], zc[4], r[4], b[4];"
     " xc = [0, 4, -4, 1]; yc = [0, 1, 2, 9]; zc = [0, 0, 3, 9]; r = [5, 0, -2, 3];"
     " b = [1, 1, 2, -1];"
     " o = qvsoft(x, xc, yc, zc, r, 0.3) + qvmetaball(x, xc, yc, zc, b, r, 0.2)"
     " + qvfmapblob(x, 0.1, xc, yc, zc, b, r); }",
     false, false},
    {"noise", "o(x[3], a[0]) { o = qvnoiseg(x, 0.8, 0.9, 1.7); }", true, true},
    {"noise added to a sphere",
     "o(x[3], a[0]) { array c[3]; c = [0, 0, 0];"
     " o = qvsphere(x, c, 6) / 12 + qvnoiseg(x, 0.8, 0.9, 1.7); }",
     true, false},
    {"noise beyond the fast sine's range", "o(x[3], a[0]) { o = qvnoiseg(x, 1, 300000, 2) - 0.1; }",
     true, false},
    {"Bézier patch, partly outside its rectangle",
     "o(x[3], a[0]) { array r[4], h[9]; r = [-6, -8, 5, 7];"
     " h = [-3, 1, 3, 1, 3, -9, 3, 3, -1];"
     " o = qvbezierpatch(x, 3, 3, r, h) & (0.75 - x[3]) * (0.75 + x[3]); }",
     true, true},
    {"Bézier volume",
     "o(x[3], a[0]) { array b[6], h[12]; b = [-8, -7, -4, 8, 6, 4];"
     " h = [-0.5, 0, 1, 0.5, 1, -1, 0.5, 2, 0.25, -0.5, 1, 0];"
     " o = qvbeziervolume(x, 2, 3, 2, b, h); }",
     true, true},
    {"B-spline volume",
     "o(x[3], a[0]) { array b[6], h[27]; b = [-8, -9, -7, 8, 7, 9];"
     " h = [-1, -1, -1, -1, 1, -1, -1, -1, -1,  -1, 1, -1, 1, 1, 1, -1, 1, -1,"
     " -1, -1, -1, -1, 1, -1, -1, -1, -1];"
     " o = qvbsplinevolume(x, 3, 3, 3, 2, 3, 2, b, h); }",
     true, true},
};

// Every changed row form gives the point evaluator's bits on every path the processor runs, on a
// grid of rows, on rows of consecutive floats across the surface and on scattered rows; the
// guards leave few lanes of the grid rows to the exact formulas, and some of the surface rows'.
TEST(FastMathRowsTest, GuardedRowsGiveThePointBits)
{
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        Compiled compiled = Compile(c.source);
        ASSERT_EQ(compiled.FirstError(), "");
        const CompiledObject& object = *compiled.objects.back();
        const std::vector<Row> grid = GridRows(24);
        const std::vector<Row> surface = SurfaceRows(object, grid, 40);
        const std::vector<Row> scattered = ScatteredRows(40);
        for (int path = 0; path < kRowPathCount; ++path) {
            if (!RowPathSupported(path)) {
                continue;
            }
            SCOPED_TRACE(RowPathName(path));
            GuardCounts& counts = ThreadGuardCounts();
            // The reference stays bound to this thread's counters, so the assignment clears them
            // in place. The copies onGrid and onSurface are taken before the next run adds to
            // them, and the scattered rows, run last, touch neither copy.
            counts = GuardCounts{};
            EXPECT_EQ(CountRowMismatches(object, grid, path), 0);
            const GuardCounts onGrid = counts;
            counts = GuardCounts{};
            EXPECT_EQ(CountRowMismatches(object, surface, path), 0);
            const GuardCounts onSurface = counts;
            EXPECT_EQ(CountRowMismatches(object, scattered, path), 0);
            if (c.guarded) {
                // Equality, not just a lower bound: each lane of the 24 * 24 = 576 grid rows has
                // to pass the guard exactly once, so a lane that is skipped or counted twice
                // fails.
                EXPECT_EQ(onGrid.lanes, grid.size() * kRowWidth);
                std::printf(
                    "%s, %s: fallbacks %llu of %llu grid lanes, %llu of %llu surface "
                    "lanes\n",
                    c.name, RowPathName(path), static_cast<unsigned long long>(onGrid.fallbacks),
                    static_cast<unsigned long long>(onGrid.lanes),
                    static_cast<unsigned long long>(onSurface.fallbacks),
                    static_cast<unsigned long long>(onSurface.lanes));
            }
            if (c.surfaceFallbacks) {
                EXPECT_FALSE(surface.empty()) << "no surface in the grid";
                // Multiplying avoids an integer division that would round. Of 1000 lanes 4 may
                // fall back, since 800 < 1000, but 5 may not, since 1000 < 1000 is false.
                EXPECT_LT(onGrid.fallbacks * 200, onGrid.lanes) << "more than 0.5% fall back";
                EXPECT_GT(onSurface.fallbacks, 0u) << "the surface rows never reach the guard";
            }
        }
    }
}

// The examples that use the guarded built-ins, at a grid of rows: the same bits, and the share of
// lanes left to the exact formulas.
TEST(FastMathRowsTest, ExamplesGiveThePointBits)
{
    for (const char* name :
         {"blob_molecule", "bezier_cookie", "bezier_pillow", "lumpy_sphere", "bspline_jack"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QUARVEL_SOURCE_DIR) + "/examples/" + name + ".qv");
        std::stringstream text;
        text << in.rdbuf();
        Compiled compiled = Compile(text.str());
        ASSERT_EQ(compiled.FirstError(), "");
        const CompiledObject& object = *compiled.objects.back();
        GuardCounts& counts = ThreadGuardCounts();
        counts = GuardCounts{};
        EXPECT_EQ(CountRowMismatches(object, GridRows(32), ActiveRowPath()), 0);
        // Without this check an example that no longer reached a guarded built-in would have 0
        // lanes and 0 fallbacks, and would say nothing about the guard.
        EXPECT_GT(counts.lanes, 0u);
        EXPECT_LT(counts.fallbacks * 1000, counts.lanes) << "more than 0.1% fall back";
        std::printf("%s: fallbacks %llu of %llu lanes\n", name,
                    static_cast<unsigned long long>(counts.fallbacks),
                    static_cast<unsigned long long>(counts.lanes));
    }
}

// The Bézier and B-spline rows keep their lane arrays on the stack: at the bottom of the longest
// chain of object calls they still fit the stack of a worker thread (8 MiB).
TEST(FastMathRowsTest, DeepestCallChainEndingInABezierRowFitsAWorkerStack)
{
    // 441 is 21 * 21, the number of control values that both the 21 x 21 patch and the 21 x 21 x 1
    // volume take, so one array serves the two calls.
    std::string text =
        "o1(x[3],a[0]) { array r[4], b[6], h[441]; r = [-8, -8, 8, 8];"
        " b = [-8, -8, -8, 8, 8, 8]; h[1] = 1;"
        " o1 = qvbezierpatch(x, 21, 21, r, h) + qvbsplinevolume(x, 21, 21, 1, 21, 21, 1, b, h); "
        "}\n";
    const int depth = 1000;
    // Each object calls the one before it, so evaluating the last one, which back() picks, nests
    // all 1000 calls before the patch and the volume run at the bottom.
    for (int k = 2; k <= depth; ++k) {
        const std::string name = "o" + std::to_string(k);
        text += name + "(x[3],a[0]) { " + name + " = o" + std::to_string(k - 1) + "(x, a) + 1; }\n";
    }
    Compiled compiled = Compile(text);
    ASSERT_EQ(compiled.FirstError(), "");
    const CompiledObject& object = *compiled.objects.back();
    std::vector<Row> rows = GridRows(2);
    // The start value -1 is no possible count, so the final check passes only if the worker has
    // stored its result. The join has to come before that read, since the worker writes the
    // variable through a reference.
    int mismatches = -1;
    std::thread worker([&] { mismatches = CountRowMismatches(object, rows, ActiveRowPath()); });
    worker.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace quarvel
