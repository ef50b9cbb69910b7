// Double-precision exp, sin, cos and hypot for the lane loops of the built-ins' row forms, made of
// +, -, *, /, sqrt and bit manipulation only and written as selections (no branches, no library
// calls), so that a loop over lanes becomes vector instructions. They are close to, not equal to,
// the C library's functions; the row forms use them only behind a guard that proves the rounded
// result equal:
//
// Guard rule. A lane computes its double result v with these functions and, alongside it, a bound
// E of |v - w|, w being what the point formula computes with the C library. If Finish(v - E) and
// Finish(v + E) are the same float (bit for bit, both ends on one side of 0, E and v finite), then
// Finish(w) is that float too, because rounding to nearest is monotonic. Otherwise the lane is
// recomputed with the point formula itself. Assumed accuracy: the C library's exp, sin, cos and
// hypot within 1 ulp of the exact value, taken 4 times over (4 ulp); ours within the bounds
// measured by tests/lang/fast_math_test.cpp, taken 4 times over as well (the k...Rel constants).
//
// Outside their ranges the functions return NaN (FastExp returns 0 far below its range, with an
// absolute bound), which makes the guard fail, so that callers need no test of their own.
// Internal to lang/.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quarvel::fastmath {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 2^-52: one ulp of 1, an upper bound of one ulp relative to a normal double's magnitude.
inline constexpr double kUlp = 0x1p-52;

// Measured errors of our functions against the exact value (fast_math_test.cpp checks them), in
// ulps relative to the result's magnitude, and the bounds the guards use: 4 times ours plus 4 ulp
// for each C library value the comparison involves.
inline constexpr double kExpMeasuredUlps = 1.0;
inline constexpr double kSinMeasuredUlps = 1.5;
inline constexpr double kHypotMeasuredUlps = 1.0;
// |FastExp(x) - exp(x) of the C library| <= kExpRel * FastExp(x) in its range.
inline constexpr double kExpRel = (4.0 * kExpMeasuredUlps + 4.0) * kUlp;
// The same for sin and cos, against the C library at the same argument, plus an absolute part
// for results near 0: the reduction by pi/2 is good to about 2^-100 absolute (n times the tail of
// pi/2 beyond its three parts), which is more than an ulp where x is within 2^-48 of a multiple.
inline constexpr double kSinRel = (4.0 * kSinMeasuredUlps + 4.0) * kUlp;
inline constexpr double kSinAbs = 0x1p-92;
// The same for hypot.
inline constexpr double kHypotRel = (4.0 * kHypotMeasuredUlps + 4.0) * kUlp;

// Rounding in bound propagation: the difference of two roundings of values within e of each other
// is at most e (1 + u) + 2u |result| (u = 2^-53) plus 2^-1074 per rounding below the normal range.
// kGrow and kRound take that with room for the rounding of the bound's own arithmetic (kGrow) and
// 4 times over (kRound); kTiny covers the subnormal range.
inline constexpr double kGrow = 1.0 + 0x1p-40;
inline constexpr double kRound = 0x1p-50;
inline constexpr double kTiny = 0x1p-1060;

inline double Abs(double v)
{
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & 0x7fffffffffffffffULL);
}

// Bound of a sum or difference c = a ± b of operands with bounds ea and eb.
inline double BoundSum(double c, double ea, double eb)
{
    return (ea + eb) * kGrow + Abs(c) * kRound + kTiny;
}

// Bound of a product c = a * b of operands with bounds ea and eb.
inline double BoundProduct(double c, double a, double ea, double b, double eb)
{
    return (Abs(a) * eb + Abs(b) * ea + ea * eb) * kGrow + Abs(c) * kRound + kTiny;
}

// Bound of the product c = k * b of an exact factor k and b with bound eb.
inline double BoundScale(double c, double k, double eb)
{
    return Abs(k) * eb * kGrow + Abs(c) * kRound + kTiny;
}

