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
#include <cstring>

#include "lang/builtin_rows.h"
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
// The angle at coordinate q along the axis.
inline float TwistAngle(float q, float a0, float a1, float theta0, float theta1, float eps)
{
    // A range shorter than Eps has no room for the angle to change in: the whole space is turned
    // by theta0, which keeps the solid whole instead of tearing it at a0 or giving NaN.
    float t = 0.0f;
    const double range = static_cast<double>(a1) - a0;
    if (std::fabs(range) >= eps) {
        t = static_cast<float>((q - static_cast<double>(a0)) / range);
    }
    return static_cast<float>((1.0 - t) * theta0 + static_cast<double>(t) * theta1);
}

// The cosine of the angle is rounded to single precision, the sine is not.
inline void TwistPoint(float* p, int axis, float a0, float a1, float theta0, float theta1,
                       float eps)
{
    const float theta = TwistAngle(p[axis], a0, a1, theta0, theta1, eps);
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    RotateAbout(p, axis, c, std::sin(static_cast<double>(theta)));
}

float Twist(const float* args, EvalContext& ctx, int axis)
{
    float* p = ResolvePoint(ctx, Arg(args, 5, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    TwistPoint(p, axis, Arg(args, 5, 1), Arg(args, 5, 2), Arg(args, 5, 3), Arg(args, 5, 4),
               ctx.settings.eps);
    return 1.0f;
}

// Taper along an axis: the two other coordinates are divided by a scale that goes linearly from
// s0 at a0 to s1 at a1 and stays at s0 below a0 and at s1 above a1.
inline void TaperPoint(float* p, int axis, float a0, float a1, float s0, float s1, float eps)
{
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
    if (std::fabs(s) < eps) {
        s = 1.0f;
    }
    for (int k = 0; k < 3; ++k) {
        if (k != axis) {
            p[k] = static_cast<float>(p[k] / static_cast<double>(s));
        }
    }
}

float Taper(const float* args, EvalContext& ctx, int axis)
{
    float* p = ResolvePoint(ctx, Arg(args, 5, 0));
    if (p == nullptr) {
        return kInvalidArgument;
    }
    TaperPoint(p, axis, Arg(args, 5, 1), Arg(args, 5, 2), Arg(args, 5, 3), Arg(args, 5, 4),
               ctx.settings.eps);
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
inline float BlendValue(double f1, double f2, double a0, double a1, double a2, double sign)
{
    const double r1 = f1 / a1;
    const double r2 = f2 / a2;
    return static_cast<float>(f1 + f2 + sign * std::sqrt(f1 * f1 + f2 * f2) +
                              a0 / (1.0 + r1 * r1 + r2 * r2));
}

float Blend(const float* args, double sign)
{
    return BlendValue(Arg(args, 5, 0), Arg(args, 5, 1), Arg(args, 5, 2), Arg(args, 5, 3),
                      Arg(args, 5, 4), sign);
}

// qvscale3d, qvshift3d and qvstretch3d on the point p.
inline void ScalePoint(float* p, float sx, float sy, float sz)
{
    const float s[3] = {sx, sy, sz};
    for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<float>(p[k] / static_cast<double>(s[k]));
    }
}

inline void ShiftPoint(float* p, float dx, float dy, float dz)
{
    const float d[3] = {dx, dy, dz};
    for (int k = 0; k < 3; ++k) {
        p[k] = p[k] - d[k];
    }
}

inline void StretchPoint(float* p, const double centre[3], float sx, float sy, float sz)
{
    const float s[3] = {sx, sy, sz};
    for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<float>(centre[k] + (p[k] - centre[k]) / static_cast<double>(s[k]));
    }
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
    ScalePoint(p, Arg(args, 4, 1), Arg(args, 4, 2), Arg(args, 4, 3));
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
    ShiftPoint(p, Arg(args, 4, 1), Arg(args, 4, 2), Arg(args, 4, 3));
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
    StretchPoint(p, centre, Arg(args, 5, 2), Arg(args, 5, 3), Arg(args, 5, 4));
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

// ---- Row forms
// -----------------------------------------------------------------------------------

namespace {

// Runs move(p, j) on the point p (the first three cells of the array at call position 0) of every
// live lane j, all lanes' old values read before any is written, as the evaluation functions read
// theirs. ready() resolves the other arrays once for the row: -1 not for rows, 0 invalid, 1 ok.
// For moves that call library functions per lane (an angle per lane): only live lanes are moved.
template <typename Ready, typename Move>
int PointRow(BuiltinRowCall& call, int count, Ready ready, Move move)
{
    int pb = 0;
    int ps = 0;
    if (!ResolveRowArray(call, count - 1, pb, ps)) {
        return 0;
    }
    const int status = ready();
    if (status < 0) {
        return 0;
    }
    if (ps < 3 || status == 0) {
        return FillRow(call, kInvalidArgument);
    }
    float* col[3] = {call.Column(pb), call.Column(pb + 1), call.Column(pb + 2)};
    float* next[3] = {call.scratch, call.scratch + kRowWidth, call.scratch + 2 * kRowWidth};
    const unsigned char* live = call.live;
    for (int j = 0; j < call.n; ++j) {
        if (live[j] == 0) {
            continue;
        }
        float p[3] = {col[0][j], col[1][j], col[2][j]};
        move(p, j);
        next[0][j] = p[0];
        next[1][j] = p[1];
        next[2][j] = p[2];
    }
    for (int k = 0; k < 3; ++k) {
        float* __restrict c = col[k];
        const float* __restrict v = next[k];
        for (int j = 0; j < call.n; ++j) {
            const float old = c[j];
            c[j] = live[j] != 0 ? v[j] : old;
        }
        call.cellUniform[pb + k] = 0;
    }
    return FillRow(call, 1.0f);
}

// The same for moves written as selections, without calls: one pass over the lanes that computes
// every lane's new point from its old one and keeps the old one where the lane is not live, so
// that the loop becomes vector instructions. move(p, j) reads nothing of the frame but p: the
// columns it reads are arguments, never the point's own (before a built-in that writes into its
// arrays, the row runner copies every argument read from a frame cell into a column of its own).
template <typename Move>
int PointRowVector(BuiltinRowCall& call, int count, Move move)
{
    int pb = 0;
    int ps = 0;
    if (!ResolveRowArray(call, count - 1, pb, ps)) {
        return 0;
    }
    if (ps < 3) {
        return FillRow(call, kInvalidArgument);
    }
    float* __restrict c0 = call.Column(pb);
    float* __restrict c1 = call.Column(pb + 1);
    float* __restrict c2 = call.Column(pb + 2);
    const unsigned char* __restrict live = call.live;
    for (int j = 0; j < call.n; ++j) {
        const float old[3] = {c0[j], c1[j], c2[j]};
        float p[3] = {old[0], old[1], old[2]};
        move(p, j);
        const bool on = live[j] != 0;
        c0[j] = on ? p[0] : old[0];
        c1[j] = on ? p[1] : old[1];
        c2[j] = on ? p[2] : old[2];
    }
    for (int k = 0; k < 3; ++k) {
        call.cellUniform[pb + k] = 0;
    }
    return FillRow(call, 1.0f);
}

int NoArrays()
{
    return 1;
}

// Whether argument k (0 = the first) of a call with count arguments is the same in every live
// lane.
bool ArgUniform(const BuiltinRowCall& call, int count, int k)
{
    return call.argUniform[count - 1 - k] != 0;
}

template <int Axis>
int RotateRow(BuiltinRowCall& call)
{
    const float* theta = RowArg(call, 2, 1);
    if (ArgUniform(call, 2, 1)) {
        // One angle for the row: its cosine and sine once.
        const double t = theta[call.firstLive];
        const double c = std::cos(t);
        const double s = std::sin(t);
        return PointRowVector(call, 2, [&](float* p, int) { RotateAbout(p, Axis, c, s); });
    }
    return PointRow(call, 2, NoArrays, [&](float* p, int j) {
        const double t = theta[j];
        RotateAbout(p, Axis, std::cos(t), std::sin(t));
    });
}

template <int Axis>
int TwistRow(BuiltinRowCall& call)
{
    const float* a0 = RowArg(call, 5, 1);
    const float* a1 = RowArg(call, 5, 2);
    const float* t0 = RowArg(call, 5, 3);
    const float* t1 = RowArg(call, 5, 4);
    const float eps = call.eps;
    int pb = 0;
    int ps = 0;
    if (ResolveRowArray(call, 4, pb, ps) && ps >= 3 && ArgUniform(call, 5, 1) &&
        ArgUniform(call, 5, 2) && ArgUniform(call, 5, 3) && ArgUniform(call, 5, 4) &&
        UniformOverLive(call, call.Column(pb + Axis))) {
        // The coordinate along the axis is the row's own (a twist about z of a row along x): one
        // angle, its cosine and sine once.
        const int f = call.firstLive;
        const float theta = TwistAngle(call.Column(pb + Axis)[f], a0[f], a1[f], t0[f], t1[f], eps);
        const double c = static_cast<float>(std::cos(static_cast<double>(theta)));
        const double s = std::sin(static_cast<double>(theta));
        return PointRowVector(call, 5, [&](float* p, int) { RotateAbout(p, Axis, c, s); });
    }
    return PointRow(call, 5, NoArrays,
                    [&](float* p, int j) { TwistPoint(p, Axis, a0[j], a1[j], t0[j], t1[j], eps); });
}

// TaperPoint as selections: every branch's scale computed, the one TaperPoint takes kept.
template <int Axis>
int TaperRow(BuiltinRowCall& call)
{
    const float* a0 = RowArg(call, 5, 1);
    const float* a1 = RowArg(call, 5, 2);
    const float* s0 = RowArg(call, 5, 3);
    const float* s1 = RowArg(call, 5, 4);
    const float eps = call.eps;
    return PointRowVector(call, 5, [&](float* p, int j) {
        const float q = p[Axis];
        const float lo = a0[j];
        const float hi = a1[j];
        const float slo = s0[j];
        const float shi = s1[j];
        const double range = static_cast<double>(hi) - lo;
        const float t =
            range > 0.0 ? static_cast<float>((q - static_cast<double>(lo)) / range) : 0.0f;
        const float inside = static_cast<float>((1.0 - t) * slo + static_cast<double>(t) * shi);
        float s = q < lo ? slo : (q > hi ? shi : inside);
        s = std::fabs(s) < eps ? 1.0f : s;
        for (int k = 0; k < 3; ++k) {
            if (k != Axis) {
                p[k] = static_cast<float>(p[k] / static_cast<double>(s));
            }
        }
    });
}

int BlendRow(BuiltinRowCall& call, double sign)
{
    const float* f1 = RowArg(call, 5, 0);
    const float* f2 = RowArg(call, 5, 1);
    const float* a0 = RowArg(call, 5, 2);
    const float* a1 = RowArg(call, 5, 3);
    const float* a2 = RowArg(call, 5, 4);
    for (int j = 0; j < call.n; ++j) {
        call.out[j] = BlendValue(f1[j], f2[j], a0[j], a1[j], a2[j], sign);
    }
    return 1;
}

}  // namespace

QUARVEL_ROW_DEFINE(RowRotate3dZ)
{
    return RotateRow<2>(call);
}

QUARVEL_ROW_DEFINE(RowRotate3dY)
{
    return RotateRow<1>(call);
}

QUARVEL_ROW_DEFINE(RowRotate3dX)
{
    return RotateRow<0>(call);
}

QUARVEL_ROW_DEFINE(RowScale3d)
{
    const float* sx = RowArg(call, 4, 1);
    const float* sy = RowArg(call, 4, 2);
    const float* sz = RowArg(call, 4, 3);
    return PointRowVector(call, 4, [&](float* p, int j) { ScalePoint(p, sx[j], sy[j], sz[j]); });
}

QUARVEL_ROW_DEFINE(RowShift3d)
{
    const float* dx = RowArg(call, 4, 1);
    const float* dy = RowArg(call, 4, 2);
    const float* dz = RowArg(call, 4, 3);
    return PointRowVector(call, 4, [&](float* p, int j) { ShiftPoint(p, dx[j], dy[j], dz[j]); });
}

QUARVEL_ROW_DEFINE(RowStretch3d)
{
    const float* sx = RowArg(call, 5, 2);
    const float* sy = RowArg(call, 5, 3);
    const float* sz = RowArg(call, 5, 4);
    int pb = 0;
    int ps = 0;
    int cb = 0;
    int cs = 0;
    if (!ResolveRowArray(call, 4, pb, ps) || !ResolveRowArray(call, 3, cb, cs)) {
        return 0;
    }
    if (ps < 3 || cs < 3) {
        return FillRow(call, kInvalidArgument);
    }
    // The centre as it was before any lane moved (it may be p itself), copied aside so that the
    // point's columns are the only ones the pass writes.
    float* centre[3] = {call.scratch, call.scratch + kRowWidth, call.scratch + 2 * kRowWidth};
    for (int k = 0; k < 3; ++k) {
        std::memcpy(centre[k], call.Column(cb + k), sizeof(float) * static_cast<size_t>(call.n));
    }
    const float* c0 = centre[0];
    const float* c1 = centre[1];
    const float* c2 = centre[2];
    return PointRowVector(call, 5, [&](float* p, int j) {
        const double c[3] = {c0[j], c1[j], c2[j]};
        StretchPoint(p, c, sx[j], sy[j], sz[j]);
    });
}

QUARVEL_ROW_DEFINE(RowBlendUni)
{
    return BlendRow(call, 1.0);
}

QUARVEL_ROW_DEFINE(RowBlendInt)
{
    return BlendRow(call, -1.0);
}

QUARVEL_ROW_DEFINE(RowTwistZ)
{
    return TwistRow<2>(call);
}

QUARVEL_ROW_DEFINE(RowTwistY)
{
    return TwistRow<1>(call);
}

QUARVEL_ROW_DEFINE(RowTwistX)
{
    return TwistRow<0>(call);
}

QUARVEL_ROW_DEFINE(RowTaperZ)
{
    return TaperRow<2>(call);
}

QUARVEL_ROW_DEFINE(RowTaperY)
{
    return TaperRow<1>(call);
}

QUARVEL_ROW_DEFINE(RowTaperX)
{
    return TaperRow<0>(call);
}

}  // namespace quarvel
