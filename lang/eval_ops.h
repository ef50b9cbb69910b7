// The arithmetic of the language that more than one runner of a tape needs: the per-point
// evaluator (evaluator.cpp) and the row evaluator (row_evaluator.cpp) must compute every value and
// raise every failure identically, bit for bit, so the operations whose formula is more than one
// machine instruction live here once. Internal to lang/.
//
// Both runners are compiled with -ffp-contract=off (lang/CMakeLists.txt): a multiply and an add
// fused into one rounding on one side only would break the identity.
#pragma once

#include <cmath>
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
