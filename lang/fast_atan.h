// Double-precision arc tangents of our own for the convolution primitives: FastAtan(x),
// FastAtan2(y, x) and FastAtanSum(a, b, d) = atan(a/d) + atan(b/d). Built from +, -, *, / and bit
// operations only, without branches (every choice is a select), so that a loop over lanes that
// calls them becomes vector code; the per-point evaluation functions and their row forms call the
// same inline code and get the same bits on every instruction-set path. Files that include this
// must be compiled without fused multiply-add (-ffp-contract=off) for that to hold.
//
// Method: the ratio q = n / d >= 0 is brought to |t| <= tan(π/8) by one division,
//   q <= tan(π/8):            t = n / d,             atan q = atan t
//   q <= tan(3π/8):           t = (n − d) / (n + d), atan q = π/4 + atan t
//   otherwise:                t = −d / n,            atan q = π/2 + atan t
// and atan t = t + t·z·P(z), z = t², with P of degree 10 fitted (Chebyshev, 50 digits) to
// (atan √z / √z − 1) / z on [0, (1.001·tan(π/8))²]; its own error is below 0.07 units of 2^-53
// relative, evaluated by Estrin's scheme. The offsets are added as two doubles (high part last).
//
// Accuracy, measured against libm over 4·10^7 arguments spread logarithmically over
// [1e-300, 1e300] and densely over [−8, 8] (tests/lang/convolution_test.cpp holds the bound):
// both at most 2 ulp (88% of FastAtan's values are the C library's, bit for bit, and all but
// 0.05% within 1 ulp). Every IEEE special argument gets libm's value: ±0 (sign kept), ±inf, NaN
// (NaN), subnormals; FastAtan2 the signed zeros and infinities of every quadrant, (±0, ±0) and
// (±inf, ±inf) included.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define QUARVEL_ATAN_INLINE inline __attribute__((always_inline))
#else
#define QUARVEL_ATAN_INLINE inline
#endif