// exp(x) for -708 <= x <= 708; 0 below (where the C library's value is at most exp(-708), a
// subnormal or 0: see ExpBound), NaN above and for NaN. Reduction x = k ln2 + r with |r| <= ln2/2
// (ln2 split so that k ln2hi is exact), then the Taylor polynomial of degree 13 of e^r and a
// scaling by 2^k built in the exponent bits.
inline double FastExp(double x)
{
    constexpr double kInvLn2 = 0x1.71547652b82fep+0;
    constexpr double kLn2Hi = 0x1.62e42fee00000p-1;  // 32 significant bits
    constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
    constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer, kept in the low bits
    const bool inRange = x >= -708.0 && x <= 708.0;
    const double xr = inRange ? x : 0.0;
    const double t = xr * kInvLn2 + kShifter;
    const double k = t - kShifter;
    const double r = (xr - k * kLn2Hi) - k * kLn2Lo;
    // e^r = 1 + (r + r^2 Q(r)), Q in Estrin's scheme (a shallow chain of dependent operations).
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double q0 = 0.5 + r * (1.0 / 6.0);
    const double q1 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double q2 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double q3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double q4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double q5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const double q = ((q0 + r2 * q1) + r4 * (q2 + r2 * q3)) + r8 * (q4 + r2 * q5);
    const double p = 1.0 + (r + r2 * q);
    // |k| <= 1022: the biased exponent k + 1023 lies in 1 .. 2045 (the low 12 bits of t's pattern
    // hold k in two's complement).
    const std::uint64_t scaleBits = (std::bit_cast<std::uint64_t>(t) + 1023u) << 52;
    const double e = p * std::bit_cast<double>(scaleBits);
    return inRange ? e : (x < -708.0 ? 0.0 : kNaN);
}

// Bound of |FastExp(x) - exp(x)| (e = FastExp(x)), the latter computed by the C library.
inline double ExpBound(double x, double e)
{
    return x < -708.0 ? 0x1p-1020 : e * kExpRel;
}

// Reduction of x by multiples of pi/2 for |x| <= 2^20: x = n pi/2 + r, |r| <= pi/4 (a little
// more from the rounding of n), and the quadrant n mod 4. pi/2 in three parts, the first two of 33
// bits so that n times them is exact.
struct Reduced
{
    double r;
    std::uint64_t quadrant;
    bool inRange;
};

inline Reduced ReduceHalfPi(double x)
{
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double kP1 = 0x1.921fb54400000p+0;
    constexpr double kP2 = 0x1.0b4611a600000p-34;
    constexpr double kP3 = 0x1.3198a2e037073p-69;
    constexpr double kShifter = 0x1.8p52;
    const bool inRange = x >= -0x1p20 && x <= 0x1p20;
    const double xr = inRange ? x : 0.0;
    const double t = xr * kTwoOverPi + kShifter;
    const double n = t - kShifter;
    const double r = ((xr - n * kP1) - n * kP2) - n * kP3;
    return {r, std::bit_cast<std::uint64_t>(t) & 3u, inRange};
}

// Taylor polynomials on |r| <= pi/4 (plus a little), in Estrin's scheme: sin to degree 19, cos
// to degree 18.
inline double SinPoly(double r)
{
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double z8 = z4 * z4;
    // sin r = r + r z (s0 + s1 z + ... + s8 z^8), s_k = (-1)^(k+1) / (2k + 3)!
    const double a0 = -1.0 / 6.0 + z * (1.0 / 120.0);
    const double a1 = -1.0 / 5040.0 + z * (1.0 / 362880.0);
    const double a2 = -1.0 / 39916800.0 + z * (1.0 / 6227020800.0);
    const double a3 = -1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0);
    const double a4 = -1.0 / 121645100408832000.0;
    const double b0 = a0 + z2 * a1;
    const double b1 = a2 + z2 * a3;
    const double p = (b0 + z4 * b1) + z8 * a4;
    return r + (r * z) * p;
}

