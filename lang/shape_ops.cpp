// Shape operations: the deformations, which rewrite the first three cells of their first argument
// in place (the solid then appears moved, rotated, scaled, twisted or tapered the opposite way)
// and return 1, and the two blends, which return a smooth union or intersection of two values.
//
// Memory safety: the transformed array p (and the centre of qvstretch3d) must have at least 3
// cells; when it has fewer, or the reference does not resolve, the operation returns
// kInvalidArgument and writes nothing. Only p[1..3] are ever written, always inside p. All three
// old values (and the centre) are read before the first write, so passing the same array twice is
// harmless.
//
// Precision: values are stored in single precision; intermediate products are computed in double.

#include <cmath>

#include "lang/builtins.h"
#include "lang/evaluator.h"

namespace quarvel {

namespace {

const char kInvalidBlendParameters[] = "Invalid parameters for blend";

// Argument k (0 = the first one) of a call with count arguments; args holds them last first.
inline float Arg(const float* args, int count, int k)
{
    return args[count - 1 - k];
}

// The first cell of an array argument with at least 3 cells, or nullptr.
float* ResolvePoint(const EvalContext& ctx, float reference)
{
    float* cells = nullptr;
    int size = 0;
    if (!ResolveArrayArg(ctx, reference, cells, size) || size < 3) {
        return nullptr;
    }
    return cells;
}

// Turns the pair (a, b) = (p[i], p[j]) to (c·a + s·b, c·b − s·a).
inline void TurnPair(float& a, float& b, double c, double s)
{
    const double oldA = a;
    const double oldB = b;
    a = static_cast<float>(c * oldA + s * oldB);
    b = static_cast<float>(c * oldB - s * oldA);
}

// Rotation about a coordinate axis (0 = x, 1 = y, 2 = z) of p by the angle whose cosine and sine
// are c and s; each turns the solid by +θ, right-handed about its axis. About y the right-handed
// pair is (p3, p1), hence the sign of s: p1 = c·p1 − s·p3, p3 = s·p1 + c·p3.
void RotateAbout(float* p, int axis, double c, double s)
{
    switch (axis) {
        case 0:
            TurnPair(p[1], p[2], c, s);
            break;
        case 1:
            TurnPair(p[0], p[2], c, -s);
            break;
        default:
            TurnPair(p[0], p[1], c, s);
            break;
    }
}

float Rotate(const float* args, EvalContext& ctx, int axis)
{
    float* p = ResolvePoint(ctx, Arg(args, 2, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    const double theta = Arg(args, 2, 1);
    RotateAbout(p, axis, std::cos(theta), std::sin(theta));
    return 1.0f;
}

// Twist about an axis: the rotation angle goes linearly from theta0 at coordinate a0 to theta1 at
// a1 along that axis (and keeps its slope beyond them).
float Twist(const float* args, EvalContext& ctx, int axis)
{
    float* p = ResolvePoint(ctx, Arg(args, 5, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    const float a0 = Arg(args, 5, 1);
    const float a1 = Arg(args, 5, 2);
    const float theta0 = Arg(args, 5, 3);
    const float theta1 = Arg(args, 5, 4);
    // A range shorter than Eps has no room for the angle to change in: the whole space is turned
    // by theta0, which keeps the solid whole instead of tearing it at a0 or giving NaN.
    float t = 0.0f;
    const double range = static_cast<double>(a1) - a0;
    if (std::fabs(range) >= ctx.settings.eps) {
        t = static_cast<float>((p[axis] - static_cast<double>(a0)) / range);
    }
    const float theta = static_cast<float>((1.0 - t) * theta0 + static_cast<double>(t) * theta1);
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    RotateAbout(p, axis, c, std::sin(static_cast<double>(theta)));
    return 1.0f;
}

// Taper along an axis: the two other coordinates are divided by a scale that goes linearly from
// s0 at a0 to s1 at a1 and stays at s0 below a0 and at s1 above a1.
float Taper(const float* args, EvalContext& ctx, int axis)
{
    float* p = ResolvePoint(ctx, Arg(args, 5, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    const float a0 = Arg(args, 5, 1);
    const float a1 = Arg(args, 5, 2);
    const float s0 = Arg(args, 5, 3);
    const float s1 = Arg(args, 5, 4);
    const float q = p[axis];
    float s = 0.0f;
    if (q < a0) {
        s = s0;
    } else if (q > a1) {
        s = s1;
    } else {
        // Here a0 <= q <= a1, so t stays in 0 .. 1 for any range above 0. An empty range
        // (a0 = q = a1) would be 0/0; it is a step from s0 to s1 at a0: s0 at it, s1 past it.
        float t = 0.0f;
        const double range = static_cast<double>(a1) - a0;
        if (range > 0.0) {
            t = static_cast<float>((q - static_cast<double>(a0)) / range);
        }
        s = static_cast<float>((1.0 - t) * s0 + static_cast<double>(t) * s1);
    }
    if (std::fabs(s) < ctx.settings.eps) {
        s = 1.0f;
    }
    for (int k = 0; k < 3; ++k) {
        if (k != axis) {
            p[k] = static_cast<float>(p[k] / static_cast<double>(s));
        }
    }
    return 1.0f;
}

// 1 when every scale factor is at least eps in magnitude, else reports the failure.
int CheckScales(float sx, float sy, float sz, float eps, RunError& error,
                const CompiledObject& object, int wordIndex)
{
    if (std::fabs(sx) < eps || std::fabs(sy) < eps || std::fabs(sz) < eps) {
        ReportRunError(object, kInvalidBlendParameters, error, wordIndex);
        return 0;
    }
    return 1;
}

// Tapers need two positive end scales (which also rejects NaN).
int CheckTaper(const float* args, RunError& error, const CompiledObject& object, int wordIndex)
{
    const float s0 = Arg(args, 5, 3);
    const float s1 = Arg(args, 5, 4);
    if (!(s0 > 0.0f && s1 > 0.0f)) {
        ReportRunError(object, kInvalidBlendParameters, error, wordIndex);
        return 0;
    }
    return 1;
}

// Blends take (f1, f2, a0, a1, a2): the R-function of f1 and f2 (sign -1 intersection, +1 union)
// plus a bump a0 / (1 + (f1/a1)² + (f2/a2)²) that fills the edge where both are 0.
float Blend(const float* args, double sign)
{
    const double f1 = Arg(args, 5, 0);
    const double f2 = Arg(args, 5, 1);
    const double a0 = Arg(args, 5, 2);
    const double a1 = Arg(args, 5, 3);
    const double a2 = Arg(args, 5, 4);
    const double r1 = f1 / a1;
    const double r2 = f2 / a2;
    return static_cast<float>(f1 + f2 + sign * std::sqrt(f1 * f1 + f2 * f2) +
                              a0 / (1.0 + r1 * r1 + r2 * r2));
}

int CheckBlend(const float* args, float eps, RunError& error, const CompiledObject& object,
               int wordIndex)
{
    if (std::fabs(Arg(args, 5, 3)) < eps || std::fabs(Arg(args, 5, 4)) < eps) {
        ReportRunError(object, kInvalidBlendParameters, error, wordIndex);
        return 0;
    }
    return 1;
}

}  // namespace

QUARVEL_EVAL(EvalRotate3dZ)
{
    (void)strings;
    return Rotate(args, ctx, 2);
}

QUARVEL_EVAL(EvalRotate3dY)
{
    (void)strings;
    return Rotate(args, ctx, 1);
}

QUARVEL_EVAL(EvalRotate3dX)
{
    (void)strings;
    return Rotate(args, ctx, 0);
}

// qvscale3d(p, sx, sy, sz): p[k] / s[k].
QUARVEL_EVAL(EvalScale3d)
{
    (void)strings;
    float* p = ResolvePoint(ctx, Arg(args, 4, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<float>(p[k] / static_cast<double>(Arg(args, 4, k + 1)));
    }
    return 1.0f;
}

QUARVEL_CHECK(CheckScale3d)
{
    (void)strings;
    return CheckScales(Arg(args, 4, 1), Arg(args, 4, 2), Arg(args, 4, 3), ctx.settings.eps, error,
                       object, wordIndex);
}

// qvshift3d(p, dx, dy, dz): p[k] − d[k].
QUARVEL_EVAL(EvalShift3d)
{
    (void)strings;
    float* p = ResolvePoint(ctx, Arg(args, 4, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    for (int k = 0; k < 3; ++k) {
        p[k] = p[k] - Arg(args, 4, k + 1);
    }
    return 1.0f;
}

QUARVEL_EVAL(EvalBlendUni)
{
    (void)strings;
    (void)ctx;
    return Blend(args, 1.0);
}

QUARVEL_CHECK(CheckBlendUni)
{
    (void)strings;
    return CheckBlend(args, ctx.settings.eps, error, object, wordIndex);
}

QUARVEL_EVAL(EvalBlendInt)
{
    (void)strings;
    (void)ctx;
    return Blend(args, -1.0);
}

QUARVEL_CHECK(CheckBlendInt)
{
    (void)strings;
    return CheckBlend(args, ctx.settings.eps, error, object, wordIndex);
}

QUARVEL_EVAL(EvalTwistZ)
{
    (void)strings;
    return Twist(args, ctx, 2);
}

QUARVEL_EVAL(EvalTwistY)
{
    (void)strings;
    return Twist(args, ctx, 1);
}

QUARVEL_EVAL(EvalTwistX)
{
    (void)strings;
    return Twist(args, ctx, 0);
}

// qvstretch3d(p, c, sx, sy, sz): c[k] + (p[k] − c[k]) / s[k], a scaling about the centre c.
QUARVEL_EVAL(EvalStretch3d)
{
    (void)strings;
    float* p = ResolvePoint(ctx, Arg(args, 5, 0));
    const float* c = ResolvePoint(ctx, Arg(args, 5, 1));
    if (p == nullptr || c == nullptr) {
        return kInvalidArgument;
    }
    const double centre[3] = {c[0], c[1], c[2]};
    for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<float>(centre[k] +
                                  (p[k] - centre[k]) / static_cast<double>(Arg(args, 5, k + 2)));
    }
    return 1.0f;
}

QUARVEL_CHECK(CheckStretch3d)
{
    (void)strings;
    return CheckScales(Arg(args, 5, 2), Arg(args, 5, 3), Arg(args, 5, 4), ctx.settings.eps, error,
                       object, wordIndex);
}

QUARVEL_EVAL(EvalTaperZ)
{
    (void)strings;
    return Taper(args, ctx, 2);
}

QUARVEL_CHECK(CheckTaperZ)
{
    (void)strings;
    (void)ctx;
    return CheckTaper(args, error, object, wordIndex);
}

QUARVEL_EVAL(EvalTaperY)
{
    (void)strings;
    return Taper(args, ctx, 1);
}

QUARVEL_CHECK(CheckTaperY)
{
    (void)strings;
    (void)ctx;
    return CheckTaper(args, error, object, wordIndex);
}

QUARVEL_EVAL(EvalTaperX)
{
    (void)strings;
    return Taper(args, ctx, 0);
}

QUARVEL_CHECK(CheckTaperX)
{
    (void)strings;
    (void)ctx;
    return CheckTaper(args, error, object, wordIndex);
}

}  // namespace quarvel