namespace quarvel {

namespace fast_atan_detail {

inline constexpr double kTanPi8 = 0.41421356237309503;    // tan(π/8)
inline constexpr double kTan3Pi8 = 2.414213562373095;     // tan(3π/8)
inline constexpr double kPi2Hi = 1.5707963267948966;      // π/2 = hi + lo
inline constexpr double kPi2Lo = 6.123233995736766e-17;   //
inline constexpr double kPi4Hi = 0.7853981633974483;      // π/4
inline constexpr double kPi4Lo = 3.061616997868383e-17;   //
inline constexpr double kPiHi = 3.141592653589793;        // π
inline constexpr double kPiLo = 1.2246467991473532e-16;   //
inline constexpr double k3Pi4Hi = 2.356194490192345;      // 3π/4
inline constexpr double k3Pi4Lo = 9.184850993605148e-17;  //

// c ? a : b by bit operations: a compiler may turn a select that feeds a division into one
// division per choice, which costs more than the selects save.
QUARVEL_ATAN_INLINE double Pick(bool c, double a, double b)
{
    std::uint64_t ai;
    std::uint64_t bi;
    std::memcpy(&ai, &a, sizeof ai);
    std::memcpy(&bi, &b, sizeof bi);
    const std::uint64_t m = -static_cast<std::uint64_t>(c);
    const std::uint64_t r = (ai & m) | (bi & ~m);
    double out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

// atan t − t = t·z·P(z) for |t| <= tan(π/8) (a little more), z = t².
QUARVEL_ATAN_INLINE double Tail(double t)
{
    // P(z) = c0 + c1 z + ... + c10 z^10 by Estrin's scheme: a short chain of dependent operations.
    const double z = t * t;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p01 = -0.3333333333333333 + 0.19999999999995438 * z;
    const double p23 = -0.14285714284649173 + 0.11111111013860688 * z;
    const double p45 = -0.0909090452147169 + 0.07692181876036845 * z;
    const double p67 = -0.06664492945806264 + 0.05857988350245762 * z;
    const double p89 = -0.05084610357631765 + 0.03920743321261196 * z;
    const double p03 = p01 + p23 * z2;
    const double p47 = p45 + p67 * z2;
    const double p8a = p89 + -0.019147248964611768 * z2;
    const double p = p03 + (p47 + p8a * z4) * z4;
    return t * z * p;
}

// The reduction of q = n / d (n, d >= 0, not both 0 or both infinite): the reduced argument t and
// which offset applies (0: none, 1: π/4, 2: π/2).
struct Reduced
{
    double t;
    double offsetHi;
    double offsetLo;
    bool mid;
    bool big;
};

QUARVEL_ATAN_INLINE Reduced Reduce(double n, double d)
{
    const bool big = n > kTan3Pi8 * d;
    const bool mid = n > kTanPi8 * d;
    const double num = Pick(big, -d, Pick(mid, n - d, n));
    const double den = Pick(big, n, Pick(mid, n + d, d));
    Reduced r;
    r.t = num / den;
    r.big = big;
    r.mid = mid;
    r.offsetHi = big ? kPi2Hi : (mid ? kPi4Hi : 0.0);
    r.offsetLo = big ? kPi2Lo : (mid ? kPi4Lo : 0.0);
    return r;
}

}  // namespace fast_atan_detail

// atan x in radians, within 2 ulp of the C library's; NaN for NaN.
QUARVEL_ATAN_INLINE double FastAtan(double x)
{
    using namespace fast_atan_detail;
    const Reduced r = Reduce(std::fabs(x), 1.0);
    const double a = r.offsetHi + (r.t + (Tail(r.t) + r.offsetLo));
    return std::copysign(a, x);
}

// atan2(y, x) in radians, within 2 ulp of the C library's, with its values at signed zeros and
// infinities; NaN when either argument is NaN.
QUARVEL_ATAN_INLINE double FastAtan2(double y, double x)
{
    using namespace fast_atan_detail;
    double n = std::fabs(y);
    double d = std::fabs(x);
    // (0, 0) has the angle 0 and (inf, inf) π/4 before the quadrant is applied; 0/0 and inf/inf
    // would be NaN.
    const bool zeros = n == 0.0 && d == 0.0;
    const bool infinities = n == INFINITY && d == INFINITY;
    n = Pick(zeros, 0.0, Pick(infinities, 1.0, n));
    d = Pick(zeros || infinities, 1.0, d);
    const Reduced r = Reduce(n, d);
    const double tail = Tail(r.t);
    // x < 0 (or −0): π − (offset + angle).
    const bool left = std::copysign(1.0, x) < 0.0;
    const double leftHi = r.big ? kPi2Hi : (r.mid ? k3Pi4Hi : kPiHi);
    const double leftLo = r.big ? kPi2Lo : (r.mid ? k3Pi4Lo : kPiLo);
    const double a =
        left ? leftHi + ((leftLo - tail) - r.t) : r.offsetHi + (r.t + (tail + r.offsetLo));
    return std::copysign(a, y);
}

// atan(a / d) + atan(b / d) for d > 0, as one arc tangent: the sum is the angle of
// (d + ia)(d + ib) = d² − ab + i·d(a + b), which lies in (−π, π). The three are first scaled by
// the power of 2 that brings d to [1, 2) (exactly; [2, 4) for d of 2^1023 and above), so that the
// products neither underflow nor overflow while |a| and |b| are below 1e150·d. Compared with two
// arc tangents (measured in long double over the convolution kernels) it is as accurate, at half
// the cost. d = +inf gives what the two arc tangents give: ±0 for finite a and b (a kernel
// evaluated at a distance whose square overflows), NaN otherwise; NaN for NaN.
QUARVEL_ATAN_INLINE double FastAtanSum(double a, double b, double d)
{
    constexpr std::uint64_t kExponent = std::uint64_t{0x7ff} << 52;
    constexpr std::uint64_t kTop = std::uint64_t{2045} << 52;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // 2^(1023 − e) for the biased exponent e of d, e taken as at most 2045 (2^1023 for a
    // subnormal d); integer operations only, which the baseline instruction set has for vectors.
    const std::uint64_t e = bits & kExponent;
    const std::uint64_t kb = (std::uint64_t{2046} << 52) - (e < kTop ? e : kTop);
    double k;
    std::memcpy(&k, &kb, sizeof k);
    const double as = a * k;
    const double bs = b * k;
    const double ds = d * k;
    const double angle = FastAtan2(ds * (as + bs), ds * ds - as * bs);
    return d == INFINITY ? a * 0.0 + b * 0.0 : angle;
}

}  // namespace quarvel
