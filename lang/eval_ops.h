// The arithmetic of the language, for every runner of a tape: the per-point evaluator
// (evaluator.cpp) and the row evaluator (row_evaluator.cpp) must compute every value and raise
// every failure identically, bit for bit, so each operation's formula and failure test is written
// here once, as a kernel for one value (one lane), and both runners call it. Internal to lang/.
//
// Both runners are compiled with -ffp-contract=off (lang/CMakeLists.txt): a multiply and an add
// fused into one rounding on one side only would break the identity.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "lang/exec_plan.h"

namespace quarvel::evalops {

inline constexpr char kMsgNotInitialized[] = "Not initialized variable";
inline constexpr char kMsgUnassigned[] = "Unassigned identificator used in expression";
inline constexpr char kMsgIndexRange[] = "Array index out of range";
inline constexpr char kMsgArrayUnset[] = "Some items of array are unassigned";
inline constexpr char kMsgDivisionByZero[] = "Division by zero";
inline constexpr char kMsgZeroPower[] = "Zero value in negative or zero power";
inline constexpr char kMsgNegativePower[] = "Negative argument value of power function";
inline constexpr char kMsgAlpha[] = "Value of ALPHA should be in range 0.0 .. 1.0";
inline constexpr char kMsgBadCode[] = "Bad code is generated for object";
inline constexpr char kMsgNotImplemented[] = "Function is not implemented yet";
inline constexpr char kMsgBudget[] = "Too many statements executed (endless loop?)";
inline constexpr char kMsgOutOfMemory[] = "Out of memory";
inline constexpr char kMsgSqrt[] = "Negative argument value of square root";
inline constexpr char kMsgLog[] = "Negative argument of log function";
inline constexpr char kMsgTan[] = "Cannot compute tan for this argument";
inline constexpr char kMsgArcRange[] = "Argument must be in range -1.0 .. +1.0";

// A result that is not a number is always this one NaN (sign bit clear). Which NaN an operation
// on NaNs yields depends on the order of its operands in the machine instruction, which the
// compiler chooses differently for a loop over many points than for one; nothing in the
// language can tell NaNs apart, so only the result is made one.
inline float CanonicalNaN(float v)
{
    return std::isnan(v) ? std::numeric_limits<float>::quiet_NaN() : v;
}

inline float Bool(bool b)
{
    return b ? 1.0f : 0.0f;
}

// ---- Kernels -----------------------------------------------------------------------------------
// One struct per operation of the tapes (lang/exec_plan.h):
//   kFailure  the message of its run-time failure; nullptr when it never fails;
//   Fails     whether it fails; tested first, and Value is then not used;
//   Value     its result.
// One operand v: Fails(v, eps), Value(v, eps). Two operands: Value(l, r, eps) with l the operand
// pushed last (the left operand of an operator, the first argument of a built-in) and r the other;
// only r decides a failure (a divisor), Fails(r, eps). eps is the current zero threshold.
// The forms with an immediate operand (kOpAddR, kOpDivL, ...) use the kernel of their operation.

// Marks a kernel that never fails.
struct NeverFails
{
    static constexpr const char* kFailure = nullptr;
    static bool Fails(float, float) { return false; }
};

struct AndOp : NeverFails
{
    static float Value(float l, float r, float eps)
    {
        return Bool(std::fabs(l) >= eps && std::fabs(r) >= eps);
    }
};

struct OrOp : NeverFails
{
    static float Value(float l, float r, float eps)
    {
        return Bool(std::fabs(l) >= eps || std::fabs(r) >= eps);
    }
};

struct LessOp : NeverFails
{
    static float Value(float l, float r, float) { return Bool(l < r); }
};

struct GreaterOp : NeverFails
{
    static float Value(float l, float r, float) { return Bool(l > r); }
};

struct LessEqualOp : NeverFails
{
    static float Value(float l, float r, float) { return Bool(l <= r); }
};

struct GreaterEqualOp : NeverFails
{
    static float Value(float l, float r, float) { return Bool(l >= r); }
};

// = and /= compare within the zero threshold, the difference taken in double precision.
struct EqualOp : NeverFails
{
    static float Value(float l, float r, float eps)
    {
        return Bool(std::fabs(static_cast<double>(l) - r) < eps);
    }
};

struct NotEqualOp : NeverFails
{
    static float Value(float l, float r, float eps)
    {
        return Bool(!(std::fabs(static_cast<double>(l) - r) < eps));
    }
};

struct AddOp : NeverFails
{
    static float Value(float l, float r, float) { return l + r; }
};

struct SubtractOp : NeverFails
{
    static float Value(float l, float r, float) { return l - r; }
};

struct MultiplyOp : NeverFails
{
    static float Value(float l, float r, float) { return l * r; }
};

struct DivideOp
{
    static constexpr const char* kFailure = kMsgDivisionByZero;
    static bool Fails(float r, float eps) { return std::fabs(r) < eps; }
    static float Value(float l, float r, float) { return l / r; }
};

// mod(p, q): the integer quotient of the rounded arguments, truncated towards zero. A divisor that
// rounds to 0 has no quotient: it fails as a division by zero.
struct ModOp
{
    static constexpr const char* kFailure = kMsgDivisionByZero;
    static bool Fails(float r, float) { return RoundHalfUp(r) == 0.0; }
    static float Value(float l, float r, float)
    {
        return static_cast<float>(std::trunc(RoundHalfUp(l) / RoundHalfUp(r)));
    }
};

// max and min keep their operand order: with a NaN operand each returns its first argument.
struct MaxOp : NeverFails
{
    static float Value(float l, float r, float) { return l < r ? r : l; }
};

struct MinOp : NeverFails
{
    static float Value(float l, float r, float) { return r < l ? r : l; }
};

struct Atan2Op : NeverFails
{
    // Adding 0 turns a -0 first argument into +0, so the angle stays in (-pi, pi].
    static float Value(float l, float r, float)
    {
        return static_cast<float>(std::atan2(static_cast<double>(l) + 0.0, r));
    }
};

struct NotOp : NeverFails
{
    static float Value(float v, float eps) { return Bool(std::fabs(v) < eps); }
};

// Unary minus and ~.
struct NegateOp : NeverFails
{
    static float Value(float v, float) { return -v; }
};

struct SqrtOp
{
    static constexpr const char* kFailure = kMsgSqrt;
    static bool Fails(float v, float) { return v < 0.0f; }
    static float Value(float v, float) { return std::sqrt(v); }
};

struct ExpOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::exp(static_cast<double>(v)));
    }
};

