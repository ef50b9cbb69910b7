// The fast functions of the row forms against exact values (long double), within the errors
// lang/fast_math.h states; their ranges and what they give outside; and the guard's bounds against
// the C library.
#include "lang/fast_math.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace quarvel {
namespace {

using namespace fastmath;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kQNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// Deterministic uniform doubles in lo .. hi.
struct Random
{
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    double Next(double lo, double hi)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return lo + (hi - lo) * (static_cast<double>(state >> 11) * 0x1p-53);
    }
};

// Error of v against the exact value ref, in ulps relative to |ref| (2^-52 |ref|), with an
// absolute allowance abs subtracted first.
double RelativeUlps(double v, long double ref, long double abs = 0.0L)
{
    const long double err = std::fabs(static_cast<long double>(v) - ref) - abs;
    if (err <= 0.0L) {
        return 0.0;
    }
    return static_cast<double>(err / (std::fabs(ref) * 0x1p-52L));
}

// Arguments near multiples of pi/2: the closest doubles to k pi/2 and their neighbours.
std::vector<double> NearHalfPiMultiples()
{
    std::vector<double> xs;
    for (long long k = -64; k <= 64; ++k) {
        const double c = static_cast<double>(k * 1.5707963267948966192313216916397514L);
        double v = c;
        for (int step = 0; step < 3; ++step) {
            v = std::nextafter(v, -kInf);
        }
        for (int step = 0; step < 7; ++step) {
            xs.push_back(v);
            v = std::nextafter(v, kInf);
        }
    }
    for (long long k : {1000LL, 65535LL, 100000LL, 333333LL, 667544LL}) {
        xs.push_back(static_cast<double>(k * 1.5707963267948966192313216916397514L));
    }
    return xs;
}

TEST(FastMathTest, ExpWithinItsMeasuredBound)
{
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
        const double mid = (k + 0.5) * 0.69314718055994530942;
        xs.push_back(std::nextafter(mid, -kInf));
        xs.push_back(mid);
        xs.push_back(std::nextafter(mid, kInf));
    }
    double worst = 0.0;
    for (double x : xs) {
        const double v = FastExp(x);
        const long double ref = std::exp(static_cast<long double>(x));
        const double ulps = RelativeUlps(v, ref);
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
    const Case cases[] = {
        {708.0000001, kQNaN}, {709.0, kQNaN}, {1e300, kQNaN}, {kInf, kQNaN}, {kQNaN, kQNaN},
        {-708.0000001, 0.0},  {-745.2, 0.0},  {-1e300, 0.0},  {-kInf, 0.0},
    };
    for (const Case& c : cases) {
        const double v = FastExp(c.x);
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
    std::vector<Pair> pairs = {{0.0, 0.0},     {-0.0, 0.0},      {3.0, 4.0},
                               {-3.0, 4.0},    {1.0, 1e-20},     {1e-20, -1.0},
                               {0x1p500, 1.0}, {0x1p-500, 0.0},  {0x1p-500, 4.9e-324},
                               {1e150, 1e150}, {1e-150, 1e-150}, {1.0, 1.0}};
    Random random;
    for (int i = 0; i < 200000; ++i) {
        pairs.push_back({random.Next(-10.0, 10.0), random.Next(-10.0, 10.0)});
        const double scale = std::ldexp(1.0, static_cast<int>(random.Next(-490.0, 490.0)));
        pairs.push_back({random.Next(-1.0, 1.0) * scale, random.Next(-1.0, 1.0) * scale});
        pairs.push_back({random.Next(-1.0, 1.0), random.Next(-1.0, 1.0) * 1e-9});
    }
    double worst = 0.0;
    for (const Pair& pq : pairs) {
        const double h = FastHypot(pq.p, pq.q);
        const long double ref = std::sqrt(static_cast<long double>(pq.p) * pq.p +
                                          static_cast<long double>(pq.q) * pq.q);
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

TEST(FastMathTest, HypotOutsideItsRange)
{
    const double cases[][2] = {{0x1p501, 0.0},       {0.0, -0x1p501}, {1e300, 1.0}, {0x1p-501, 0.0},
                               {4.9e-324, 4.9e-324}, {kInf, 0.0},     {0.0, kQNaN}, {kQNaN, 1.0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(std::isnan(FastHypot(c[0], c[1]))) << c[0] << ", " << c[1];
    }
}

}  // namespace
}  // namespace quarvel