inline double CosPoly(double r)
{
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    // cos r = 1 - z/2 + z^2 (c0 + c1 z + ... + c7 z^7), c_k = (-1)^k / (2k + 4)!
    const double a0 = 1.0 / 24.0 - z * (1.0 / 720.0);
    const double a1 = 1.0 / 40320.0 - z * (1.0 / 3628800.0);
    const double a2 = 1.0 / 479001600.0 - z * (1.0 / 87178291200.0);
    const double a3 = 1.0 / 20922789888000.0 - z * (1.0 / 6402373705728000.0);
    const double b0 = a0 + z2 * a1;
    const double b1 = a2 + z2 * a3;
    const double p = b0 + z4 * b1;
    return (1.0 - 0.5 * z) + z2 * p;
}

// From sin r and cos r to the function of quadrant q: the odd quadrants swap them, and the sign
// flips where (q + shift) & 2 (shift 0 for sin, 1 for cos).
inline double QuadrantSelect(double s, double c, std::uint64_t q, std::uint64_t shift, bool inRange)
{
    const double v = (q & 1u) != 0 ? c : s;
    const std::uint64_t flip = ((q + shift) & 2u) << 62;
    const double signed_ = std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) ^ flip);
    return inRange ? signed_ : kNaN;
}

// sin(x) for |x| <= 2^20, NaN otherwise; sin(-0) = -0.
inline double FastSin(double x)
{
    const Reduced red = ReduceHalfPi(x);
    const double s = QuadrantSelect(SinPoly(red.r), CosPoly(red.r), red.quadrant, 0u, red.inRange);
    return x == 0.0 ? x : s;
}

// cos(x) for |x| <= 2^20, NaN otherwise.
inline double FastCos(double x)
{
    const Reduced red = ReduceHalfPi(x);
    return QuadrantSelect(CosPoly(red.r), SinPoly(red.r), red.quadrant, 1u, red.inRange);
}

// Bound of |FastSin(x) - sin(x)| or of cos (v the fast value), against the C library at the same
// argument.
inline double SinBound(double v)
{
    return Abs(v) * kSinRel + kSinAbs;
}

// Bound of |FastSin(a') - sin(a'')| (v = FastSin(a'), sin(a'') by the C library) for arguments
// within ea of each other, and the same for cos: both are 1-Lipschitz, and the C library's value
// is within its ulps at either argument.
inline double SinBoundAt(double v, double ea)
{
    return ea * kGrow + (Abs(v) + ea) * (4.0 * kUlp) + SinBound(v) + kTiny;
}

// hypot(p, q) as sqrt(p² + q²) while neither square can overflow nor the larger one underflow:
// the larger magnitude in 2^-500 .. 2^500, or both 0; NaN otherwise.
inline double FastHypot(double p, double q)
{
    const double ap = Abs(p);
    const double aq = Abs(q);
    const double m = ap > aq ? ap : aq;
    const bool inRange = (m >= 0x1p-500 && m <= 0x1p500) || m == 0.0;
    return inRange ? std::sqrt(p * p + q * q) : kNaN;
}

// Bound of |FastHypot(p', q') - hypot(p'', q'')| (h = FastHypot(p', q'), the C library's hypot)
// for arguments whose differences add up to at most ea.
inline double HypotBoundAt(double h, double ea)
{
    return ea * kGrow + (Abs(h) + ea) * (4.0 * kUlp) + Abs(h) * kHypotRel + kTiny;
}

// Statistics of the guards, on the calling thread: lanes that guarded fast paths computed and
// those of them recomputed with the exact formula. For tests and benchmarks; no evaluation reads
// them.
struct GuardCounts
{
    std::uint64_t lanes = 0;
    std::uint64_t fallbacks = 0;
};
GuardCounts& ThreadGuardCounts();

}  // namespace quarvel::fastmath