struct LogOp
{
    static constexpr const char* kFailure = kMsgLog;
    static bool Fails(float v, float) { return v <= 0.0f; }
    static float Value(float v, float)
    {
        return static_cast<float>(std::log(static_cast<double>(v)));
    }
};

struct LogdOp
{
    static constexpr const char* kFailure = kMsgLog;
    static bool Fails(float v, float) { return v <= 0.0f; }
    static float Value(float v, float)
    {
        return static_cast<float>(std::log10(static_cast<double>(v)));
    }
};

struct SinOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::sin(static_cast<double>(v)));
    }
};

struct CosOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::cos(static_cast<double>(v)));
    }
};

// tan fails where the cosine counts as zero.
struct TanOp
{
    static constexpr const char* kFailure = kMsgTan;
    static bool Fails(float v, float eps)
    {
        return std::fabs(std::cos(static_cast<double>(v))) < eps;
    }
    static float Value(float v, float)
    {
        return static_cast<float>(std::tan(static_cast<double>(v)));
    }
};

struct AsinOp
{
    static constexpr const char* kFailure = kMsgArcRange;
    static bool Fails(float v, float) { return std::fabs(v) > 1.0f; }
    static float Value(float v, float)
    {
        return static_cast<float>(std::asin(static_cast<double>(v)));
    }
};

struct AcosOp
{
    static constexpr const char* kFailure = kMsgArcRange;
    static bool Fails(float v, float) { return std::fabs(v) > 1.0f; }
    static float Value(float v, float)
    {
        return static_cast<float>(std::acos(static_cast<double>(v)));
    }
};

struct AtanOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::atan(static_cast<double>(v)));
    }
};

struct AbsOp : NeverFails
{
    static float Value(float v, float) { return std::fabs(v); }
};

struct SinhOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::sinh(static_cast<double>(v)));
    }
};

struct CoshOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::cosh(static_cast<double>(v)));
    }
};

struct TanhOp : NeverFails
{
    static float Value(float v, float)
    {
        return static_cast<float>(std::tanh(static_cast<double>(v)));
    }
};

// sign(0) is 1.
struct SignOp : NeverFails
{
    static float Value(float v, float) { return v < 0.0f ? -1.0f : 1.0f; }
};

