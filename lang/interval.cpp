// The interval evaluator runs an object's execution plan (lang/exec_plan.h) over intervals: the
// same statements and tapes as the per-point evaluator, each operation replaced by a conservative
// enclosure. Operations whose operands are single floats (constants, parameters, what is computed
// from them alone) run the per-point kernels of lang/eval_ops.h and stay exact; the others are
// computed in double precision from the bounds and widened outward by Widen.
#include "lang/interval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "lang/code_words.h"
#include "lang/eval_ops.h"
#include "lang/exec_plan.h"
#include "lang/interval_convolution.h"
#include "lang/limits.h"

namespace quarvel {

using namespace evalops;

namespace {

// Relative margin of every widened bound: 2^-21, sixteen times the rounding of a single-precision
// result and far above the error of the double-precision bound itself. The absolute margin
// covers results in the subnormal range, where rounding is absolute.
constexpr double kRel = 1.0 / 2097152.0;
constexpr double kTiny = 1e-37;
constexpr double kFloatMax = FLT_MAX;
constexpr double kPi = std::numbers::pi;

bool IsPoint(const Interval& v)
{
    return v.lo == v.hi;
}

Interval Point(float v)
{
    return Interval{v, v};
}

// The interval [lo, hi] widened outward, for a result computed from operands of magnitude up to
// mag (whose rounding errors may exceed those of the result itself, as in x + y - sqrt(..)).
// keepSign: the exact result has the sign of the computed bound (a single rounded operation), so a
// bound at or above 0 stays there (a float rounded from a value >= 0 is >= 0). False when the
// bounds are not ordered numbers or the result may leave the float range.
bool Widen(double lo, double hi, double mag, bool keepSign, Interval& out)
{
    if (!(lo <= hi)) {
        return false;
    }
    double wlo = lo - ((std::fabs(lo) + mag) * kRel + kTiny);
    double whi = hi + ((std::fabs(hi) + mag) * kRel + kTiny);
    if (keepSign) {
        if (lo >= 0.0 && wlo < 0.0) {
            wlo = 0.0;
        }
        if (hi <= 0.0 && whi > 0.0) {
            whi = 0.0;
        }
    }
    if (!(wlo >= -kFloatMax && whi <= kFloatMax)) {
        return false;
    }
    out = Interval{wlo, whi};
    return true;
}

bool Finished(float v, Interval& out)
{
    v = CanonicalNaN(v);
    if (!std::isfinite(v)) {
        return false;
    }
    out = Point(v);
    return true;
}

Interval Hull(const Interval& a, const Interval& b)
{
    return Interval{std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

double Mag(const Interval& v)
{
    return std::max(std::fabs(v.lo), std::fabs(v.hi));
}

// How |v| >= eps comes out over the box: 1 always, 0 never, -1 either.
int Truth(const Interval& v, double eps)
{
    if (v.lo >= eps || v.hi <= -eps) {
        return 1;
    }
    if (v.lo > -eps && v.hi < eps) {
        return 0;
    }
    return -1;
}

Interval FromTruth(int t)
{
    return t < 0 ? Interval{0.0, 1.0} : Point(t != 0 ? 1.0f : 0.0f);
}

// The interval of a comparison whose result is 1 where `always` holds for every point and 0
// where `never` does.
Interval Compare(bool always, bool never)
{
    return always ? Point(1.0f) : never ? Point(0.0f) : Interval{0.0, 1.0};
}

// x ^ n for a whole n >= 0 over x, as the product of n roundings: bounds of the exact power
// widened by n + 2 roundings.
bool IntegerPowerInterval(const Interval& x, int n, Interval& out)
{
    if (n == 0) {
        out = Point(1.0f);
        return true;
    }
    const double plo = std::pow(x.lo, n);
    const double phi = std::pow(x.hi, n);
    double lo, hi;
    if (n % 2 == 1) {
        lo = plo;
        hi = phi;
    } else if (x.lo >= 0.0) {
        lo = plo;
        hi = phi;
    } else if (x.hi <= 0.0) {
        lo = phi;
        hi = plo;
    } else {
        lo = 0.0;
        hi = std::max(plo, phi);
    }
    const double margin = (n + 2) * kRel;
    double wlo = lo - std::fabs(lo) * margin - kTiny;
    double whi = hi + std::fabs(hi) * margin + kTiny;
    if ((n % 2 == 0 || lo >= 0.0) && wlo < 0.0) {
        wlo = 0.0;  // an even power, or a power of a base >= 0, is never below 0
    }
    if (!(wlo >= -kFloatMax && whi <= kFloatMax)) {
        return false;
    }
    out = Interval{wlo, whi};
    return true;
}

// 1 / p for p away from 0 (both bounds of one sign, well inside the normal range).
bool Reciprocal(const Interval& p, Interval& out)
{
    if (!(p.lo > 1e-30 || p.hi < -1e-30)) {
        return false;
    }
    return Widen(1.0 / p.hi, 1.0 / p.lo, 0.0, true, out);
}

// The power l ^ r of the language (evalops::Power) for a single exponent r.
bool PowerInterval(const Interval& l, float r, double eps, Interval& out)
{
    const double rd = r;
    bool haveZero = false;
    if (l.lo < eps && l.hi > -eps) {
        // Some bases count as zero: the power is 0 for an exponent above eps, else it fails.
        if (!(r > eps)) {
            return false;
        }
        haveZero = true;
    }
    Interval v;
    if (rd - Floor(rd) < eps) {  // a whole exponent
        const double n = RoundHalfUp(std::fabs(rd));
        if (n > kMaxPowerSteps) {
            return false;
        }
        if (!IntegerPowerInterval(l, static_cast<int>(n), v)) {
            return false;
        }
        if (r < 0.0f && !Reciprocal(v, v)) {
            return false;
        }
    } else {
        if (l.lo < eps) {
            // Bases below eps either count as zero (handled above, value 0) or are negative
            // (a failure); only the bases at or above eps take the general power.
            if (l.lo <= -eps) {
                return false;
            }
        }
        const double lo = std::max(l.lo, eps);
        if (lo > l.hi) {
            out = Point(0.0f);
            return true;
        }
        const double a = std::exp2(rd * std::log2(lo));
        const double b = std::exp2(rd * std::log2(l.hi));
        if (!Widen(std::min(a, b), std::max(a, b), 0.0, true, v)) {
            return false;
        }
    }
    out = haveZero ? Hull(v, Point(0.0f)) : v;
    return true;
}

// The set operators over intervals: the intersection and union are non-decreasing in both
// operands for any alpha in [0, 1], the difference non-decreasing in its left operand and
// non-increasing in its right one.
double SetValue(int op, double x, double y, double a)
{
    switch (op) {
        case kOpInter:
            return (x + y - std::sqrt(std::fabs(x * x + y * y - 2.0 * a * x * y))) / (1.0 + a);
        case kOpUnion:
            return (x + y + std::sqrt(std::fabs(x * x + y * y - 2.0 * a * x * y))) / (1.0 + a);
        default:
            return (x - y - std::sqrt(std::fabs(x * x + y * y + 2.0 * a * x * y))) / (1.0 + a);
    }
}

// Whether [lo, hi] holds a point p0 + k * period for some whole k (the ends widened a little, so
// a point on an end is found despite rounding).
bool HoldsPeriodic(double lo, double hi, double p0, double period)
{
    const double k = std::ceil((lo - 1e-9 - p0) / period);
    return p0 + k * period <= hi + 1e-9;
}

struct Evaluation
{
    float eps;
    double epsd;
    float alpha;
    IntervalWorkspace& ws;
    long long work = 0;
    int paths = 1;
    long long maxWork = kIntervalMaxWork;
};

// One object's frame on one way through its statements.
struct Frame
{
    std::vector<Interval> cells;
    std::vector<unsigned char> unset;  // 1: the cell may be unset
    long long used = 0;                // statements run so far, callees included
};

int RunObject(Evaluation& ev, const CompiledObject& object, Frame& frame, int s, int depth,
              std::size_t stackBase, Interval& result);

bool Unary(Evaluation& ev, int op, const Interval& v, Interval& out)
{
    const float eps = ev.eps;
    const double e = ev.epsd;
    if (IsPoint(v)) {
        const float x = static_cast<float>(v.lo);
        switch (op) {
#define QV_POINT(code, K)       \
    case code:                  \
        if (K::Fails(x, eps)) { \
            return false;       \
        }                       \
        return Finished(K::Value(x, eps), out);
            QV_POINT(kOpNot, NotOp)
            QV_POINT(kOpNeg, NegateOp)
            QV_POINT(kOpSqrt, SqrtOp)
            QV_POINT(kOpExp, ExpOp)
            QV_POINT(kOpLog, LogOp)
            QV_POINT(kOpLogd, LogdOp)
            QV_POINT(kOpSin, SinOp)
            QV_POINT(kOpCos, CosOp)
            QV_POINT(kOpTan, TanOp)
            QV_POINT(kOpAsin, AsinOp)
            QV_POINT(kOpAcos, AcosOp)
            QV_POINT(kOpAtan, AtanOp)
            QV_POINT(kOpAbs, AbsOp)
            QV_POINT(kOpSinh, SinhOp)
            QV_POINT(kOpCosh, CoshOp)
            QV_POINT(kOpTanh, TanhOp)
            QV_POINT(kOpSign, SignOp)
#undef QV_POINT
            default:
                return false;
        }
    }
    switch (op) {
        case kOpNot: {
            const int t = Truth(v, e);
            out = FromTruth(t < 0 ? -1 : 1 - t);
            return true;
        }
        case kOpNeg:
            out = Interval{-v.hi, -v.lo};
            return true;
        case kOpSqrt:
            if (!(v.lo >= 0.0)) {
                return false;
            }
            return Widen(std::sqrt(v.lo), std::sqrt(v.hi), 0.0, true, out);
        case kOpExp:
            if (v.hi > 100.0) {
                return false;  // beyond the float range
            }
            return Widen(std::exp(v.lo), std::exp(v.hi), 0.0, true, out);
        case kOpLog:
        case kOpLogd:
            if (!(v.lo > 0.0)) {
                return false;
            }
            if (op == kOpLog) {
                return Widen(std::log(v.lo), std::log(v.hi), 0.0, false, out);
            }
            return Widen(std::log10(v.lo), std::log10(v.hi), 0.0, false, out);
        case kOpSin:
        case kOpCos: {
            // The maxima of sin lie at pi/2 + 2k pi, of cos at 2k pi; the minima half a period on.
            const double top = op == kOpSin ? kPi / 2.0 : 0.0;
            if (!(v.hi - v.lo < 2.0 * kPi) || Mag(v) > 1e6) {
                return Widen(-1.0, 1.0, 0.0, false, out);
            }
            const double a = op == kOpSin ? std::sin(v.lo) : std::cos(v.lo);
            const double b = op == kOpSin ? std::sin(v.hi) : std::cos(v.hi);
            double lo = std::min(a, b);
            double hi = std::max(a, b);
            if (HoldsPeriodic(v.lo, v.hi, top, 2.0 * kPi)) {
                hi = 1.0;
            }
            if (HoldsPeriodic(v.lo, v.hi, top + kPi, 2.0 * kPi)) {
                lo = -1.0;
            }
            return Widen(lo, hi, 1.0, false, out);
        }
        case kOpTan: {
            // One branch between two poles, with |cos| at least eps at both ends: on a branch |cos|
            // is smallest at the ends, so no point of the interval fails, and tan increases.
            if (!(v.hi - v.lo < kPi) || Mag(v) > 1e6 || HoldsPeriodic(v.lo, v.hi, kPi / 2.0, kPi)) {
                return false;
            }
            const double margin = 2.0 * e + 1e-9;
            if (!(std::fabs(std::cos(v.lo)) >= margin && std::fabs(std::cos(v.hi)) >= margin)) {
                return false;
            }
            return Widen(std::tan(v.lo), std::tan(v.hi), 0.0, false, out);
        }
        case kOpAsin:
        case kOpAcos:
            if (!(v.lo >= -1.0 && v.hi <= 1.0)) {
                return false;
            }
            if (op == kOpAsin) {
                return Widen(std::asin(v.lo), std::asin(v.hi), 1.0, false, out);
            }
            return Widen(std::acos(v.hi), std::acos(v.lo), 1.0, true, out);
        case kOpAtan:
            return Widen(std::atan(v.lo), std::atan(v.hi), 0.0, false, out);
        case kOpAbs:
            if (v.lo >= 0.0) {
                out = v;
            } else if (v.hi <= 0.0) {
                out = Interval{-v.hi, -v.lo};
            } else {
                out = Interval{0.0, std::max(-v.lo, v.hi)};
            }
            return true;
        case kOpSinh:
            if (Mag(v) > 100.0) {
                return false;
            }
            return Widen(std::sinh(v.lo), std::sinh(v.hi), 0.0, true, out);
        case kOpCosh: {
            if (Mag(v) > 100.0) {
                return false;
            }
            const double lo = v.lo > 0.0 ? std::cosh(v.lo) : v.hi < 0.0 ? std::cosh(v.hi) : 1.0;
            return Widen(lo, std::cosh(Mag(v)), 0.0, true, out);
        }
        case kOpTanh:
            return Widen(std::tanh(v.lo), std::tanh(v.hi), 0.0, true, out);
        case kOpSign:
            out = v.lo >= 0.0 ? Point(1.0f) : v.hi < 0.0 ? Point(-1.0f) : Interval{-1.0, 1.0};
            return true;
        default:
            return false;
    }
}

// l op r, l being the operand pushed last (the left operand, the first argument).
bool Binary(Evaluation& ev, int op, const Interval& l, const Interval& r, Interval& out)
{
    const float eps = ev.eps;
    const double e = ev.epsd;
    if (op == kOpInter || op == kOpUnion || op == kOpDiff) {
        if (!AlphaInRange(ev.alpha)) {
            return false;
        }
        const double a = ev.alpha;
        if (IsPoint(l) && IsPoint(r)) {
            const float x = static_cast<float>(l.lo);
            const float y = static_cast<float>(r.lo);
            return Finished(op == kOpInter   ? Intersection(x, y, a)
                            : op == kOpUnion ? Union(x, y, a)
                                             : Difference(x, y, a),
                            out);
        }
        const double mag = Mag(l) + Mag(r);
        if (op == kOpDiff) {
            return Widen(SetValue(op, l.lo, r.hi, a), SetValue(op, l.hi, r.lo, a), mag, false, out);
        }
        return Widen(SetValue(op, l.lo, r.lo, a), SetValue(op, l.hi, r.hi, a), mag, false, out);
    }
    if (IsPoint(l) && IsPoint(r)) {
        const float x = static_cast<float>(l.lo);
        const float y = static_cast<float>(r.lo);
        switch (op) {
#define QV_POINT(code, K)       \
    case code:                  \
        if (K::Fails(y, eps)) { \
            return false;       \
        }                       \
        return Finished(K::Value(x, y, eps), out);
            QV_POINT(kOpAnd, AndOp)
            QV_POINT(kOpOr, OrOp)
            QV_POINT(kOpLt, LessOp)
            QV_POINT(kOpGt, GreaterOp)
            QV_POINT(kOpLe, LessEqualOp)
            QV_POINT(kOpGe, GreaterEqualOp)
            QV_POINT(kOpEq, EqualOp)
            QV_POINT(kOpNe, NotEqualOp)
            QV_POINT(kOpAdd, AddOp)
            QV_POINT(kOpSub, SubtractOp)
            QV_POINT(kOpMul, MultiplyOp)
            QV_POINT(kOpDiv, DivideOp)
            QV_POINT(kOpMod, ModOp)
            QV_POINT(kOpMax, MaxOp)
            QV_POINT(kOpMin, MinOp)
            QV_POINT(kOpAtan2, Atan2Op)
#undef QV_POINT
            case kOpPow: {
                float v = 0.0f;
                if (Power(x, y, eps, v) != nullptr) {
                    return false;
                }
                return Finished(v, out);
            }
            default:
                return false;
        }
    }
    switch (op) {
        case kOpAnd:
        case kOpOr: {
            const int a = Truth(l, e);
            const int b = Truth(r, e);
            if (op == kOpAnd) {
                out = FromTruth(a == 0 || b == 0 ? 0 : a == 1 && b == 1 ? 1 : -1);
            } else {
                out = FromTruth(a == 1 || b == 1 ? 1 : a == 0 && b == 0 ? 0 : -1);
            }
            return true;
        }
        case kOpLt:
            out = Compare(l.hi < r.lo, l.lo >= r.hi);
            return true;
        case kOpGt:
            out = Compare(l.lo > r.hi, l.hi <= r.lo);
            return true;
        case kOpLe:
            out = Compare(l.hi <= r.lo, l.lo > r.hi);
            return true;
        case kOpGe:
            out = Compare(l.lo >= r.hi, l.hi < r.lo);
            return true;
        case kOpEq:
        case kOpNe: {
            // |l - r| < eps, the difference of two floats taken in double precision; a small slack
            // keeps the decisions away from the rounding of the bounds.
            const double slack = (Mag(l) + Mag(r)) * 1e-12;
            const double far = std::max(l.lo - r.hi, r.lo - l.hi);
            const double near = std::max(l.hi - r.lo, r.hi - l.lo);
            const bool always = near < e - slack;
            const bool never = far >= e + slack;
            out = op == kOpEq ? Compare(always, never) : Compare(never, always);
            return true;
        }
        case kOpAdd:
            return Widen(l.lo + r.lo, l.hi + r.hi, 0.0, true, out);
        case kOpSub:
            return Widen(l.lo - r.hi, l.hi - r.lo, 0.0, true, out);
        case kOpMul: {
            const double p[4] = {l.lo * r.lo, l.lo * r.hi, l.hi * r.lo, l.hi * r.hi};
            return Widen(*std::min_element(p, p + 4), *std::max_element(p, p + 4), 0.0, true, out);
        }
        case kOpDiv: {
            if (!(r.lo >= e || r.hi <= -e)) {
                return false;  // some divisor counts as zero
            }
            const double q[4] = {l.lo / r.lo, l.lo / r.hi, l.hi / r.lo, l.hi / r.hi};
            return Widen(*std::min_element(q, q + 4), *std::max_element(q, q + 4), 0.0, true, out);
        }
        case kOpPow:
            if (!IsPoint(r)) {
                return false;  // an exponent that varies over the box: no enclosure here
            }
            return PowerInterval(l, static_cast<float>(r.lo), e, out);
        case kOpMod: {
            if (!IsPoint(r)) {
                return false;
            }
            const double q = RoundHalfUp(static_cast<float>(r.lo));
            if (q == 0.0) {
                return false;
            }
            // trunc(round(l) / q) is monotone in l; one unit of slack covers the rounding.
            const double a = std::trunc(RoundHalfUp(l.lo) / q);
            const double b = std::trunc(RoundHalfUp(l.hi) / q);
            return Widen(std::min(a, b) - 1.0, std::max(a, b) + 1.0, 0.0, false, out);
        }
        case kOpMax:
            out = Interval{std::max(l.lo, r.lo), std::max(l.hi, r.hi)};
            return true;
        case kOpMin:
            out = Interval{std::min(l.lo, r.lo), std::min(l.hi, r.hi)};
            return true;
        case kOpAtan2:
            return Widen(-kPi, kPi, 0.0, false, out);
        default:
            return false;
    }
}

// ---- Built-ins with an interval form -------------------------------------------------------
// The quadrics and the block of lang/primitives.cpp. They read their point and centre as floats,
// compute in double precision and round once; the bounds below are those of the exact formula,
// widened by the magnitude of its terms.

// Row numbers of the built-in table (lang/builtin_table.cpp).
enum : int {
    kRowRotateZ = 19,
    kRowRotateX = 21,
    kRowSphere = 22,
    kRowCylinderX = 23,
    kRowCylinderZ = 25,
    kRowConeX = 26,
    kRowConeZ = 28,
    kRowTorusZ = 29,
    kRowTorusX = 30,
    kRowTorusY = 31,
    kRowEllCylX = 32,
    kRowEllCylZ = 34,
    kRowEllConeX = 35,
    kRowEllConeZ = 37,
    kRowScale = 41,
    kRowShift = 42,
    kRowNoise = 43,
    kRowEllipsoid = 44,
    kRowBlock = 45,
    kRowBezierPatch = 48,
    kRowBlendUni = 49,
    kRowBlendInt = 50,
    kRowTwistZ = 51,
    kRowTwistX = 53,
    kRowStretch = 54,
    kRowTaperZ = 55,
    kRowTaperX = 57,
    kRowSoft = 58,
    kRowBezierVolume = 59,
    kRowBlobby = 60,
    kRowMetaball = 61,
    kRowFmapBlob = 62,
    kRowSuperEll = 63,
    kRowBsplineVolume = 65,
};

Interval Sum(const Interval& a, const Interval& b)
{
    return Interval{a.lo + b.lo, a.hi + b.hi};
}

// v^2 (exact bounds, before widening).
Interval Square(const Interval& v)
{
    const double a = v.lo * v.lo;
    const double b = v.hi * v.hi;
    if (v.lo >= 0.0) {
        return Interval{a, b};
    }
    if (v.hi <= 0.0) {
        return Interval{b, a};
    }
    return Interval{0.0, std::max(a, b)};
}

// The array of an array argument (the word index its kOpArrayArg pushed): its cells in the
// frame, as ResolveArrayArg finds them.
bool ArrayCells(const CompiledObject& object, const Interval& reference, int& base, int& size)
{
    if (!IsPoint(reference)) {
        return false;
    }
    const double r = reference.lo;
    if (!(r >= 2.0 && r < static_cast<double>(object.code.size()))) {
        return false;
    }
    const int p = static_cast<int>(r);
    if (object.code[static_cast<std::size_t>(p)] != kWordArrayArg) {
        return false;
    }
    size = object.code[static_cast<std::size_t>(p - 2)];
    base = object.code[static_cast<std::size_t>(p - 1)];
    return size > 0 && base >= 0 && base <= object.frameSize - size;
}

// The offsets x - c of the point (exactly 3 cells) from the centre (at least 3).
bool Offsets(const CompiledObject& object, const std::vector<Interval>& cells, const Interval& x,
             const Interval& c, Interval d[3], double& mag)
{
    int xb = 0, xs = 0, cb = 0, cs = 0;
    if (!ArrayCells(object, x, xb, xs) || xs != 3 || !ArrayCells(object, c, cb, cs) || cs < 3) {
        return false;
    }
    mag = 0.0;
    for (int i = 0; i < 3; ++i) {
        const Interval& a = cells[static_cast<std::size_t>(xb + i)];
        const Interval& b = cells[static_cast<std::size_t>(cb + i)];
        d[i] = Interval{a.lo - b.hi, a.hi - b.lo};
        mag = std::max(mag, Mag(d[i]));
    }
    return true;
}

// Built-in row `row` with its arguments args[0 .. count-1], last argument first; false when the
// row has no interval form or its arguments take it where the form does not hold.
bool MoreBuiltinInterval(Evaluation& ev, const CompiledObject& object, Frame& frame, int row,
                         const Interval* args, int count, Interval& out);

bool BuiltinInterval(Evaluation& ev, const CompiledObject& object, Frame& frame, int row,
                     const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    Interval d[3];
    double mag = 0.0;
    switch (row) {
        case kRowSphere:
        case kRowCylinderX:
        case kRowCylinderX + 1:
        case kRowCylinderZ: {
            if (count != 3 || !Offsets(object, frame.cells, arg(0), arg(1), d, mag)) {
                return false;
            }
            const Interval r2 = Square(arg(2));
            Interval sum{0.0, 0.0};
            for (int i = 0; i < 3; ++i) {
                if (row == kRowSphere || i != row - kRowCylinderX) {
                    sum = Sum(sum, Square(d[i]));
                }
            }
            return Widen(r2.lo - sum.hi, r2.hi - sum.lo, r2.hi + sum.hi, false, out);
        }
        case kRowTorusZ:
        case kRowTorusX:
        case kRowTorusY: {
            if (count != 4 || !Offsets(object, frame.cells, arg(0), arg(1), d, mag)) {
                return false;
            }
            const int axis = row == kRowTorusZ ? 2 : row == kRowTorusX ? 0 : 1;
            const Interval& big = arg(2);
            const Interval s2 = Square(arg(3));
            Interval across{0.0, 0.0};
            Interval dist2{0.0, 0.0};
            for (int i = 0; i < 3; ++i) {
                dist2 = Sum(dist2, Square(d[i]));
                if (i != axis) {
                    across = Sum(across, Square(d[i]));
                }
            }
            // The point evaluator computes r² - |d|² - R² + 2 R rho (rho the distance from the
            // axis); the same exact value is r² - (rho - R)² - d[axis]², whose bounds do not lose
            // the link between |d|² and rho. The margin is that of the evaluator's terms.
            const Interval root{std::sqrt(across.lo), std::sqrt(across.hi)};
            const Interval gap = Square(Interval{root.lo - big.hi, root.hi - big.lo});
            const Interval height = Square(d[axis]);
            const double lo = s2.lo - gap.hi - height.hi;
            const double hi = s2.hi - gap.lo - height.lo;
            const double terms =
                s2.hi + dist2.hi + Square(big).hi + 2.0 * Mag(big) * root.hi + gap.hi;
            return Widen(lo, hi, terms, false, out);
        }
        case kRowEllipsoid: {
            if (count != 5 || !Offsets(object, frame.cells, arg(0), arg(1), d, mag)) {
                return false;
            }
            Interval sum{0.0, 0.0};
            for (int i = 0; i < 3; ++i) {
                // A semi-axis that counts as zero gives the primitive's invalid-argument value.
                const Interval& a = arg(2 + i);
                if (!IsPoint(a) || std::fabs(static_cast<float>(a.lo)) < ev.eps) {
                    return false;
                }
                const Interval u{d[i].lo / a.lo, d[i].hi / a.lo};
                sum = Sum(sum, Square(Interval{std::min(u.lo, u.hi), std::max(u.lo, u.hi)}));
            }
            return Widen(1.0 - sum.hi, 1.0 - sum.lo, 1.0 + sum.hi, false, out);
        }
        case kRowBlock: {
            if (count != 5 || !Offsets(object, frame.cells, arg(0), arg(1), d, mag) ||
                !AlphaInRange(ev.alpha)) {
                return false;
            }
            // Each slab (l - u) u is concave in u, largest at u = l / 2.
            Interval slab[3];
            double terms = 0.0;
            for (int i = 0; i < 3; ++i) {
                const Interval& l = arg(2 + i);
                if (!IsPoint(l) || l.lo < 0.0) {
                    return false;  // the primitive's invalid-argument value
                }
                const double len = l.lo;
                const auto f = [len](double u) { return (len - u) * u; };
                const double top = std::clamp(len / 2.0, d[i].lo, d[i].hi);
                slab[i] = Interval{std::min(f(d[i].lo), f(d[i].hi)), f(top)};
                terms += Mag(slab[i]);
            }
            const double a = ev.alpha;
            if (ev.alpha == 1.0f) {
                return Widen(std::min({slab[0].lo, slab[1].lo, slab[2].lo}),
                             std::min({slab[0].hi, slab[1].hi, slab[2].hi}), terms, false, out);
            }
            // The R-conjunction without its division: non-decreasing in both operands.
            const auto meet = [a](double x, double y) {
                return x + y - std::sqrt(std::fmax(0.0, x * x + y * y - 2.0 * a * x * y));
            };
            const double lo = meet(meet(slab[0].lo, slab[1].lo), slab[2].lo);
            const double hi = meet(meet(slab[0].hi, slab[1].hi), slab[2].hi);
            return Widen(lo, hi, 4.0 * terms, false, out);
        }
        default:
            return MoreBuiltinInterval(ev, object, frame, row, args, count, out);
    }
}

// ---- More built-ins: cones and elliptic quadrics, blends, blob sums, the superellipsoid, the
// deformations and the Bézier and B-spline solids. Bounds are those of the exact formula over the
// box, computed without rounding control and widened once by the magnitude of the formula's terms;
// the double-precision error of the bounds is far below that margin.

// The product of two intervals (exact bounds, before widening).
Interval Product(const Interval& a, const Interval& b)
{
    const double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return Interval{*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
}

// Whether every value of v counts as non-zero (|v| >= eps for the float v).
bool AwayFromZero(const Interval& v, double eps)
{
    return v.lo >= eps || v.hi <= -eps;
}

// a / b for b away from zero (exact bounds, before widening).
Interval Quotient(const Interval& a, const Interval& b)
{
    const double q[4] = {a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi};
    return Interval{*std::min_element(q, q + 4), *std::max_element(q, q + 4)};
}

Interval Negated(const Interval& v)
{
    return Interval{-v.hi, -v.lo};
}

Interval AbsOf(const Interval& v)
{
    if (v.lo >= 0.0) {
        return v;
    }
    if (v.hi <= 0.0) {
        return Negated(v);
    }
    return Interval{0.0, std::max(-v.lo, v.hi)};
}

// The frame cells of an array argument of at least minSize cells (exactly minSize when exact).
bool ArrayArg(const CompiledObject& object, const Interval& reference, int minSize, bool exact,
              int& base, int& size)
{
    return ArrayCells(object, reference, base, size) && size >= minSize &&
           (!exact || size == minSize);
}

// The per-blob arrays of qvsoft, qvblobby, qvmetaball and qvfmapblob: the point (exactly 3 cells,
// or at least 3), then `arrays` arrays of at least n cells, n the size of the first.
struct BlobCells
{
    int x = 0;
    int a[5] = {};
    int n = 0;
};

bool ReadBlobCells(const CompiledObject& object, const Interval* args, int count, bool exactPoint,
                   const int* argIndex, int arrays, BlobCells& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    int size = 0;
    if (!ArrayArg(object, arg(0), 3, exactPoint, out.x, size) ||
        !ArrayArg(object, arg(argIndex[0]), 1, false, out.a[0], out.n)) {
        return false;
    }
    for (int k = 1; k < arrays; ++k) {
        if (!ArrayArg(object, arg(argIndex[k]), out.n, false, out.a[k], size)) {
            return false;
        }
    }
    return true;
}

// The squared distance from the point to blob i (exact bounds).
Interval BlobDistance2(const std::vector<Interval>& cells, const BlobCells& b, int i)
{
    Interval sum{0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        const Interval& x = cells[static_cast<std::size_t>(b.x + k)];
        const Interval& c = cells[static_cast<std::size_t>(b.a[k] + i)];
        sum = Sum(sum, Square(Interval{x.lo - c.hi, x.hi - c.lo}));
    }
    return sum;
}

// Blob sums: sum over the blobs of a kernel minus (or, for qvfmapblob, subtracted from) a
// threshold. Each kernel is bounded on its own; the sum of the bounds holds the sum.
bool BlobInterval(Evaluation& ev, const CompiledObject& object, const Frame& frame, int row,
                  const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    static const int kSoft[] = {1, 2, 3, 4};
    static const int kSeven[] = {1, 2, 3, 4, 5};
    static const int kFmap[] = {2, 3, 4, 5, 6};
    const bool fmap = row == kRowFmapBlob;
    const int expected = row == kRowSoft ? 6 : 7;
    BlobCells b;
    if (count != expected || !ReadBlobCells(object, args, count, !fmap,
                                            row == kRowSoft ? kSoft
                                            : fmap          ? kFmap
                                                            : kSeven,
                                            row == kRowSoft ? 4 : 5, b)) {
        return false;
    }
    ev.work += b.n;
    if (ev.work > ev.maxWork) {
        return false;
    }
    const std::vector<Interval>& cells = frame.cells;
    const auto cell = [&](int k, int i) -> const Interval& {
        return cells[static_cast<std::size_t>(b.a[k] + i)];
    };
    Interval sum{0.0, 0.0};
    double terms = 0.0;
    for (int i = 0; i < b.n; ++i) {
        const Interval r2 = BlobDistance2(cells, b, i);
        Interval term{0.0, 0.0};
        switch (row) {
            case kRowSoft: {
                // 1 - 22/9 q² + 17/9 q⁴ - 4/9 q⁶ for q = r / R <= 1 falls from 1 to 0 (its
                // derivative in q² is -2 (6 q² - 11)(q² - 1) / 9 <= 0); 0 beyond.
                const Interval& radius = cell(3, i);
                if (radius.hi <= 0.0) {
                    break;  // no blob of radius 0 or below contributes
                }
                if (!(radius.lo > 0.0)) {
                    return false;
                }
                const auto kernel = [](double q2) {
                    return q2 >= 1.0 ? 0.0
                                     : 1.0 - (22.0 / 9.0) * q2 + (17.0 / 9.0) * q2 * q2 -
                                           (4.0 / 9.0) * q2 * q2 * q2;
                };
                term = Interval{kernel(r2.hi / (radius.lo * radius.lo)),
                                kernel(r2.lo / (radius.hi * radius.hi))};
                terms += 1.0;
                break;
            }
            case kRowBlobby: {
                // b exp(-a r²): the exponent is bounded first, then the product.
                const Interval e = Product(Negated(cell(3, i)), r2);
                if (e.hi > 80.0) {
                    return false;  // the kernel may leave the float range
                }
                term = Product(cell(4, i), Interval{std::exp(e.lo), std::exp(e.hi)});
                terms += Mag(term);
                break;
            }
            case kRowMetaball: {
                // s (1 - 3 q²) up to q = 1/3, then 1.5 s (1 - q)² up to q = 1: from 1 at the centre
                // down to 0 at q = 1, continuous and non-increasing in q = r / R.
                const Interval& radius = cell(4, i);
                if (radius.hi <= 0.0) {
                    break;  // a blob whose radius is not above 0 is ignored
                }
                if (!(radius.lo > 0.0)) {
                    return false;
                }
                const auto kernel = [](double q) {
                    if (q <= 1.0 / 3.0) {
                        return 1.0 - 3.0 * q * q;
                    }
                    return q < 1.0 ? 1.5 * (1.0 - q) * (1.0 - q) : 0.0;
                };
                const Interval k{kernel(std::sqrt(r2.hi) / radius.lo),
                                 kernel(std::sqrt(r2.lo) / radius.hi)};
                term = Product(cell(3, i), k);
                terms += Mag(term) + Mag(cell(3, i));
                break;
            }
            default: {
                // d / (1 + r² / w²) for w above Eps.
                const Interval& w = cell(4, i);
                if (w.hi <= ev.epsd) {
                    break;
                }
                if (!(w.lo > ev.epsd)) {
                    return false;
                }
                const Interval denominator{1.0 + r2.lo / (w.hi * w.hi),
                                           1.0 + r2.hi / (w.lo * w.lo)};
                term = Product(cell(3, i), Interval{1.0 / denominator.hi, 1.0 / denominator.lo});
                terms += Mag(term);
                break;
            }
        }
        sum = Sum(sum, term);
    }
    const Interval& threshold = arg(fmap ? 1 : count - 1);
    const Interval v = fmap ? Interval{threshold.lo - sum.hi, threshold.hi - sum.lo}
                            : Interval{sum.lo - threshold.hi, sum.hi - threshold.lo};
    return Widen(v.lo, v.hi, terms + Mag(threshold), false, out);
}

// x ^ e for x >= 0 and an exponent 0 < e <= 1e4, both bounds (increasing in x).
Interval PowerOf(const Interval& x, double e)
{
    return Interval{std::pow(x.lo, e), std::pow(x.hi, e)};
}

// The cell interval at position k of an array (of the frame).
Interval& CellOf(Frame& frame, int base, int k)
{
    return frame.cells[static_cast<std::size_t>(base + k)];
}

// qvrotate3d* and qvtwist*: the pair (a, b) of the turned cells becomes (c a + s b, c b - s a),
// each rounded to a float, for c and s over the given intervals.
bool TurnCells(Frame& frame, int base, int axis, const Interval& c, Interval s)
{
    int i = 0, j = 1;
    if (axis == 0) {
        i = 1;
        j = 2;
    } else if (axis == 1) {
        i = 0;
        j = 2;
        s = Negated(s);
    }
    const Interval a = CellOf(frame, base, i);
    const Interval b = CellOf(frame, base, j);
    const Interval ca = Product(c, a), sb = Product(s, b), cb = Product(c, b), sa = Product(s, a);
    Interval na, nb;
    if (!Widen(ca.lo + sb.lo, ca.hi + sb.hi, Mag(ca) + Mag(sb), false, na) ||
        !Widen(cb.lo - sa.hi, cb.hi - sa.lo, Mag(cb) + Mag(sa), false, nb)) {
        return false;
    }
    CellOf(frame, base, i) = na;
    CellOf(frame, base, j) = nb;
    return true;
}

// The cosine and sine of theta as the deformations compute them: of a float angle, in double.
// floatCosine: the cosine is then rounded to a float (qvtwist*).
bool CosSin(Evaluation& ev, const Interval& theta, bool floatCosine, Interval& c, Interval& s)
{
    if (IsPoint(theta)) {
        const double t = theta.lo;
        const double cd = std::cos(t);
        c = floatCosine ? Point(static_cast<float>(cd)) : Interval{cd, cd};
        s = Interval{std::sin(t), std::sin(t)};
        return true;
    }
    // The interval forms are widened by far more than the rounding of a float cosine.
    return Unary(ev, kOpCos, theta, c) && Unary(ev, kOpSin, theta, s);
}

bool DeformInterval(Evaluation& ev, const CompiledObject& object, Frame& frame, int row,
                    const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    int base = 0, size = 0;
    if (count < 2 || !ArrayArg(object, arg(0), 3, false, base, size)) {
        return false;  // the deformation writes nothing and gives the invalid-argument value
    }
    if (row >= kRowRotateZ && row <= kRowRotateX) {
        Interval c, s;
        if (count != 2 || !CosSin(ev, arg(1), false, c, s) ||
            !TurnCells(frame, base, kRowRotateX - row, c, s)) {
            return false;
        }
    } else if (row == kRowScale || row == kRowShift) {
        if (count != 4) {
            return false;
        }
        Interval p[3];
        for (int k = 0; k < 3; ++k) {
            const Interval& v = CellOf(frame, base, k);
            const Interval& a = arg(k + 1);
            if (row == kRowShift) {
                if (!Widen(v.lo - a.hi, v.hi - a.lo, 0.0, true, p[k])) {
                    return false;
                }
            } else {
                if (!AwayFromZero(a, ev.epsd)) {
                    return false;  // the scale check fails at some point
                }
                const Interval q = Quotient(v, a);
                if (!Widen(q.lo, q.hi, 0.0, true, p[k])) {
                    return false;
                }
            }
        }
        std::copy(p, p + 3, frame.cells.begin() + base);
    } else if (row == kRowStretch) {
        int cb = 0, cs = 0;
        if (count != 5 || !ArrayArg(object, arg(1), 3, false, cb, cs)) {
            return false;
        }
        Interval p[3];
        for (int k = 0; k < 3; ++k) {
            const Interval& a = arg(k + 2);
            if (!AwayFromZero(a, ev.epsd)) {
                return false;
            }
            const Interval& v = CellOf(frame, base, k);
            const Interval& c = CellOf(frame, cb, k);
            const Interval q = Quotient(Interval{v.lo - c.hi, v.hi - c.lo}, a);
            if (!Widen(c.lo + q.lo, c.hi + q.hi, Mag(c) + Mag(q), false, p[k])) {
                return false;
            }
        }
        std::copy(p, p + 3, frame.cells.begin() + base);
    } else if (row >= kRowTwistZ && row <= kRowTwistX) {
        // The angle goes linearly from theta0 at a0 to theta1 at a1 along the axis.
        if (count != 5) {
            return false;
        }
        const int axis = kRowTwistX - row;
        for (int k = 1; k < 5; ++k) {
            if (!IsPoint(arg(k))) {
                return false;
            }
        }
        const double a0 = arg(1).lo, a1 = arg(2).lo, theta0 = arg(3).lo, theta1 = arg(4).lo;
        const double range = a1 - a0;
        const Interval& q = CellOf(frame, base, axis);
        Interval t{0.0, 0.0};
        if (std::fabs(range) >= ev.epsd) {
            const double u = (q.lo - a0) / range;
            const double w = (q.hi - a0) / range;
            if (!Widen(std::min(u, w), std::max(u, w), 0.0, false, t)) {
                return false;
            }
        }
        const double tm = Mag(t);
        const double ta = theta0 + t.lo * (theta1 - theta0);
        const double tb = theta0 + t.hi * (theta1 - theta0);
        Interval theta;
        if (IsPoint(t)) {
            const float tf = static_cast<float>(t.lo);
            theta =
                Point(static_cast<float>((1.0 - tf) * theta0 + static_cast<double>(tf) * theta1));
        } else if (!Widen(std::min(ta, tb), std::max(ta, tb),
                          (1.0 + tm) * std::fabs(theta0) + tm * std::fabs(theta1), false, theta)) {
            return false;
        }
        Interval c, s;
        if (!CosSin(ev, theta, true, c, s) || !TurnCells(frame, base, axis, c, s)) {
            return false;
        }
    } else if (row >= kRowTaperZ && row <= kRowTaperX) {
        // The other two cells are divided by a scale that goes linearly from s0 at a0 to s1 at a1
        // and stays at s0 below a0 and at s1 above a1: it never leaves [min, max] of the two.
        if (count != 5) {
            return false;
        }
        const int axis = kRowTaperX - row;
        for (int k = 1; k < 5; ++k) {
            if (!IsPoint(arg(k))) {
                return false;
            }
        }
        const double a0 = arg(1).lo, a1 = arg(2).lo, s0 = arg(3).lo, s1 = arg(4).lo;
        if (!(s0 > 0.0 && s1 > 0.0)) {
            return false;  // the taper check fails
        }
        const Interval& q = CellOf(frame, base, axis);
        bool any = false;
        Interval scale{0.0, 0.0};
        const auto take = [&](const Interval& v) {
            scale = any ? Hull(scale, v) : v;
            any = true;
        };
        if (q.lo < a0) {
            take(Point(static_cast<float>(s0)));
        }
        if (q.hi > a1) {
            take(Point(static_cast<float>(s1)));
        }
        const double qa = std::max(q.lo, a0);
        const double qb = std::min(q.hi, a1);
        if (qa <= qb) {
            const double range = a1 - a0;
            if (range > 0.0) {
                const auto at = [&](double p) {
                    const double t = std::clamp((p - a0) / range, 0.0, 1.0);
                    return (1.0 - t) * s0 + t * s1;
                };
                Interval v;
                if (!Widen(std::min(at(qa), at(qb)), std::max(at(qa), at(qb)), s0 + s1, false, v)) {
                    return false;
                }
                take(Interval{std::max(v.lo, std::min(s0, s1)), std::min(v.hi, std::max(s0, s1))});
            } else {
                take(Point(static_cast<float>(s0)));
            }
        }
        if (scale.hi < ev.epsd) {
            scale = Point(1.0f);
        } else if (scale.lo < ev.epsd) {
            scale = Hull(scale, Point(1.0f));
        }
        for (int k = 0; k < 3; ++k) {
            if (k != axis) {
                const Interval v = Quotient(CellOf(frame, base, k), scale);
                if (!Widen(v.lo, v.hi, 0.0, true, CellOf(frame, base, k))) {
                    return false;
                }
            }
        }
    } else {
        return false;
    }
    out = Point(1.0f);
    return true;
}

// ---- The Bézier and B-spline solids. Their control-value sums are bounded level by level: along
// an axis whose parameter stays in 0 .. 1 the weights are >= 0 and sum to 1, so the sum lies in
// the hull of what it weighs; along any other axis each Bernstein weight is bounded on its own.

// A grid count as the primitives read it: the truncated float, 0 for every count below 1; false
// beyond hi or for NaN.
bool GridCount(const Interval& v, double hi, int& out)
{
    if (!IsPoint(v)) {
        return false;
    }
    const double t = std::trunc(v.lo);
    if (!(t <= hi)) {
        return false;
    }
    out = t < 1.0 ? 0 : static_cast<int>(t);
    return true;
}

// The parameter (p - lo) / (hi - lo) of a box or rectangle axis (exact bounds), false where some
// extent counts as zero.
bool UnitParameter(const Interval& p, const Interval& lo, const Interval& hi, double eps,
                   Interval& t)
{
    const Interval extent{hi.lo - lo.hi, hi.hi - lo.lo};
    if (!AwayFromZero(extent, eps)) {
        return false;
    }
    t = Quotient(Interval{p.lo - lo.hi, p.hi - lo.lo}, extent);
    return true;
}

bool InUnit(const Interval& t)
{
    return t.lo >= 0.0 && t.hi <= 1.0;
}

// C(n, i) for n <= 20, exact in double.
double Binomial(int n, int i)
{
    double c = 1.0;
    for (int k = 1; k <= i; ++k) {
        c = c * (n - i + k) / k;
    }
    return std::round(c);
}

// The Bernstein weights C(n, i) tⁱ (1 - t)ⁿ⁻ⁱ of degree n over t (exact bounds).
void BernsteinBounds(int n, const Interval& t, Interval* out)
{
    const Interval s{1.0 - t.hi, 1.0 - t.lo};
    for (int i = 0; i <= n; ++i) {
        Interval w{Binomial(n, i), Binomial(n, i)};
        for (int k = 0; k < i; ++k) {
            w = Product(w, t);
        }
        for (int k = i; k < n; ++k) {
            w = Product(w, s);
        }
        out[i] = w;
    }
}

// A weighted sum of values (with their magnitudes) under weights over one axis: the hull of the
// values where the weights sum to 1 and are >= 0 (unit), else the sum of the products.
struct Weighed
{
    Interval v;
    double mag;
};

Weighed WeighedSum(const Interval* weights, bool unit, const Weighed* values, int count)
{
    Weighed r{Interval{0.0, 0.0}, 0.0};
    for (int i = 0; i < count; ++i) {
        if (unit) {
            r.v = i == 0 ? values[i].v : Hull(r.v, values[i].v);
            r.mag = std::max(r.mag, values[i].mag);
        } else {
            r.v = Sum(r.v, Product(weights[i], values[i].v));
            r.mag += Mag(weights[i]) * values[i].mag;
        }
    }
    return r;
}

// R-conjunction p + q - hypot(p, q): non-decreasing in both.
double RAndValue(double p, double q)
{
    return p + q - std::hypot(p, q);
}

Interval RAndBounds(const Interval& p, const Interval& q)
{
    return Interval{RAndValue(p.lo, q.lo), RAndValue(p.hi, q.hi)};
}

// t (1 - t) over t: concave, largest at 1/2 (exact bounds).
Interval Hump(const Interval& t)
{
    const auto f = [](double x) { return x * (1.0 - x); };
    return Interval{std::min(f(t.lo), f(t.hi)), f(std::clamp(0.5, t.lo, t.hi))};
}

constexpr int kMaxDegree = 20;

// The weighted sum of values under weights in [0, 1] that sum to 1 exactly (a partition of
// unity): its smallest value puts the mass left above the weights' lower bounds on the smallest
// values first, as far as their upper bounds allow, and its largest value on the largest ones.
// Falls back to the sum of the products where the bounds admit no such weights.
Weighed PartitionSum(const Interval* weights, const Weighed* values, int count)
{
    const Weighed plain = WeighedSum(weights, false, values, count);
    double low = 0.0, high = 0.0;
    for (int i = 0; i < count; ++i) {
        low += weights[i].lo;
        high += weights[i].hi;
    }
    if (!(low <= 1.0 && high >= 1.0)) {
        return plain;
    }
    int order[kMaxDegree + 1];
    for (int i = 0; i < count; ++i) {
        order[i] = i;
    }
    const auto extreme = [&](bool smallest) {
        std::sort(order, order + count, [&](int a, int b) {
            return smallest ? values[a].v.lo < values[b].v.lo : values[a].v.hi > values[b].v.hi;
        });
        double left = 1.0 - low;
        double sum = 0.0;
        for (int k = 0; k < count; ++k) {
            const int i = order[k];
            const double extra = std::min(left, weights[i].hi - weights[i].lo);
            left -= extra;
            sum += (weights[i].lo + extra) * (smallest ? values[i].v.lo : values[i].v.hi);
        }
        return sum;
    };
    const double lo = extreme(true);
    const double hi = extreme(false);
    return Weighed{Interval{std::max(lo, plain.v.lo), std::min(hi, plain.v.hi)}, plain.mag};
}

// A Bernstein-weighted sum: for a parameter in 0 .. 1 the weights are >= 0 and sum to 1, so both
// the hull of the values and the partition bound hold; elsewhere the sum of the products.
Weighed BernsteinSum(Interval* weights, bool unit, const Weighed* values, int count)
{
    if (!unit) {
        return WeighedSum(weights, false, values, count);
    }
    for (int i = 0; i < count; ++i) {
        weights[i] = Interval{std::max(weights[i].lo, 0.0), std::min(weights[i].hi, 1.0)};
    }
    const Weighed hull = WeighedSum(weights, true, values, count);
    const Weighed part = PartitionSum(weights, values, count);
    return Weighed{Interval{std::max(hull.v.lo, part.v.lo), std::min(hull.v.hi, part.v.hi)},
                   hull.mag};
}

bool BezierInterval(Evaluation& ev, const CompiledObject& object, const Frame& frame, int row,
                    const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    const bool volume = row == kRowBezierVolume;
    const int axes = volume ? 3 : 2;
    if (count != (volume ? 6 : 5)) {
        return false;
    }
    int xb = 0, xs = 0, bb = 0, bs = 0, hb = 0, hs = 0;
    int counts[3] = {1, 1, 1};
    for (int k = 0; k < axes; ++k) {
        if (!GridCount(arg(1 + k), kMaxDegree + 1, counts[k])) {
            return false;
        }
    }
    const long long cells = static_cast<long long>(counts[0]) * counts[1] * counts[2];
    if (!ArrayArg(object, arg(0), 3, true, xb, xs) ||
        !ArrayArg(object, arg(axes + 1), volume ? 6 : 4, false, bb, bs) ||
        (cells > 0 && !ArrayArg(object, arg(axes + 2), static_cast<int>(cells), false, hb, hs))) {
        return false;
    }
    ev.work += cells;
    if (ev.work > ev.maxWork) {
        return false;
    }
    const std::vector<Interval>& c = frame.cells;
    const auto at = [&](int base, int k) -> const Interval& {
        return c[static_cast<std::size_t>(base + k)];
    };
    Interval t[3];
    for (int k = 0; k < axes; ++k) {
        // Far outside its box a Bernstein weight of degree 20 would leave the double range.
        if (!UnitParameter(at(xb, k), at(bb, k), at(bb, k + axes), ev.epsd, t[k]) ||
            !(Mag(t[k]) <= 1e3)) {
            return false;
        }
    }
    // Weights along x (the slowest index of h), then the next index (z for the volume, y for the
    // patch), then y for the volume (the fastest).
    const int l = counts[0];
    const int m = counts[1];
    const int n = volume ? counts[2] : 1;
    const Interval tu = t[0];
    const Interval tm = volume ? t[2] : t[1];
    const Interval tn = volume ? t[1] : Interval{0.0, 0.0};
    Interval bu[kMaxDegree + 1], bm[kMaxDegree + 1], bn[kMaxDegree + 1];
    Weighed s{Interval{0.0, 0.0}, 0.0};
    if (cells > 0) {
        BernsteinBounds(l - 1, tu, bu);
        BernsteinBounds(m - 1, tm, bm);
        BernsteinBounds(n - 1, tn, bn);
        Weighed outer[kMaxDegree + 1];
        for (int i = 0; i < l; ++i) {
            Weighed middle[kMaxDegree + 1];
            for (int j = 0; j < m; ++j) {
                Weighed inner[kMaxDegree + 1];
                for (int k = 0; k < n; ++k) {
                    const Interval& h = at(hb, (i * m + j) * n + k);
                    inner[k] = Weighed{h, Mag(h)};
                }
                middle[j] = volume ? BernsteinSum(bn, InUnit(tn), inner, n) : inner[0];
            }
            outer[i] = BernsteinSum(bm, InUnit(tm), middle, m);
        }
        s = BernsteinSum(bu, InUnit(tu), outer, l);
    }
    Interval edge;
    double edgeMag = 0.0;
    if (volume) {
        // g(t) = q (1 - q) with q = t (1 - t) <= 1/4, where g increases with q.
        Interval g[3];
        for (int k = 0; k < 3; ++k) {
            const Interval q = Hump(t[k]);
            g[k] = Interval{q.lo * (1.0 - q.lo), q.hi * (1.0 - q.hi)};
            edgeMag += Mag(q) + Mag(q) * Mag(q) + Mag(g[k]);
        }
        edge = RAndBounds(RAndBounds(g[0], g[1]), g[2]);
        const Interval v = RAndBounds(edge, s.v);
        return Widen(v.lo, v.hi, 4.0 * (edgeMag + Mag(edge) + s.mag + Mag(s.v)), false, out);
    }
    const Interval hu = Hump(t[0]);
    const Interval hv = Hump(t[1]);
    edge = RAndBounds(hu, hv);
    edgeMag = Mag(hu) + Mag(hv) + Mag(t[0]) + Mag(t[1]);
    const Interval v = RAndBounds(s.v, edge);
    return Widen(v.lo, v.hi, 4.0 * (edgeMag + Mag(edge) + s.mag + Mag(s.v)), false, out);
}

// Knot j of the clamped uniform knot vector for `count` control values of order `order`, as
// qvbsplinevolume builds it.
double SplineKnot(int j, int count, int order)
{
    if (j < order) {
        return 0.0;
    }
    if (j >= count) {
        return count - order + 1;
    }
    return j - order + 1;
}

constexpr int kMaxSplineOrder = kMaxDegree + 1;

// The basis functions of order `order` that may be non-zero on knot span q (first = q), bounded
// over t within [q, q + 1]: the triangular scheme of the evaluator run over intervals. Each
// denominator is the difference of two knots, at least 1 on a span of width 1.
void SplineBasisBounds(int count, int order, int q, const Interval& t, Interval* w)
{
    const int span = order - 1 + q;
    Interval left[kMaxSplineOrder], right[kMaxSplineOrder];
    w[0] = Interval{1.0, 1.0};
    for (int j = 1; j < order; ++j) {
        const double kl = SplineKnot(span + 1 - j, count, order);
        const double kr = SplineKnot(span + j, count, order);
        left[j] = Interval{t.lo - kl, t.hi - kl};
        right[j] = Interval{kr - t.hi, kr - t.lo};
        Interval saved{0.0, 0.0};
        for (int r = 0; r < j; ++r) {
            const double denominator =
                SplineKnot(span + r + 1, count, order) - SplineKnot(span + 1 - j + r, count, order);
            const Interval temp{w[r].lo / denominator, w[r].hi / denominator};
            w[r] = Sum(saved, Product(right[r + 1], temp));
            saved = Product(left[j - r], temp);
        }
        w[j] = saved;
    }
    for (int i = 0; i < order; ++i) {
        w[i] = Interval{std::max(w[i].lo, 0.0), std::min(w[i].hi, 1.0)};  // 0 <= B <= 1
    }
}

// The control-value sum of qvbsplinevolume over the box, for the parameters t (within slack of
// the evaluator's) inside the knot range: one bound per combination of the knot spans the box
// meets, each the weighted sum over that span's control values, and their hull. False when the
// box meets too many spans (the caller keeps the hull of the control values).
bool SplineSumBounds(Evaluation& ev, const std::vector<Interval>& cells, int hb, const int* n,
                     const int* orders, const Interval* ts, const double* slacks, Interval& out)
{
    constexpr int kMaxPieces = 4;
    int pieces[3] = {};
    int firsts[3][kMaxPieces] = {};
    Interval weights[3][kMaxPieces][kMaxSplineOrder];
    long long combos = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const int segments = n[axis] - orders[axis] + 1;
        const double lo = std::max(ts[axis].lo - slacks[axis], 0.0);
        const double hi = std::min(ts[axis].hi + slacks[axis], static_cast<double>(segments));
        if (!(lo <= hi)) {
            return false;
        }
        const int qa = static_cast<int>(std::min(std::floor(lo), segments - 1.0));
        const int qb = static_cast<int>(std::min(std::floor(hi), segments - 1.0));
        if (qb - qa + 1 > kMaxPieces) {
            return false;
        }
        for (int q = qa; q <= qb; ++q) {
            const Interval piece{std::max(lo, static_cast<double>(q)),
                                 std::min(hi, static_cast<double>(q + 1))};
            if (!(piece.lo <= piece.hi)) {
                continue;
            }
            firsts[axis][pieces[axis]] = q;
            SplineBasisBounds(n[axis], orders[axis], q, piece, weights[axis][pieces[axis]]);
            ++pieces[axis];
        }
        if (pieces[axis] == 0) {
            return false;
        }
        combos *= pieces[axis];
    }
    ev.work += combos * orders[0] * orders[1] * orders[2];
    if (ev.work > ev.maxWork) {
        return false;
    }
    bool any = false;
    for (int a = 0; a < pieces[0]; ++a) {
        for (int b = 0; b < pieces[1]; ++b) {
            for (int c = 0; c < pieces[2]; ++c) {
                Weighed outer[kMaxSplineOrder];
                for (int i = 0; i < orders[0]; ++i) {
                    Weighed middle[kMaxSplineOrder];
                    for (int j = 0; j < orders[1]; ++j) {
                        Weighed inner[kMaxSplineOrder];
                        const int row =
                            ((firsts[0][a] + i) * n[1] + firsts[1][b] + j) * n[2] + firsts[2][c];
                        for (int k = 0; k < orders[2]; ++k) {
                            const Interval& h = cells[static_cast<std::size_t>(hb + row + k)];
                            inner[k] = Weighed{h, Mag(h)};
                        }
                        middle[j] = PartitionSum(weights[2][c], inner, orders[2]);
                    }
                    outer[i] = PartitionSum(weights[1][b], middle, orders[1]);
                }
                const Interval v = PartitionSum(weights[0][a], outer, orders[0]).v;
                out = any ? Hull(out, v) : v;
                any = true;
            }
        }
    }
    return any;
}

// qvbsplinevolume: inside the knot range the basis is >= 0 and sums to 1, outside it is 0, so
// the sum lies in the hull of the control values and 0.
bool BsplineInterval(Evaluation& ev, const CompiledObject& object, const Frame& frame,
                     const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    if (count != 9) {
        return false;
    }
    int xb = 0, xs = 0, bb = 0, bs = 0, hb = 0, cells = 0;
    if (!ArrayCells(object, arg(8), hb, cells)) {
        cells = 0;
    }
    if (!ArrayArg(object, arg(0), 3, true, xb, xs) || !ArrayArg(object, arg(7), 6, false, bb, bs)) {
        return false;
    }
    int n[3] = {};
    bool empty = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!GridCount(arg(1 + axis), std::numeric_limits<int>::max(), n[axis])) {
            return false;
        }
        empty = empty || n[axis] == 0;
    }
    long long grid = 1;
    if (!empty) {
        for (int axis = 0; axis < 3; ++axis) {
            // The order: a whole number in 1 .. min(n, 21), from the truncated float.
            const Interval& k = arg(4 + axis);
            if (n[axis] > cells || !IsPoint(k)) {
                return false;
            }
            const double order = std::trunc(k.lo);
            if (!(order >= 1.0 && order <= std::min(n[axis], kMaxDegree + 1))) {
                return false;
            }
            grid *= n[axis];
        }
        if (grid > cells) {
            return false;
        }
    }
    const std::vector<Interval>& c = frame.cells;
    const auto at = [&](int base, int k) -> const Interval& {
        return c[static_cast<std::size_t>(base + k)];
    };
    Interval slab[3];
    double mag = 0.0;
    // The control values that may weigh at some point of the box: along each axis the indexes
    // first .. first + order - 1 with first = floor(t) (count - order at the closed end), for t
    // over the box widened by the rounding of t; 0 where some point may lie outside the knots.
    int from[3] = {}, to[3] = {}, orders[3] = {};
    Interval ts[3];
    double slacks[3] = {};
    bool inside = !empty, outside = empty;
    for (int axis = 0; axis < 3; ++axis) {
        Interval f;
        if (!UnitParameter(at(xb, axis), at(bb, axis), at(bb, axis + 3), ev.epsd, f)) {
            return false;
        }
        if (!empty) {
            const int order = static_cast<int>(std::trunc(arg(4 + axis).lo));
            const double segments = n[axis] - order + 1;
            const Interval t{f.lo * segments, f.hi * segments};
            // The evaluator's t is within slack of the exact one.
            const double slack = 1e-9 * (1.0 + segments) * (1.0 + Mag(f));
            inside = inside && t.hi >= -slack && t.lo <= segments + slack;
            outside = outside || t.lo < slack || t.hi > segments - slack;
            const double a = std::floor(std::clamp(t.lo - slack, 0.0, segments));
            const double b = std::floor(std::clamp(t.hi + slack, 0.0, segments)) + order - 1;
            orders[axis] = order;
            ts[axis] = t;
            slacks[axis] = slack;
            from[axis] = static_cast<int>(std::clamp(a, 0.0, n[axis] - 1.0));
            to[axis] = static_cast<int>(std::clamp(b, 0.0, n[axis] - 1.0));
        }
        // (hi - p) (p - lo): concave in p, largest half way.
        const Interval& p = at(xb, axis);
        const Interval& lo = at(bb, axis);
        const Interval& hi = at(bb, axis + 3);
        if (IsPoint(lo) && IsPoint(hi)) {
            const auto g = [&](double x) { return (hi.lo - x) * (x - lo.lo); };
            slab[axis] = Interval{std::min(g(p.lo), g(p.hi)),
                                  g(std::clamp((lo.lo + hi.lo) / 2.0, p.lo, p.hi))};
        } else {
            slab[axis] =
                Product(Interval{hi.lo - p.hi, hi.hi - p.lo}, Interval{p.lo - lo.hi, p.hi - lo.lo});
        }
        mag += Mag(slab[axis]) + (Mag(hi) + Mag(p)) * (Mag(p) + Mag(lo));
    }
    Interval s{0.0, 0.0};
    bool any = outside;
    double smag = 0.0;
    if (inside) {
        ev.work += static_cast<long long>(to[0] - from[0] + 1) * (to[1] - from[1] + 1) *
                   (to[2] - from[2] + 1);
        if (ev.work > ev.maxWork) {
            return false;
        }
        for (int i = from[0]; i <= to[0]; ++i) {
            for (int j = from[1]; j <= to[1]; ++j) {
                for (int k = from[2]; k <= to[2]; ++k) {
                    const Interval& h = at(hb, (i * n[1] + j) * n[2] + k);
                    s = any ? Hull(s, h) : h;
                    any = true;
                    smag = std::max(smag, Mag(h));
                }
            }
        }
    }
    if (inside) {
        Interval refined;
        if (SplineSumBounds(ev, c, hb, n, orders, ts, slacks, refined)) {
            if (outside) {
                refined = Hull(refined, Interval{0.0, 0.0});
            }
            s = Interval{std::max(s.lo, refined.lo), std::min(s.hi, refined.hi)};
        }
    }
    const Interval v = RAndBounds(RAndBounds(RAndBounds(slab[0], slab[1]), slab[2]), s);
    return Widen(v.lo, v.hi, 4.0 * (mag + smag + Mag(v)), false, out);
}

// sin over v as the primitives compute it, in double: exact for a single value, else the widened
// interval form.
bool SineOf(Evaluation& ev, const Interval& v, Interval& out)
{
    if (IsPoint(v)) {
        const double r = std::sin(v.lo);
        out = Interval{r, r};
        return true;
    }
    return Unary(ev, kOpSin, v, out);
}

// qvnoiseg(x, A, F, P): the product of three factors A k1 sin(P s + F x k2) + A s', each
// bounded through the bounds of its sines.
bool NoiseInterval(Evaluation& ev, const CompiledObject& object, const Frame& frame,
                   const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    int xb = 0, xs = 0;
    if (count != 4 || !ArrayArg(object, arg(0), 3, true, xb, xs)) {
        return false;
    }
    const Interval& a = arg(1);
    const Interval& f = arg(2);
    const Interval& p = arg(3);
    // An infinite parameter makes the point formula meet inf * 0 or sin(inf) (NaN, the
    // invalid-argument value) somewhere the products of bounds cannot see.
    for (const Interval* v : {&a, &f, &p}) {
        if (!std::isfinite(v->lo) || !std::isfinite(v->hi)) {
            return false;
        }
    }
    const Interval k1{0.8547008547008548, 0.8547008547008548};
    const Interval k2{0.7407407407407407, 0.7407407407407407};
    Interval x[3], fx[3], sx[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = frame.cells[static_cast<std::size_t>(xb + k)];
        fx[k] = Product(f, x[k]);
        if (!SineOf(ev, fx[k], sx[k])) {
            return false;
        }
    }
    // Factor i: A k1 sin(P s[j] + F x[k] k2) + A s[l] for (j, k, l) = (1, 2, 2), (0, 1, 1),
    // (2, 0, 0).
    const int pick[3][3] = {{1, 2, 2}, {0, 1, 1}, {2, 0, 0}};
    Interval product{1.0, 1.0};
    double mag = 1.0;
    for (const auto& q : pick) {
        Interval inner;
        if (!SineOf(ev, Sum(Product(p, sx[q[0]]), Product(fx[q[1]], k2)), inner)) {
            return false;
        }
        const Interval factor = Sum(Product(Product(a, k1), inner), Product(a, sx[q[2]]));
        product = Product(product, factor);
        mag *= Mag(factor) + Mag(a) * 2.0;
    }
    return Widen(product.lo, product.hi, mag, false, out);
}

bool MoreBuiltinInterval(Evaluation& ev, const CompiledObject& object, Frame& frame, int row,
                         const Interval* args, int count, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    Interval d[3];
    double mag = 0.0;
    switch (row) {
        case kRowConeX:
        case kRowConeX + 1:
        case kRowConeZ:
        case kRowEllCylX:
        case kRowEllCylX + 1:
        case kRowEllCylZ:
        case kRowEllConeX:
        case kRowEllConeX + 1:
        case kRowEllConeZ: {
            // Cones: d[axis]² - (u/R)² - (v/R)²; elliptic cylinders 1 - (u/a)² - (v/b)²; elliptic
            // cones d[axis]² - (u/a)² - (v/b)². A divisor that counts as zero gives the invalid-
            // argument value.
            const bool cone = row <= kRowConeZ;
            const int axis = row - (cone                 ? kRowConeX
                                    : row <= kRowEllCylZ ? kRowEllCylX
                                                         : kRowEllConeX);
            if (count != (cone ? 3 : 4) || !Offsets(object, frame.cells, arg(0), arg(1), d, mag)) {
                return false;
            }
            const Interval& p = arg(2);
            const Interval& q = cone ? arg(2) : arg(3);
            if (!AwayFromZero(p, ev.epsd) || !AwayFromZero(q, ev.epsd)) {
                return false;
            }
            const Interval u = Square(Quotient(d[axis == 0 ? 1 : 0], p));
            const Interval v = Square(Quotient(d[axis == 2 ? 1 : 2], q));
            const Interval first =
                row >= kRowEllCylX && row <= kRowEllCylZ ? Interval{1.0, 1.0} : Square(d[axis]);
            return Widen(first.lo - u.hi - v.hi, first.hi - u.lo - v.lo, first.hi + u.hi + v.hi,
                         false, out);
        }
        case kRowBlendUni:
        case kRowBlendInt: {
            // f1 + f2 ± sqrt(f1² + f2²) is non-decreasing in both (its partial derivatives are
            // 1 ± f / sqrt(..) >= 0); the bump a0 / (1 + (f1/a1)² + (f2/a2)²) is bounded apart.
            if (count != 5) {
                return false;
            }
            const Interval& f1 = arg(0);
            const Interval& f2 = arg(1);
            const Interval& a0 = arg(2);
            if (!AwayFromZero(arg(3), ev.epsd) || !AwayFromZero(arg(4), ev.epsd)) {
                return false;  // the blend's check fails
            }
            const double sign = row == kRowBlendUni ? 1.0 : -1.0;
            const auto r = [sign](double x, double y) {
                return x + y + sign * std::sqrt(x * x + y * y);
            };
            const Interval r1 = Square(Quotient(f1, arg(3)));
            const Interval r2 = Square(Quotient(f2, arg(4)));
            const Interval bump =
                Product(a0, Interval{1.0 / (1.0 + r1.hi + r2.hi), 1.0 / (1.0 + r1.lo + r2.lo)});
            const double m1 = Mag(f1), m2 = Mag(f2);
            return Widen(r(f1.lo, f2.lo) + bump.lo, r(f1.hi, f2.hi) + bump.hi,
                         m1 + m2 + std::sqrt(m1 * m1 + m2 * m2) + Mag(bump), false, out);
        }
        case kRowSoft:
        case kRowBlobby:
        case kRowMetaball:
        case kRowFmapBlob:
            return BlobInterval(ev, object, frame, row, args, count, out);
        case kRowSuperEll: {
            // 1 - (|u|^e2 + |v|^e2)^(s2/s1) - |w|^e1 with e2 = 2/s2, e1 = 2/s1: for exponents
            // above 0 every power increases with its base.
            if (count != 7 || !Offsets(object, frame.cells, arg(0), arg(1), d, mag)) {
                return false;
            }
            for (int k = 2; k < 5; ++k) {
                if (!AwayFromZero(arg(k), ev.epsd)) {
                    return false;
                }
            }
            if (!IsPoint(arg(5)) || !IsPoint(arg(6)) || !(arg(5).lo >= ev.epsd) ||
                !(arg(6).lo >= ev.epsd)) {
                return false;
            }
            const double s1 = arg(5).lo, s2 = arg(6).lo;
            const double e2 = 2.0 / s2;
            const double e1 = 2.0 / s1;
            const double ratio = s2 / s1;
            if (!(e1 <= 1e4 && e2 <= 1e4 && ratio <= 1e4)) {
                return false;  // the rounding of the bases would grow beyond the margin
            }
            const Interval pu = PowerOf(AbsOf(Quotient(d[0], arg(2))), e2);
            const Interval pv = PowerOf(AbsOf(Quotient(d[1], arg(3))), e2);
            const Interval pw = PowerOf(AbsOf(Quotient(d[2], arg(4))), e1);
            const Interval xy = PowerOf(Sum(pu, pv), ratio);
            return Widen(1.0 - xy.hi - pw.hi, 1.0 - xy.lo - pw.lo, 1.0 + xy.hi + pw.hi, false, out);
        }
        case kRowBezierPatch:
        case kRowBezierVolume:
            return BezierInterval(ev, object, frame, row, args, count, out);
        case kRowBsplineVolume:
            return BsplineInterval(ev, object, frame, args, count, out);
        case kRowNoise:
            return NoiseInterval(ev, object, frame, args, count, out);
        default:
            if (IsConvolutionRow(row)) {
                return ConvolutionInterval(object, frame.cells, row, args, count, ev.eps, ev.work,
                                           ev.maxWork, out);
            }
            if ((row >= kRowRotateZ && row <= kRowRotateX) || row == kRowScale ||
                row == kRowShift || (row >= kRowTwistZ && row <= kRowTaperX)) {
                return DeformInterval(ev, object, frame, row, args, count, out);
            }
            return false;
    }
}

// The binary operation of an operation with an immediate operand.
int BaseOp(int op)
{
    switch (op) {
        case kOpAddR:
        case kOpAddL:
            return kOpAdd;
        case kOpSubR:
        case kOpSubL:
            return kOpSub;
        case kOpMulR:
        case kOpMulL:
            return kOpMul;
        case kOpDivR:
        case kOpDivL:
            return kOpDiv;
        case kOpPowR:
            return kOpPow;
        case kOpLtR:
            return kOpLt;
        case kOpGtR:
            return kOpGt;
        case kOpLeR:
            return kOpLe;
        case kOpGeR:
            return kOpGe;
        default:
            return -1;
    }
}

// The indexes RoundHalfUp gives over v (it is non-decreasing), when all lie in 1 .. size.
bool IndexRange(const Interval& v, int size, int& first, int& last)
{
    const double a = RoundHalfUp(v.lo);
    const double b = RoundHalfUp(v.hi);
    if (!(a >= 1.0 && b <= size)) {
        return false;
    }
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return true;
}

// Runs the tape at op; the value stack starts at stackBase of the workspace's stack.
bool RunTape(Evaluation& ev, const CompiledObject& object, Frame& frame, const PlanOp* op,
             int depth, std::size_t stackBase, Interval& out)
{
    std::vector<Interval>& stack = ev.ws.stack;
    std::size_t sp = stackBase;
    const auto push = [&](const Interval& v) {
        if (sp >= stack.size()) {
            return false;
        }
        stack[sp++] = v;
        return true;
    };
    for (;; ++op) {
        if (++ev.work > ev.maxWork) {
            return false;
        }
        switch (op->op) {
            case kOpEnd:
                if (sp == stackBase) {
                    return false;
                }
                out = stack[sp - 1];
                return true;
            case kOpConst:
                if (!push(Point(op->k))) {
                    return false;
                }
                break;
            case kOpLocal:
            case kOpElemK:
                if (frame.unset[static_cast<std::size_t>(op->a)] != 0 ||
                    !push(frame.cells[static_cast<std::size_t>(op->a)])) {
                    return false;
                }
                break;
            case kOpElem: {
                if (sp == stackBase) {
                    return false;
                }
                int first = 0, last = 0;
                if (!IndexRange(stack[sp - 1], op->b, first, last)) {
                    return false;
                }
                Interval v{};
                for (int i = first; i <= last; ++i) {
                    const std::size_t cell = static_cast<std::size_t>(op->a + i - 1);
                    if (frame.unset[cell] != 0) {
                        return false;
                    }
                    v = i == first ? frame.cells[cell] : Hull(v, frame.cells[cell]);
                }
                stack[sp - 1] = v;
                break;
            }
            case kOpCall: {
                if (depth + 1 >= kMaxCallDepth || op->a < 0 ||
                    static_cast<std::size_t>(op->a) >= object.callees.size()) {
                    return false;
                }
                const CompiledObject& callee = *object.callees[static_cast<std::size_t>(op->a)];
                Frame inner;
                inner.cells.assign(static_cast<std::size_t>(callee.frameSize), Interval{});
                inner.unset.assign(static_cast<std::size_t>(callee.frameSize), 1);
                const int arrays[2][2] = {{op->b, callee.xDim}, {op->c, callee.aDim}};
                std::size_t to = 0;
                for (const auto& array : arrays) {
                    if (array[1] > 0 && array[0] < 0) {
                        return false;
                    }
                    for (int i = 0; i < array[1]; ++i) {
                        const std::size_t from = static_cast<std::size_t>(array[0] + i);
                        if (from >= frame.cells.size() || frame.unset[from] != 0) {
                            return false;
                        }
                        inner.cells[to] = frame.cells[from];
                        inner.unset[to++] = 0;
                    }
                }
                inner.used = frame.used;
                Interval v;
                if (!RunObject(ev, callee, inner, 0, depth + 1, sp, v)) {
                    return false;
                }
                frame.used = inner.used;
                if (!push(v)) {
                    return false;
                }
                break;
            }
            case kOpAnd:
            case kOpOr:
            case kOpLt:
            case kOpGt:
            case kOpLe:
            case kOpGe:
            case kOpEq:
            case kOpNe:
            case kOpAdd:
            case kOpSub:
            case kOpMul:
            case kOpDiv:
            case kOpPow:
            case kOpInter:
            case kOpUnion:
            case kOpDiff:
            case kOpMod:
            case kOpMax:
            case kOpMin:
            case kOpAtan2: {
                if (sp < stackBase + 2) {
                    return false;
                }
                Interval v;
                if (!Binary(ev, op->op, stack[sp - 1], stack[sp - 2], v)) {
                    return false;
                }
                --sp;
                stack[sp - 1] = v;
                break;
            }
            case kOpAddR:
            case kOpSubR:
            case kOpMulR:
            case kOpDivR:
            case kOpPowR:
            case kOpLtR:
            case kOpGtR:
            case kOpLeR:
            case kOpGeR:
            case kOpAddL:
            case kOpSubL:
            case kOpMulL:
            case kOpDivL: {
                if (sp == stackBase) {
                    return false;
                }
                const bool right = op->op <= kOpGeR && op->op != kOpAddL && op->op != kOpSubL &&
                                   op->op != kOpMulL && op->op != kOpDivL;
                const Interval k = Point(op->k);
                Interval v;
                if (!(right ? Binary(ev, BaseOp(op->op), stack[sp - 1], k, v)
                            : Binary(ev, BaseOp(op->op), k, stack[sp - 1], v))) {
                    return false;
                }
                stack[sp - 1] = v;
                break;
            }
            case kOpPowInt: {
                if (sp == stackBase) {
                    return false;
                }
                const Interval base = stack[sp - 1];
                Interval v;
                if (IsPoint(base)) {
                    const float x = static_cast<float>(base.lo);
                    if (PowIntOp::ZeroBase(x, ev.eps)) {
                        if (op->b <= 0) {
                            return false;
                        }
                        v = Point(0.0f);
                    } else if (!Finished(PowIntOp::Finish(PowIntOp::Product(x, op->a), op->b), v)) {
                        return false;
                    }
                } else {
                    const bool zero = base.lo < ev.epsd && base.hi > -ev.epsd;
                    if (zero && op->b <= 0) {
                        return false;
                    }
                    if (!IntegerPowerInterval(base, op->a, v)) {
                        return false;
                    }
                    if (op->b < 0 && !Reciprocal(v, v)) {
                        return false;
                    }
                    if (zero) {
                        v = Hull(v, Point(0.0f));
                    }
                }
                stack[sp - 1] = v;
                break;
            }
            case kOpNot:
            case kOpNeg:
            case kOpSqrt:
            case kOpExp:
            case kOpLog:
            case kOpLogd:
            case kOpSin:
            case kOpCos:
            case kOpTan:
            case kOpAsin:
            case kOpAcos:
            case kOpAtan:
            case kOpAbs:
            case kOpSinh:
            case kOpCosh:
            case kOpTanh:
            case kOpSign: {
                if (sp == stackBase) {
                    return false;
                }
                Interval v;
                if (!Unary(ev, op->op, stack[sp - 1], v)) {
                    return false;
                }
                stack[sp - 1] = v;
                break;
            }
            case kOpArrayArg: {
                for (int i = 0; i < op->b; ++i) {
                    const std::size_t cell = static_cast<std::size_t>(op->a + i);
                    if (cell >= frame.unset.size() || frame.unset[cell] != 0) {
                        return false;
                    }
                }
                // The reference the built-in resolves: the index of the code word, as a float.
                if (!push(Point(static_cast<float>(op->word)))) {
                    return false;
                }
                break;
            }
            case kOpBuiltin: {
                if (op->b < 0 || sp < stackBase + static_cast<std::size_t>(op->b)) {
                    return false;
                }
                Interval v;
                if (!BuiltinInterval(ev, object, frame, op->a, &stack[sp - op->b], op->b, v)) {
                    return false;
                }
                sp -= static_cast<std::size_t>(op->b);
                if (!push(v)) {
                    return false;
                }
                break;
            }
            default:
                // Malformed code, failing indexes and the built-ins without an interval form.
                return false;
        }
    }
}

int RunObject(Evaluation& ev, const CompiledObject& object, Frame& frame, int s, int depth,
              std::size_t stackBase, Interval& result)
{
    const ExecPlan& plan = object.plan;
    if (!plan.built) {
        return 0;
    }
    const PlanStmt* const stmts = plan.stmts.data();
    const PlanOp* const ops = plan.ops.data();
    const int stmtCount = static_cast<int>(plan.stmts.size());
    int first = 0, last = 0;  // the cells an element assignment may write
    for (;;) {
        if (s < 0 || s >= stmtCount || ++ev.work > ev.maxWork) {
            return 0;
        }
        const PlanStmt& st = stmts[s];
        if (st.kind == kStEnd) {
            return 0;
        }
        if (st.kind != kStElemValue && ++frame.used > kStatementBudget) {
            return 0;
        }
        if (st.kind == kStJump) {
            s = st.target;
            continue;
        }
        if (st.kind == kStInit) {
            if (st.a < 0 || st.b < 0 || st.c < 0 ||
                static_cast<std::size_t>(st.a) + st.b > frame.cells.size() ||
                static_cast<std::size_t>(st.c) + st.b > object.constants.size()) {
                return 0;
            }
            for (int i = 0; i < st.b; ++i) {
                frame.cells[static_cast<std::size_t>(st.a + i)] =
                    Point(object.constants[static_cast<std::size_t>(st.c + i)]);
                frame.unset[static_cast<std::size_t>(st.a + i)] = 0;
            }
            s = st.next;
            continue;
        }
        Interval v;
        if (!RunTape(ev, object, frame, ops + st.tape, depth, stackBase, v)) {
            return 0;
        }
        switch (st.kind) {
            case kStAssign:
                frame.cells[static_cast<std::size_t>(st.a)] = v;
                frame.unset[static_cast<std::size_t>(st.a)] = 0;
                s = st.next;
                break;
            case kStElemIndex:
                if (!IndexRange(v, st.b, first, last)) {
                    return 0;
                }
                first += st.a - 1;
                last += st.a - 1;
                s = st.next;
                break;
            case kStElemValue:
                if (first == last) {
                    frame.cells[static_cast<std::size_t>(first)] = v;
                    frame.unset[static_cast<std::size_t>(first)] = 0;
                } else {
                    // Any one of the cells gets the value; each keeps its old value or takes it.
                    for (int c = first; c <= last; ++c) {
                        Interval& cell = frame.cells[static_cast<std::size_t>(c)];
                        cell = frame.unset[static_cast<std::size_t>(c)] != 0 ? v : Hull(cell, v);
                    }
                }
                s = st.next;
                break;
            case kStCond: {
                const int t = Truth(v, ev.epsd);
                if (t >= 0) {
                    s = t == 0 ? st.target : st.next;
                    break;
                }
                // Undecided over the box: follow the false way on a copy, then the true way here.
                if (++ev.paths > kIntervalMaxPaths) {
                    return 0;
                }
                Frame other = frame;
                Interval a;
                if (!RunObject(ev, object, other, st.target, depth, stackBase, a)) {
                    return 0;
                }
                Interval b;
                if (!RunObject(ev, object, frame, st.next, depth, stackBase, b)) {
                    return 0;
                }
                frame.used = std::max(frame.used, other.used);
                result = Hull(a, b);
                return 1;
            }
            case kStResult:
                result = v;
                return 1;
            default:
                return 0;
        }
    }
}

}  // namespace

namespace {

bool HasBuiltinInterval(int row)
{
    return (row >= kRowRotateZ && row <= kRowEllConeZ) || (row >= kRowScale && row <= kRowNoise) ||
           row == kRowEllipsoid || row == kRowBlock || (row >= kRowBlendUni && row <= kRowSoft) ||
           (row >= kRowBlobby && row <= kRowSuperEll) || row == kRowBezierPatch ||
           row == kRowBezierVolume || row == kRowBsplineVolume || IsConvolutionRow(row);
}

}  // namespace

bool HasIntervalForm(const CompiledObject& object)
{
    if (!object.plan.built) {
        return false;
    }
    for (const PlanOp& op : object.plan.ops) {
        if (op.op == kOpBad || op.op == kOpIndexFail) {
            return false;
        }
        if (op.op == kOpBuiltin && !HasBuiltinInterval(op.a)) {
            return false;
        }
    }
    for (const CompiledObjectPtr& callee : object.callees) {
        if (!callee || !HasIntervalForm(*callee)) {
            return false;
        }
    }
    return true;
}

int EvaluateObjectInterval(const CompiledObject& object, const Interval* inputs, float eps,
                           float alpha, IntervalWorkspace& workspace, Interval& out)
{
    if (!object.plan.built || object.frameSize < object.xDim + object.aDim || object.xDim < 0 ||
        object.aDim < 0) {
        return 0;
    }
    const std::size_t fixed = static_cast<std::size_t>(object.xDim + object.aDim);
    for (std::size_t i = 0; i < fixed; ++i) {
        if (!(inputs[i].lo <= inputs[i].hi) || !std::isfinite(inputs[i].lo) ||
            !std::isfinite(inputs[i].hi)) {
            return 0;
        }
    }
    Evaluation ev{eps, static_cast<double>(eps), alpha, workspace};
    ev.maxWork = std::min(workspace.maxWork, kIntervalMaxWork);
    const std::size_t stackCells = static_cast<std::size_t>(std::max(object.plan.maxStack, 0)) + 4;
    if (workspace.stack.size() < stackCells) {
        workspace.stack.resize(stackCells);
    }
    Frame frame;
    frame.cells.assign(static_cast<std::size_t>(object.frameSize), Interval{});
    frame.unset.assign(static_cast<std::size_t>(object.frameSize), 1);
    for (std::size_t i = 0; i < fixed; ++i) {
        frame.cells[i] = inputs[i];
        frame.unset[i] = 0;
    }
    Interval result;
    if (!RunObject(ev, object, frame, 0, 0, 0, result)) {
        return 0;
    }
    if (!(result.lo >= -kFloatMax && result.hi <= kFloatMax)) {
        return 0;
    }
    out = result;
    return 1;
}

}  // namespace quarvel