// 0 where the base counts as zero, else the power, chosen by a bit mask: with a plain ?: a
// compiler moves the multiplication into a branch, and a loop over lanes no longer vectorises.
inline float ZeroBelow(float base, float power, float eps)
{
    std::uint32_t bits;
    std::memcpy(&bits, &power, sizeof bits);
    bits &= std::fabs(base) < eps ? 0u : ~0u;
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// ^ with a constant whole exponent (kOpPowInt): count = |exponent| (at most kMaxPowerSteps) and
// sign = the exponent's sign (-1, 0, 1). A base that counts as zero (ZeroBase) has the power 0 for
// a positive exponent and fails for any other; every other base has Finish(Product(...)).
struct PowIntOp
{
    static constexpr const char* kFailure = kMsgZeroPower;
    static bool ZeroBase(float base, float eps) { return std::fabs(base) < eps; }
    static bool Fails(float base, int sign, float eps) { return sign <= 0 && ZeroBase(base, eps); }
    // 1 multiplied count times by the base, rounding after every step (1 * base is base exactly).
    static float Product(float base, int count)
    {
        float p = 1.0f;
        for (int i = 0; i < count; ++i) {
            p *= base;
        }
        return p;
    }
    static float Finish(float product, int sign) { return sign < 0 ? 1.0f / product : product; }
    // The power without a branch, where Fails is false: product = Product(base, count).
    static float Value(float base, float product, int sign, float eps)
    {
        if (sign > 0) {
            return ZeroBelow(base, product, eps);
        }
        return Finish(product, sign);
    }
};

// x ^ n for a whole n >= 0: 1 multiplied n times by x, rounding after every step (see
// kMaxPowerSteps for exponents beyond it).
inline float IntegerPower(float x, double n)
{
    float p = 1.0f;
    if (n <= kMaxPowerSteps) {
        const int count = static_cast<int>(n);
        for (int i = 0; i < count; ++i) {
            p *= x;
        }
        return p;
    }
    for (int i = 1; i <= kMaxPowerSteps; ++i) {
        p *= x;
        if (p == 0.0f || std::isinf(p)) {
            if (x < 0.0f && std::fmod(n - i, 2.0) == 1.0) {
                p = -p;
            }
            return p;
        }
    }
    return static_cast<float>(std::pow(static_cast<double>(x), n));
}

// l ^ r with zero threshold eps. Returns nullptr with out set, or the failure's message (out
// untouched).
inline const char* Power(float l, float r, float eps, float& out)
{
    if (std::fabs(l) < eps) {
        if (r > eps) {
            out = 0.0f;
            return nullptr;
        }
        return kMsgZeroPower;
    }
    const double rd = r;
    if (rd - Floor(rd) < eps) {  // r is taken as an integer
        float p = IntegerPower(l, RoundHalfUp(std::fabs(rd)));
        if (r < 0.0f) {
            p = 1.0f / p;
        }
        out = p;
        return nullptr;
    }
    if (l < 0.0f) {
        return kMsgNegativePower;
    }
    out = static_cast<float>(std::exp2(rd * std::log2(static_cast<double>(l))));
    return nullptr;
}

// The set operators as R-functions with parameter alpha (already checked to lie in [0, 1]): &
// (and @) is the intersection, | the union and \ the difference. With alpha = 0 they are
// L + R -/+ sqrt(L^2 + R^2); with alpha = 1 min and max.
inline float Intersection(float l, float r, double a)
{
    const double x = l;
    const double y = r;
    return static_cast<float>((x + y - std::sqrt(std::fabs(x * x + y * y - 2.0 * a * x * y))) /
                              (1.0 + a));
}

inline float Union(float l, float r, double a)
{
    const double x = l;
    const double y = r;
    return static_cast<float>((x + y + std::sqrt(std::fabs(x * x + y * y - 2.0 * a * x * y))) /
                              (1.0 + a));
}

inline float Difference(float l, float r, double a)
{
    const double x = l;
    const double y = r;
    return static_cast<float>((x - y - std::sqrt(std::fabs(x * x + y * y + 2.0 * a * x * y))) /
                              (1.0 + a));
}

// The same three with alpha = 0, for finite l and r only: there 2 alpha l r is a zero, which
// leaves the sum under the root unchanged, and dividing by 1 + alpha = 1 changes nothing, so the
// value is bit for bit the one above. (An infinite operand makes 0 * inf a NaN above: not here.)
inline float IntersectionAlpha0(float l, float r)
{
    const double x = l;
    const double y = r;
    return static_cast<float>(x + y - std::sqrt(std::fabs(x * x + y * y)));
}

inline float UnionAlpha0(float l, float r)
{
    const double x = l;
    const double y = r;
    return static_cast<float>(x + y + std::sqrt(std::fabs(x * x + y * y)));
}

inline float DifferenceAlpha0(float l, float r)
{
    const double x = l;
    const double y = r;
    return static_cast<float>(x - y - std::sqrt(std::fabs(x * x + y * y)));
}

inline bool AlphaInRange(float alpha)
{
    return !(alpha < 0.0f || alpha > 1.0f);
}

}  // namespace quarvel::evalops
