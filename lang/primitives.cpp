// Geometric primitives: the quadrics, the box, the superellipsoid, the blob family, the noise
// function and the Bézier and B-spline patch and volumes. Each returns the defining function of
// its solid at the point x: above 0 inside, 0 on the surface, below 0 outside. A primitive never
// fails an evaluation; unusable arguments give kInvalidArgument, which the evaluation carries on
// with (only the checks of qvsoft and qvblobby report an error).
//
// Untrusted arrays: a primitive reads only inside the arrays it was given, with the sizes
// ResolveArrayArg reports. Where an array is shorter than what the primitive reads (a point or a
// centre with fewer than 3 cells, a per-blob array shorter than the blob count, a box or a
// rectangle shorter than its 6 or 4 bounds, a control grid smaller than its counts), or where a
// count, degree or order is not finite or beyond the supported range, or an order is below 1, the
// primitive returns kInvalidArgument without reading further. A control-value count that
// truncates to 0 or below sums over no control values (S = 0, the grid is not read). Counts are
// range-checked as floats before they are converted to int, so no out-of-range conversion can
// happen.
//
// Precision: values are read as single-precision floats, computed in double and rounded once to
// single precision on return (Finish).

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "lang/builtin_rows.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/fast_math.h"

namespace quarvel {

fastmath::GuardCounts& fastmath::ThreadGuardCounts()
{
    thread_local GuardCounts counts;
    return counts;
}

namespace {

// Argument k (0 = first, in call order) of a call with `count` arguments; the evaluator passes
// them last argument first.
inline float Arg(const float* args, int count, int k)
{
    return args[count - 1 - k];
}

// Resolves an array argument that must hold at least minSize cells.
bool ArrayAtLeast(const EvalContext& ctx, float reference, int minSize, const float*& cells)
{
    float* p = nullptr;
    int size = 0;
    if (!ResolveArrayArg(ctx, reference, p, size) || size < minSize) {
        return false;
    }
    cells = p;
    return true;
}

// The point argument: exactly 3 cells.
bool PointArg(const EvalContext& ctx, float reference, const float*& cells)
{
    float* p = nullptr;
    int size = 0;
    if (!ResolveArrayArg(ctx, reference, p, size) || size != 3) {
        return false;
    }
    cells = p;
    return true;
}

// Size of an array argument, 0 when the reference does not resolve.
int ArraySize(const EvalContext& ctx, float reference, const float*& cells)
{
    float* p = nullptr;
    int size = 0;
    if (!ResolveArrayArg(ctx, reference, p, size)) {
        return 0;
    }
    cells = p;
    return size;
}

// Rounds a result to single precision. NaN (from NaN or infinite inputs) becomes kInvalidArgument
// and values beyond the float range become ±FLT_MAX: a renderer always gets a finite value that
// keeps its sign, and the narrowing conversion is never out of range.
// Written as selections, so that a loop over lanes can become vector instructions.
inline float Finish(double v)
{
    const double clamped = v > FLT_MAX ? FLT_MAX : (v < -FLT_MAX ? -FLT_MAX : v);
    return std::isnan(v) ? kInvalidArgument : static_cast<float>(clamped);
}

// The guard of lang/fast_math.h: whether Finish(w) is Finish(v) for every w within e of v (both
// ends finite and on one side of 0, so that no sign of zero is in doubt, and rounding to the same
// float). e includes the rounding of v itself, which also covers that of v - e and v + e.
[[gnu::always_inline]] inline bool GuardHolds(double v, double e)
{
    const double lo = v - e;
    const double hi = v + e;
    return hi - lo <= DBL_MAX && (lo > 0.0 || hi < 0.0) && Finish(lo) == Finish(hi);
}

// Adds a guarded row's live lanes and its fallbacks to the thread's statistics.
void CountGuard(const BuiltinRowCall& call, int fallbacks)
{
    int lanes = 0;
    for (int j = 0; j < call.n; ++j) {
        lanes += call.live[j] != 0;
    }
    fastmath::GuardCounts& counts = fastmath::ThreadGuardCounts();
    counts.lanes += static_cast<std::uint64_t>(lanes);
    counts.fallbacks += static_cast<std::uint64_t>(fallbacks);
}

// Every live lane of the first n whose guard failed (exact[j] == 0) gets recompute(j), the point
// formula with the C library; the lanes and their fallbacks go to the thread's statistics.
template <typename Recompute>
void RecomputeUnguarded(const BuiltinRowCall& call, int n, const unsigned char* exact,
                        float* result, Recompute recompute)
{
    int fallbacks = 0;
    for (int j = 0; j < n; ++j) {
        if (call.live[j] != 0 && exact[j] == 0) {
            ++fallbacks;
            result[j] = recompute(j);
        }
    }
    CountGuard(call, fallbacks);
}

// Writes result to the live lanes of out.
void WriteLive(BuiltinRowCall& call, const float* result)
{
    for (int j = 0; j < call.n; ++j) {
        if (call.live[j] != 0) {
            call.out[j] = result[j];
        }
    }
}

// Truncates a count argument to an integer in lo .. hi; false for NaN, infinities and values
// outside the range (checked before the conversion).
bool CountArg(float v, int lo, int hi, int& out)
{
    const double t = std::trunc(static_cast<double>(v));
    if (!(t >= lo && t <= hi)) {
        return false;
    }
    out = static_cast<int>(t);
    return true;
}

// Truncates a control-value count whose sums run over i < count: at most hi, and 0 for every
// count below 1 (an empty sum); false for NaN and counts above hi.
bool GridCountArg(float v, int hi, int& out)
{
    const double t = std::trunc(static_cast<double>(v));
    if (!(t <= hi)) {
        return false;
    }
    out = t < 1.0 ? 0 : static_cast<int>(t);
    return true;
}

// R-conjunction with alpha = 0 (intersection): p + q - sqrt(p² + q²), with hypot so that large
// operands do not overflow.
double RAnd(double p, double q)
{
    return p + q - std::hypot(p, q);
}

// RAnd with FastHypot (NaN outside its range), and in e the bound of its difference from RAnd of
// arguments within ep and eq of p and q (the C library's hypot): p + q and the root each move by
// at most ep + eq (hypot is 1-Lipschitz in each argument), plus the roots' errors and the
// roundings. Its partial derivatives lie in 0 .. 2.
[[gnu::always_inline]] inline double FastRAnd(double p, double ep, double q, double eq, double& e)
{
    const double h = fastmath::FastHypot(p, q);
    const double a = p + q;
    const double r = a - h;
    e = fastmath::BoundSum(r, fastmath::BoundSum(a, ep, eq), fastmath::HypotBoundAt(h, ep + eq));
    return r;
}

// Offsets d = x - c of a call whose first argument is the point and second the centre.
bool Offsets(const float* args, int count, const EvalContext& ctx, double d[3])
{
    const float* x = nullptr;
    const float* c = nullptr;
    if (!PointArg(ctx, Arg(args, count, 0), x) || !ArrayAtLeast(ctx, Arg(args, count, 1), 3, c)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        d[i] = static_cast<double>(x[i]) - static_cast<double>(c[i]);
    }
    return true;
}

// The two axes other than `axis`, in increasing order.
inline int Other1(int axis)
{
    return axis == 0 ? 1 : 0;
}
inline int Other2(int axis)
{
    return axis == 2 ? 1 : 2;
}

// The values of the quadrics, the box and the noise for the offsets d = x - c (or the point) and
// their real arguments: shared by the evaluation functions and their row forms.
inline float SphereValue(const double d[3], double r)
{
    return Finish(r * r - d[0] * d[0] - d[1] * d[1] - d[2] * d[2]);
}

inline float CylinderValue(const double d[3], double r, int axis)
{
    const double u = d[Other1(axis)];
    const double v = d[Other2(axis)];
    return Finish(r * r - u * u - v * v);
}

inline float ConeValue(const double d[3], float ratio, float eps, int axis)
{
    if (std::fabs(ratio) < eps) {
        return kInvalidArgument;
    }
    const double u = d[Other1(axis)] / ratio;
    const double v = d[Other2(axis)] / ratio;
    return Finish(d[axis] * d[axis] - u * u - v * v);
}

inline float TorusValue(const double d[3], double big, double small, int axis)
{
    const double u = d[Other1(axis)];
    const double v = d[Other2(axis)];
    const double dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return Finish(small * small - dist2 - big * big + 2.0 * big * std::sqrt(u * u + v * v));
}

inline float EllCylinderValue(const double d[3], float a, float b, float eps, int axis)
{
    if (std::fabs(a) < eps || std::fabs(b) < eps) {
        return kInvalidArgument;
    }
    const double u = d[Other1(axis)] / a;
    const double v = d[Other2(axis)] / b;
    return Finish(1.0 - u * u - v * v);
}

inline float EllConeValue(const double d[3], float a, float b, float eps, int axis)
{
    if (std::fabs(a) < eps || std::fabs(b) < eps) {
        return kInvalidArgument;
    }
    const double u = d[Other1(axis)] / a;
    const double v = d[Other2(axis)] / b;
    return Finish(d[axis] * d[axis] - u * u - v * v);
}

inline float EllipsoidValue(const double d[3], float a, float b, float c3, float eps)
{
    if (std::fabs(a) < eps || std::fabs(b) < eps || std::fabs(c3) < eps) {
        return kInvalidArgument;
    }
    const double u = d[0] / a;
    const double v = d[1] / b;
    const double w = d[2] / c3;
    return Finish(1.0 - u * u - v * v - w * w);
}

// The box for the offsets u from its corner; alphaF is Alpha.
inline float BlockValue(const double u[3], double lx, double ly, double lz, float alphaF)
{
    if (lx < 0.0 || ly < 0.0 || lz < 0.0) {
        return kInvalidArgument;
    }
    const double sx = (lx - u[0]) * u[0];
    const double sy = (ly - u[1]) * u[1];
    const double sz = (lz - u[2]) * u[2];
    if (alphaF == 1.0f) {
        return Finish(std::fmin(sx, std::fmin(sy, sz)));
    }
    const double alpha = alphaF;
    // The radicands are >= 0 for |Alpha| <= 1; clamping removes a negative rounding residue that
    // would otherwise make the root NaN. As fmax(0, r), written as a selection (NaN and -0 give
    // +0) so that a loop over lanes needs no library call.
    auto clamp = [](double r) { return r > 0.0 ? r : 0.0; };
    const double t = sx + sy - std::sqrt(clamp(sx * sx + sy * sy - 2.0 * alpha * sx * sy));
    return Finish(t + sz - std::sqrt(clamp(t * t + sz * sz - 2.0 * alpha * t * sz)));
}

// One factor of the noise: a k1 sin(p s + f x k2) + a t.
constexpr double kNoiseK1 = 0.8547008547008548;
constexpr double kNoiseK2 = 0.7407407407407407;

inline double NoiseFactor(double a, double f, double p, double s, float x, double t)
{
    return a * kNoiseK1 * std::sin(p * s + f * x * kNoiseK2) + a * t;
}

inline float NoiseValue(const float x[3], double a, double f, double p)
{
    const double sx = std::sin(f * x[0]);
    const double sy = std::sin(f * x[1]);
    const double sz = std::sin(f * x[2]);
    return Finish(NoiseFactor(a, f, p, sy, x[2], sz) * NoiseFactor(a, f, p, sx, x[1], sy) *
                  NoiseFactor(a, f, p, sz, x[0], sx));
}

// From the three powers |d0/a|^e2, |d1/b|^e2 and |d2/c3|^e1.
inline float SuperEllFromPowers(double px, double py, double pz, float s1, float s2)
{
    const double xy = px + py;
    return Finish(1.0 - std::pow(xy, static_cast<double>(s2) / s1) - pz);
}

inline float SuperEllValue(const double d[3], float a, float b, float c3, float s1, float s2,
                           float eps)
{
    if (std::fabs(a) < eps || std::fabs(b) < eps || std::fabs(c3) < eps || std::fabs(s1) < eps ||
        std::fabs(s2) < eps) {
        return kInvalidArgument;
    }
    const double e2 = 2.0 / s2;
    const double e1 = 2.0 / s1;
    return SuperEllFromPowers(std::pow(std::fabs(d[0] / a), e2), std::pow(std::fabs(d[1] / b), e2),
                              std::pow(std::fabs(d[2] / c3), e1), s1, s2);
}

// qvcylinder*(x, c, R): R² minus the squared distance from the axis through c.
float Cylinder(const float* args, const EvalContext& ctx, int axis)
{
    double d[3];
    if (!Offsets(args, 3, ctx, d)) {
        return kInvalidArgument;
    }
    return CylinderValue(d, Arg(args, 3, 2), axis);
}

// qvcone*(x, c, R): a double cone with apex c whose radius grows by R per unit of height. A ratio
// that counts as zero (a cone shrunk to its axis) would divide by zero; it gives kInvalidArgument,
// as the elliptic cylinders do for their zero semi-axes.
float Cone(const float* args, const EvalContext& ctx, int axis)
{
    double d[3];
    if (!Offsets(args, 3, ctx, d)) {
        return kInvalidArgument;
    }
    return ConeValue(d, Arg(args, 3, 2), ctx.settings.eps, axis);
}

// qvtorus*(x, c, R, r): tube of radius r around the circle of radius R about the axis through c.
float Torus(const float* args, const EvalContext& ctx, int axis)
{
    double d[3];
    if (!Offsets(args, 4, ctx, d)) {
        return kInvalidArgument;
    }
    return TorusValue(d, Arg(args, 4, 2), Arg(args, 4, 3), axis);
}

// qvellcyl*(x, c, a, b): elliptic cylinder with semi-axes a and b across the axis.
float EllCylinder(const float* args, const EvalContext& ctx, int axis)
{
    double d[3];
    if (!Offsets(args, 4, ctx, d)) {
        return kInvalidArgument;
    }
    return EllCylinderValue(d, Arg(args, 4, 2), Arg(args, 4, 3), ctx.settings.eps, axis);
}

// qvellcone*(x, c, a, b): elliptic double cone with apex c. A ratio that counts as zero gives
// kInvalidArgument, as for the circular cones.
float EllCone(const float* args, const EvalContext& ctx, int axis)
{
    double d[3];
    if (!Offsets(args, 4, ctx, d)) {
        return kInvalidArgument;
    }
    return EllConeValue(d, Arg(args, 4, 2), Arg(args, 4, 3), ctx.settings.eps, axis);
}

// Maps coordinate p onto 0 .. 1 across lo .. hi. A box or rectangle whose extent counts as zero
// has no inside and would divide by zero: the callers give kInvalidArgument for it.
bool MapUnit(float p, float lo, float hi, float eps, double& t)
{
    const double extent = static_cast<double>(hi) - static_cast<double>(lo);
    if (std::fabs(extent) < eps) {
        return false;
    }
    t = (static_cast<double>(p) - lo) / extent;
    return true;
}

bool MapUnit(float p, float lo, float hi, const EvalContext& ctx, double& t)
{
    return MapUnit(p, lo, hi, ctx.settings.eps, t);
}

// Binomial coefficients C(n, i) for n = 0 .. 20 (Pascal's triangle), the weights of the Bernstein
// polynomials of the Bézier primitives; degrees above 20 are refused.
constexpr int kMaxBezierDegree = 20;

struct BinomialTable
{
    double c[kMaxBezierDegree + 1][kMaxBezierDegree + 1] = {};
};

constexpr BinomialTable MakeBinomialTable()
{
    BinomialTable t;
    for (int n = 0; n <= kMaxBezierDegree; ++n) {
        t.c[n][0] = 1.0;
        t.c[n][n] = 1.0;
        for (int i = 1; i < n; ++i) {
            t.c[n][i] = t.c[n - 1][i - 1] + t.c[n - 1][i];
        }
    }
    return t;
}

constexpr BinomialTable kBinomial = MakeBinomialTable();
static_assert(kBinomial.c[20][10] == 184756.0);

double IntPow(double t, int k)
{
    double r = 1.0;
    for (int i = 0; i < k; ++i) {
        r *= t;
    }
    return r;
}

// Bernstein weights B(i, n, t) = C(n, i) tⁱ (1 - t)ⁿ⁻ⁱ for i = 0 .. n, in double precision.
void Bernstein(int n, double t, double out[kMaxBezierDegree + 1])
{
    for (int i = 0; i <= n; ++i) {
        out[i] = kBinomial.c[n][i] * IntPow(t, i) * IntPow(1.0 - t, n - i);
    }
}

// Highest B-spline order (degree 20, the Bézier range) accepted by qvbsplinevolume; it bounds the
// fixed work arrays of the basis evaluation.
constexpr int kMaxBsplineOrder = kMaxBezierDegree + 1;

// Knot j of the clamped uniform knot vector for `count` control values of order `order`
// (count >= order): `order` knots at 0, then 1, 2, ..., and `order` knots at count - order + 1.
inline double Knot(int j, int count, int order)
{
    if (j < order) {
        return 0.0;
    }
    if (j >= count) {
        return count - order + 1;
    }
    return j - order + 1;
}

// Evaluates the Cox–de Boor basis of order `order` over the clamped uniform knot vector at t.
// Returns the index of the first of the `order` basis functions that may be non-zero there and
// fills their values into out; returns -1 when t lies outside the knot range (all are zero). The
// last interval is closed, so the basis sums to 1 on the whole range 0 .. count - order + 1.
// Triangular scheme (de Boor): O(order²) instead of the recursion's 2^order.
int BsplineBasis(int count, int order, double t, double out[kMaxBsplineOrder])
{
    const int segments = count - order + 1;
    if (!(t >= 0.0 && t <= segments)) {
        return -1;
    }
    // Knot interval [Knot(span), Knot(span + 1)) holding t; the closed last one at the end.
    const int span = t >= segments ? count - 1 : order - 1 + static_cast<int>(std::floor(t));
    double left[kMaxBsplineOrder];
    double right[kMaxBsplineOrder];
    out[0] = 1.0;
    for (int j = 1; j < order; ++j) {
        left[j] = t - Knot(span + 1 - j, count, order);
        right[j] = Knot(span + j, count, order) - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // Never 0: the interval [Knot(span), Knot(span + 1)) is not empty.
            const double temp = out[r] / (right[r + 1] + left[j - r]);
            out[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        out[j] = saved;
    }
    return span - order + 1;
}

// Reads per-blob arrays: the point (at least or exactly 3 cells), then `arrays` arrays of at
// least n cells each, where n is the size of the first of them.
struct BlobArgs
{
    const float* x = nullptr;
    const float* a[5] = {};
    int n = 0;
};

// argIndex lists the call positions of the per-blob arrays, the blob count coming from the first.
bool ReadBlobs(const float* args, int count, const EvalContext& ctx, int pointArg, bool exactPoint,
               const int* argIndex, int arrays, BlobArgs& out)
{
    const float reference = Arg(args, count, pointArg);
    if (exactPoint ? !PointArg(ctx, reference, out.x) : !ArrayAtLeast(ctx, reference, 3, out.x)) {
        return false;
    }
    out.n = ArraySize(ctx, Arg(args, count, argIndex[0]), out.a[0]);
    if (out.n < 1) {
        return false;
    }
    for (int k = 1; k < arrays; ++k) {
        if (!ArrayAtLeast(ctx, Arg(args, count, argIndex[k]), out.n, out.a[k])) {
            return false;
        }
    }
    return true;
}

// Squared distance from the point (x0, x1, x2) to the centre (c0, c1, c2).
inline double Distance2(float x0, float x1, float x2, float c0, float c1, float c2)
{
    const double dx = static_cast<double>(x0) - c0;
    const double dy = static_cast<double>(x1) - c1;
    const double dz = static_cast<double>(x2) - c2;
    return dx * dx + dy * dy + dz * dz;
}

// Squared distance from the point to blob i, whose centre is (xc[i], yc[i], zc[i]).
double BlobDistance2(const BlobArgs& b, int i)
{
    return Distance2(b.x[0], b.x[1], b.x[2], b.a[0][i], b.a[1][i], b.a[2][i]);
}

// One blob's share of the sum at squared distance dist2, for the blob primitives and their row
// forms; false where the blob adds nothing (the sum is then left as it is, and term is not to be
// used). Written as selections, so that a loop over lanes can become vector instructions.
inline bool SoftTerm(double dist2, double radius, double& term)
{
    const double r = std::sqrt(dist2);
    const double q2 = (r / radius) * (r / radius);
    term = 1.0 - (22.0 / 9.0) * q2 + (17.0 / 9.0) * q2 * q2 - (4.0 / 9.0) * q2 * q2 * q2;
    return radius > 0.0 && r <= radius;
}

inline double BlobbyTerm(float weight, float sharpness, double dist2)
{
    return static_cast<double>(weight) * std::exp(-static_cast<double>(sharpness) * dist2);
}

inline bool MetaballTerm(double strength, double radius, double dist2, double& term)
{
    const double r = std::sqrt(dist2);
    const bool inner = r <= radius / 3.0;
    const double qi = r / radius;
    const double qo = 1.0 - r / radius;
    term = inner ? strength * (1.0 - 3.0 * qi * qi) : 1.5 * strength * qo * qo;
    return radius > 0.0 && (inner || r < radius);
}

inline bool FmapTerm(float depth, double w, double eps, double dist2, double& term)
{
    term = static_cast<double>(depth) / (1.0 + dist2 / (w * w));
    return w > eps;
}

// The check of qvsoft and qvblobby: the array argument at reversed position k must have cells.
int CheckArrayNotEmpty(const float* args, int k, RunError& error, const CompiledObject& object,
                       int wordIndex, const EvalContext& ctx)
{
    const float* cells = nullptr;
    if (ArraySize(ctx, args[k], cells) < 1) {
        ReportRunError(object, "Bad code is generated for object", error, wordIndex);
        return 0;
    }
    return 1;
}

}  // namespace

QUARVEL_EVAL(EvalSphere)
{
    (void)strings;
    double d[3];
    if (!Offsets(args, 3, ctx, d)) {
        return kInvalidArgument;
    }
    return SphereValue(d, Arg(args, 3, 2));
}

QUARVEL_EVAL(EvalCylinderX)
{
    (void)strings;
    return Cylinder(args, ctx, 0);
}

QUARVEL_EVAL(EvalCylinderY)
{
    (void)strings;
    return Cylinder(args, ctx, 1);
}

QUARVEL_EVAL(EvalCylinderZ)
{
    (void)strings;
    return Cylinder(args, ctx, 2);
}

QUARVEL_EVAL(EvalConeX)
{
    (void)strings;
    return Cone(args, ctx, 0);
}

QUARVEL_EVAL(EvalConeY)
{
    (void)strings;
    return Cone(args, ctx, 1);
}

QUARVEL_EVAL(EvalConeZ)
{
    (void)strings;
    return Cone(args, ctx, 2);
}

QUARVEL_EVAL(EvalTorusZ)
{
    (void)strings;
    return Torus(args, ctx, 2);
}

QUARVEL_EVAL(EvalTorusX)
{
    (void)strings;
    return Torus(args, ctx, 0);
}

QUARVEL_EVAL(EvalTorusY)
{
    (void)strings;
    return Torus(args, ctx, 1);
}

QUARVEL_EVAL(EvalEllCylX)
{
    (void)strings;
    return EllCylinder(args, ctx, 0);
}

QUARVEL_EVAL(EvalEllCylY)
{
    (void)strings;
    return EllCylinder(args, ctx, 1);
}

QUARVEL_EVAL(EvalEllCylZ)
{
    (void)strings;
    return EllCylinder(args, ctx, 2);
}

QUARVEL_EVAL(EvalEllConeX)
{
    (void)strings;
    return EllCone(args, ctx, 0);
}

QUARVEL_EVAL(EvalEllConeY)
{
    (void)strings;
    return EllCone(args, ctx, 1);
}

QUARVEL_EVAL(EvalEllConeZ)
{
    (void)strings;
    return EllCone(args, ctx, 2);
}

// qvnoiseg(x, A, F, P): smooth pseudo-noise of amplitude A, frequency F and phase factor P.
QUARVEL_EVAL(EvalNoiseG)
{
    (void)strings;
    const float* x = nullptr;
    if (!PointArg(ctx, Arg(args, 4, 0), x)) {
        return kInvalidArgument;
    }
    return NoiseValue(x, Arg(args, 4, 1), Arg(args, 4, 2), Arg(args, 4, 3));
}

// qvellipsoid(x, c, a, b, c3): semi-axes a, b, c3 along x, y, z.
QUARVEL_EVAL(EvalEllipsoid)
{
    (void)strings;
    double d[3];
    if (!Offsets(args, 5, ctx, d)) {
        return kInvalidArgument;
    }
    return EllipsoidValue(d, Arg(args, 5, 2), Arg(args, 5, 3), Arg(args, 5, 4), ctx.settings.eps);
}

// qvblock(x, v, lx, ly, lz): box with corner v and edges lx, ly, lz. The three slabs are joined
// with the R-conjunction of parameter Alpha, without the normalising division of the set
// operators; Alpha = 1 is the plain minimum.
QUARVEL_EVAL(EvalBlock)
{
    (void)strings;
    double u[3];
    if (!Offsets(args, 5, ctx, u)) {
        return kInvalidArgument;
    }
    return BlockValue(u, Arg(args, 5, 2), Arg(args, 5, 3), Arg(args, 5, 4), ctx.settings.alpha);
}

// qvbezierpatch(x, L, M, r, h): the region of the rectangle r = (xmin, ymin, xmax, ymax) where the
// Bézier function with L × M control values h (row i of M values per x index) is >= 0. The third
// coordinate is not used.
QUARVEL_EVAL(EvalBezierPatch)
{
    (void)strings;
    const float* x = nullptr;
    const float* rect = nullptr;
    const float* h = nullptr;
    int l = 0;
    int m = 0;
    if (!PointArg(ctx, Arg(args, 5, 0), x) ||
        !GridCountArg(Arg(args, 5, 1), kMaxBezierDegree + 1, l) ||
        !GridCountArg(Arg(args, 5, 2), kMaxBezierDegree + 1, m) ||
        !ArrayAtLeast(ctx, Arg(args, 5, 3), 4, rect) ||
        (l * m > 0 && !ArrayAtLeast(ctx, Arg(args, 5, 4), l * m, h))) {
        return kInvalidArgument;
    }
    double u = 0.0;
    double v = 0.0;
    if (!MapUnit(x[0], rect[0], rect[2], ctx, u) || !MapUnit(x[1], rect[1], rect[3], ctx, v)) {
        return kInvalidArgument;
    }
    double bu[kMaxBezierDegree + 1];
    double bv[kMaxBezierDegree + 1];
    Bernstein(l - 1, u, bu);
    Bernstein(m - 1, v, bv);
    double s = 0.0;
    for (int i = 0; i < l; ++i) {
        for (int j = 0; j < m; ++j) {
            s += bu[i] * bv[j] * h[i * m + j];
        }
    }
    return Finish(RAnd(s, RAnd(u * (1.0 - u), v * (1.0 - v))));
}

// qvsoft(x, xc, yc, zc, R, T): soft objects, each blob contributing a sextic falloff inside its
// radius. A blob of radius 0 (or below) reaches no point but its own centre, where the falloff
// would be 0/0: it contributes nothing.
QUARVEL_EVAL(EvalSoft)
{
    (void)strings;
    static const int kArrays[] = {1, 2, 3, 4};
    BlobArgs b;
    if (!ReadBlobs(args, 6, ctx, 0, true, kArrays, 4, b)) {
        return kInvalidArgument;
    }
    double sum = 0.0;
    for (int i = 0; i < b.n; ++i) {
        double term = 0.0;
        if (SoftTerm(BlobDistance2(b, i), b.a[3][i], term)) {
            sum += term;
        }
    }
    return Finish(sum - static_cast<double>(Arg(args, 6, 5)));
}

QUARVEL_CHECK(CheckSoft)
{
    (void)strings;
    return CheckArrayNotEmpty(args, 1, error, object, wordIndex, ctx);  // R, the fifth argument
}

// qvbeziervolume(x, L, M, N, box, h): Bézier volume in box = (xmin, ymin, zmin, xmax, ymax, zmax)
// with L control values along x, M along z and N along y; h holds them x index slowest and y
// index fastest: h[(i·M + j)·N + k] for x index i, z index j, y index k.
QUARVEL_EVAL(EvalBezierVolume)
{
    (void)strings;
    const float* x = nullptr;
    const float* box = nullptr;
    const float* h = nullptr;
    int l = 0;
    int m = 0;
    int n = 0;
    if (!PointArg(ctx, Arg(args, 6, 0), x) ||
        !GridCountArg(Arg(args, 6, 1), kMaxBezierDegree + 1, l) ||
        !GridCountArg(Arg(args, 6, 2), kMaxBezierDegree + 1, m) ||
        !GridCountArg(Arg(args, 6, 3), kMaxBezierDegree + 1, n) ||
        !ArrayAtLeast(ctx, Arg(args, 6, 4), 6, box) ||
        (l * m * n > 0 && !ArrayAtLeast(ctx, Arg(args, 6, 5), l * m * n, h))) {
        return kInvalidArgument;
    }
    double u = 0.0;
    double v = 0.0;
    double w = 0.0;
    if (!MapUnit(x[0], box[0], box[3], ctx, u) || !MapUnit(x[1], box[1], box[4], ctx, v) ||
        !MapUnit(x[2], box[2], box[5], ctx, w)) {
        return kInvalidArgument;
    }
    double bu[kMaxBezierDegree + 1];
    double bv[kMaxBezierDegree + 1];
    double bw[kMaxBezierDegree + 1];
    Bernstein(l - 1, u, bu);
    Bernstein(n - 1, v, bv);
    Bernstein(m - 1, w, bw);
    double s = 0.0;
    for (int i = 0; i < l; ++i) {
        for (int j = 0; j < m; ++j) {
            const float* row = h + (i * m + j) * n;
            double partial = 0.0;
            for (int k = 0; k < n; ++k) {
                partial += bv[k] * row[k];
            }
            s += bu[i] * bw[j] * partial;
        }
    }
    // g(t) = q(1 - q) with q = t(1 - t): positive strictly inside 0 .. 1.
    auto g = [](double t) {
        const double q = t * (1.0 - t);
        return q * (1.0 - q);
    };
    return Finish(RAnd(RAnd(RAnd(g(u), g(v)), g(w)), s));
}

// qvblobby(x, xc, yc, zc, a, b, T): Gaussian blobs b·exp(-a·r²) summed, minus the threshold T.
QUARVEL_EVAL(EvalBlobby)
{
    (void)strings;
    static const int kArrays[] = {1, 2, 3, 4, 5};
    BlobArgs b;
    if (!ReadBlobs(args, 7, ctx, 0, true, kArrays, 5, b)) {
        return kInvalidArgument;
    }
    double sum = 0.0;
    for (int i = 0; i < b.n; ++i) {
        sum += BlobbyTerm(b.a[4][i], b.a[3][i], BlobDistance2(b, i));
    }
    return Finish(sum - static_cast<double>(Arg(args, 7, 6)));
}

QUARVEL_CHECK(CheckBlobby)
{
    (void)strings;
    return CheckArrayNotEmpty(args, 1, error, object, wordIndex, ctx);  // b, the sixth argument
}

// qvmetaball(x, xc, yc, zc, b, R, T): piecewise quadratic blobs of strength b and radius R; a blob
// whose radius is not above 0 is ignored.
QUARVEL_EVAL(EvalMetaball)
{
    (void)strings;
    static const int kArrays[] = {1, 2, 3, 4, 5};
    BlobArgs b;
    if (!ReadBlobs(args, 7, ctx, 0, true, kArrays, 5, b)) {
        return kInvalidArgument;
    }
    double sum = 0.0;
    for (int i = 0; i < b.n; ++i) {
        double term = 0.0;
        if (MetaballTerm(b.a[3][i], b.a[4][i], BlobDistance2(b, i), term)) {
            sum += term;
        }
    }
    return Finish(sum - static_cast<double>(Arg(args, 7, 6)));
}

// qvfmapblob(x, T, xc, yc, zc, d, w): T minus the sum of the blobs d / (1 + r²/w²); blobs with
// w <= Eps are skipped. x may have more than 3 cells (only the first 3 are read).
QUARVEL_EVAL(EvalFmapBlob)
{
    (void)strings;
    static const int kArrays[] = {2, 3, 4, 5, 6};
    BlobArgs b;
    if (!ReadBlobs(args, 7, ctx, 0, false, kArrays, 5, b)) {
        return kInvalidArgument;
    }
    const double eps = ctx.settings.eps;
    double sum = 0.0;
    for (int i = 0; i < b.n; ++i) {
        double term = 0.0;
        if (FmapTerm(b.a[3][i], b.a[4][i], eps, BlobDistance2(b, i), term)) {
            sum += term;
        }
    }
    return Finish(static_cast<double>(Arg(args, 7, 1)) - sum);
}

// qvsuperell(x, c, a, b, c3, s1, s2): superellipsoid with semi-axes a, b, c3, s1 shaping the
// profile along z and s2 the cross-section in the x-y plane; s1 = s2 = 1 is the ellipsoid.
QUARVEL_EVAL(EvalSuperEll)
{
    (void)strings;
    double d[3];
    if (!Offsets(args, 7, ctx, d)) {
        return kInvalidArgument;
    }
    return SuperEllValue(d, Arg(args, 7, 2), Arg(args, 7, 3), Arg(args, 7, 4), Arg(args, 7, 5),
                         Arg(args, 7, 6), ctx.settings.eps);
}

// qvbsplinevolume(x, Nx, Ny, Nz, Kx, Ky, Kz, box, h): B-spline volume in box with Nx × Ny × Nz
// control values h (x index slowest, z fastest) and orders Kx, Ky, Kz (degree + 1), clamped
// uniform knots in each direction: the volume passes through the corner control values and with
// N = K it is the Bézier volume of degree K - 1. Each order must lie in 1 .. min(N, 21) unless a
// count is 0 or below, which leaves S = 0. The parameter runs over 0 .. N - K + 1 (f times that
// span) across these knots: shifting f by N - K + 1 over knots that are K zeros followed only by
// ones would put t at 1 or beyond (for N >= K), where every basis function is 0, and leave S = 0
// everywhere inside the box.
QUARVEL_EVAL(EvalBsplineVolume)
{
    (void)strings;
    const float* x = nullptr;
    const float* box = nullptr;
    const float* h = nullptr;
    const int cells = ArraySize(ctx, Arg(args, 9, 8), h);
    int n[3] = {};
    int k[3] = {};
    if (!PointArg(ctx, Arg(args, 9, 0), x) || !ArrayAtLeast(ctx, Arg(args, 9, 7), 6, box)) {
        return kInvalidArgument;
    }
    // A count of 0 leaves no control values to sum over; the orders and h are then not used.
    bool empty = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!GridCountArg(Arg(args, 9, 1 + axis), std::numeric_limits<int>::max(), n[axis])) {
            return kInvalidArgument;
        }
        empty = empty || n[axis] == 0;
    }
    if (!empty) {
        long long grid = 1;
        for (int axis = 0; axis < 3; ++axis) {
            if (n[axis] > cells || !CountArg(Arg(args, 9, 4 + axis), 1,
                                             std::min(n[axis], kMaxBsplineOrder), k[axis])) {
                return kInvalidArgument;
            }
            grid *= n[axis];
        }
        if (grid > cells) {
            return kInvalidArgument;
        }
    }
    double f[3];
    for (int axis = 0; axis < 3; ++axis) {
        if (!MapUnit(x[axis], box[axis], box[axis + 3], ctx, f[axis])) {
            return kInvalidArgument;
        }
    }
    // Gx, Gy, Gz: the slabs between the box's faces, positive strictly inside.
    double slab[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double p = x[axis];
        slab[axis] = (static_cast<double>(box[axis + 3]) - p) * (p - box[axis]);
    }
    double basis[3][kMaxBsplineOrder];
    int first[3];
    double s = 0.0;
    bool inside = !empty;
    for (int axis = 0; inside && axis < 3; ++axis) {
        const double t = f[axis] * (n[axis] - k[axis] + 1);
        first[axis] = BsplineBasis(n[axis], k[axis], t, basis[axis]);
        inside = inside && first[axis] >= 0;
    }
    if (inside) {
        for (int i = 0; i < k[0]; ++i) {
            for (int j = 0; j < k[1]; ++j) {
                const float* row = h + ((first[0] + i) * n[1] + first[1] + j) * n[2] + first[2];
                double partial = 0.0;
                for (int m = 0; m < k[2]; ++m) {
                    partial += basis[2][m] * row[m];
                }
                s += basis[0][i] * basis[1][j] * partial;
            }
        }
    }
    return Finish(RAnd(RAnd(RAnd(slab[0], slab[1]), slab[2]), s));
}

// ---- Row forms
// ----------------------------------------------------------------------------------- Each resolves
// its arrays once and computes every lane with the kernel of its evaluation function.

namespace {

// The point (exactly 3 cells) and the centre (at least 3) of a row call, as columns. -1: the
// references differ between lanes; 0: they do not resolve (every lane gets kInvalidArgument).
int RowPointAndCentre(const BuiltinRowCall& call, int count, const float* x[3], const float* c[3])
{
    int xb = 0;
    int xs = 0;
    int cb = 0;
    int cs = 0;
    if (!ResolveRowArray(call, count - 1, xb, xs) || !ResolveRowArray(call, count - 2, cb, cs)) {
        return -1;
    }
    if (xs != 3 || cs < 3) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        x[i] = call.Column(xb + i);
        c[i] = call.Column(cb + i);
    }
    return 1;
}

// Runs value(d, j) for every lane j with the offsets d = x - c of lane j.
template <typename F>
int OffsetsRow(BuiltinRowCall& call, int count, F value)
{
    const float* x[3];
    const float* c[3];
    const int status = RowPointAndCentre(call, count, x, c);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    for (int j = 0; j < call.n; ++j) {
        const double d[3] = {static_cast<double>(x[0][j]) - static_cast<double>(c[0][j]),
                             static_cast<double>(x[1][j]) - static_cast<double>(c[1][j]),
                             static_cast<double>(x[2][j]) - static_cast<double>(c[2][j])};
        call.out[j] = value(d, j);
    }
    return 1;
}

int CylinderRow(BuiltinRowCall& call, int axis)
{
    const float* r = RowArg(call, 3, 2);
    return OffsetsRow(call, 3,
                      [&](const double* d, int j) { return CylinderValue(d, r[j], axis); });
}

int ConeRow(BuiltinRowCall& call, int axis)
{
    const float* ratio = RowArg(call, 3, 2);
    const float eps = call.eps;
    return OffsetsRow(call, 3,
                      [&](const double* d, int j) { return ConeValue(d, ratio[j], eps, axis); });
}

int TorusRow(BuiltinRowCall& call, int axis)
{
    const float* big = RowArg(call, 4, 2);
    const float* small = RowArg(call, 4, 3);
    return OffsetsRow(
        call, 4, [&](const double* d, int j) { return TorusValue(d, big[j], small[j], axis); });
}

int EllCylinderRow(BuiltinRowCall& call, int axis)
{
    const float* a = RowArg(call, 4, 2);
    const float* b = RowArg(call, 4, 3);
    const float eps = call.eps;
    return OffsetsRow(call, 4, [&](const double* d, int j) {
        return EllCylinderValue(d, a[j], b[j], eps, axis);
    });
}

int EllConeRow(BuiltinRowCall& call, int axis)
{
    const float* a = RowArg(call, 4, 2);
    const float* b = RowArg(call, 4, 3);
    const float eps = call.eps;
    return OffsetsRow(
        call, 4, [&](const double* d, int j) { return EllConeValue(d, a[j], b[j], eps, axis); });
}

// The blob primitives: the point (exactly 3 cells, or at least 3) at call position pointArg and
// `arrays` per-blob arrays at the positions argIndex, the blob count being the first one's size;
// sum[j] gets term(i, j, dist2) for every blob i in turn, in the order of the evaluation function.
struct RowBlobs
{
    const float* x[3] = {};
    int base[5] = {};
    int n = 0;
    bool alongX = false;   // x[1] and x[2] hold one value in every live lane
    double x0[kRowWidth];  // x[0] in double
};

int ReadRowBlobs(const BuiltinRowCall& call, int count, bool exactPoint, const int* argIndex,
                 int arrays, RowBlobs& out)
{
    int xb = 0;
    int xs = 0;
    int sizes[5] = {};
    if (!ResolveRowArray(call, count - 1, xb, xs)) {
        return -1;
    }
    for (int k = 0; k < arrays; ++k) {
        if (!ResolveRowArray(call, count - 1 - argIndex[k], out.base[k], sizes[k])) {
            return -1;
        }
    }
    if (exactPoint ? xs != 3 : xs < 3) {
        return 0;
    }
    out.n = sizes[0];
    if (out.n < 1) {
        return 0;
    }
    for (int k = 1; k < arrays; ++k) {
        if (sizes[k] < out.n) {
            return 0;
        }
    }
    for (int i = 0; i < 3; ++i) {
        out.x[i] = call.Column(xb + i);
    }
    out.alongX = UniformOverLive(call, out.x[1]) && UniformOverLive(call, out.x[2]);
    for (int j = 0; j < call.n; ++j) {
        out.x0[j] = out.x[0][j];
    }
    return 1;
}

// dist2[j]: the squared distance of lane j from blob i, as Distance2 computes it. In a row along
// x whose blob centre is the same in every lane the y and z squares are computed once.
void BlobDistances(const BuiltinRowCall& call, const RowBlobs& b, int i, double* dist2)
{
    const int n = call.n;
    const int cx = b.base[0] + i;
    const int cy = b.base[1] + i;
    const int cz = b.base[2] + i;
    if (b.alongX && call.cellUniform[cx] != 0 && call.cellUniform[cy] != 0 &&
        call.cellUniform[cz] != 0) {
        const int f = call.firstLive;
        const double xc = call.Column(cx)[f];
        const double dy = static_cast<double>(b.x[1][f]) - call.Column(cy)[f];
        const double dz = static_cast<double>(b.x[2][f]) - call.Column(cz)[f];
        const double dy2 = dy * dy;
        const double dz2 = dz * dz;
        for (int j = 0; j < n; ++j) {
            const double dx = b.x0[j] - xc;
            dist2[j] = dx * dx + dy2 + dz2;
        }
        return;
    }
    const float* x1 = b.x[1];
    const float* x2 = b.x[2];
    const float* xc = call.Column(cx);
    const float* yc = call.Column(cy);
    const float* zc = call.Column(cz);
    for (int j = 0; j < n; ++j) {
        const double dx = b.x0[j] - static_cast<double>(xc[j]);
        const double dy = static_cast<double>(x1[j]) - static_cast<double>(yc[j]);
        const double dz = static_cast<double>(x2[j]) - static_cast<double>(zc[j]);
        dist2[j] = dx * dx + dy * dy + dz * dz;
    }
}

// In a row along x past a blob whose centre is the same in every lane: a lower bound of dist2
// over the lanes, dy² + dz² rounded as BlobDistances rounds (adding dx² >= 0 cannot make a
// rounded sum smaller). -1 when there is none.
double BlobNearest2(const BuiltinRowCall& call, const RowBlobs& b, int i)
{
    const int cy = b.base[1] + i;
    const int cz = b.base[2] + i;
    if (!b.alongX || call.cellUniform[b.base[0] + i] == 0 || call.cellUniform[cy] == 0 ||
        call.cellUniform[cz] == 0) {
        return -1.0;
    }
    const int f = call.firstLive;
    const double dy = static_cast<double>(b.x[1][f]) - call.Column(cy)[f];
    const double dz = static_cast<double>(b.x[2][f]) - call.Column(cz)[f];
    return dy * dy + dz * dz;
}

// The same for sqrt(dist2): sqrt rounds monotonically.
double BlobNearest(const BuiltinRowCall& call, const RowBlobs& b, int i)
{
    const double d2 = BlobNearest2(call, b, i);
    return d2 >= 0.0 ? std::sqrt(d2) : -1.0;
}

// Sums term(i, j, dist2, t) (true where blob i adds t) into sum[j], blob by blob. Lanes that are
// not live are computed too (their sums are never read): the loop has no branch. misses(i,
// nearest) may tell, from BlobNearest, that blob i adds nothing in any lane.
template <typename Term, typename Misses>
void SumBlobs(const BuiltinRowCall& call, const RowBlobs& b, double* sum, Term term, Misses misses)
{
    const int n = call.n;
    for (int j = 0; j < n; ++j) {
        sum[j] = 0.0;
    }
    double dist2[kRowWidth];
    for (int i = 0; i < b.n; ++i) {
        const double nearest = BlobNearest(call, b, i);
        if (nearest >= 0.0 && misses(i, nearest)) {
            continue;
        }
        BlobDistances(call, b, i, dist2);
        for (int j = 0; j < n; ++j) {
            double t = 0.0;
            const bool adds = term(i, j, dist2[j], t);
            sum[j] = adds ? sum[j] + t : sum[j];
        }
    }
}

// Blob i's cell of the per-blob array at b.base[k] when it is the same in every lane.
bool UniformBlobCell(const BuiltinRowCall& call, const RowBlobs& b, int k, int i, double& v)
{
    const int cell = b.base[k] + i;
    if (call.cellUniform[cell] == 0) {
        return false;
    }
    v = call.Column(cell)[call.firstLive];
    return true;
}

}  // namespace

QUARVEL_ROW_DEFINE(RowSphere)
{
    const float* r = RowArg(call, 3, 2);
    return OffsetsRow(call, 3, [&](const double* d, int j) { return SphereValue(d, r[j]); });
}

QUARVEL_ROW_DEFINE(RowCylinderX)
{
    return CylinderRow(call, 0);
}

QUARVEL_ROW_DEFINE(RowCylinderY)
{
    return CylinderRow(call, 1);
}

QUARVEL_ROW_DEFINE(RowCylinderZ)
{
    return CylinderRow(call, 2);
}

QUARVEL_ROW_DEFINE(RowConeX)
{
    return ConeRow(call, 0);
}

QUARVEL_ROW_DEFINE(RowConeY)
{
    return ConeRow(call, 1);
}

QUARVEL_ROW_DEFINE(RowConeZ)
{
    return ConeRow(call, 2);
}

QUARVEL_ROW_DEFINE(RowTorusZ)
{
    return TorusRow(call, 2);
}

QUARVEL_ROW_DEFINE(RowTorusX)
{
    return TorusRow(call, 0);
}

QUARVEL_ROW_DEFINE(RowTorusY)
{
    return TorusRow(call, 1);
}

QUARVEL_ROW_DEFINE(RowEllCylX)
{
    return EllCylinderRow(call, 0);
}

QUARVEL_ROW_DEFINE(RowEllCylY)
{
    return EllCylinderRow(call, 1);
}

QUARVEL_ROW_DEFINE(RowEllCylZ)
{
    return EllCylinderRow(call, 2);
}

QUARVEL_ROW_DEFINE(RowEllConeX)
{
    return EllConeRow(call, 0);
}

QUARVEL_ROW_DEFINE(RowEllConeY)
{
    return EllConeRow(call, 1);
}

QUARVEL_ROW_DEFINE(RowEllConeZ)
{
    return EllConeRow(call, 2);
}

QUARVEL_ROW_DEFINE(RowEllipsoid)
{
    const float* a = RowArg(call, 5, 2);
    const float* b = RowArg(call, 5, 3);
    const float* c3 = RowArg(call, 5, 4);
    const float eps = call.eps;
    return OffsetsRow(
        call, 5, [&](const double* d, int j) { return EllipsoidValue(d, a[j], b[j], c3[j], eps); });
}

QUARVEL_ROW_DEFINE(RowBlock)
{
    const float* lx = RowArg(call, 5, 2);
    const float* ly = RowArg(call, 5, 3);
    const float* lz = RowArg(call, 5, 4);
    const float alphaF = call.alpha;
    if (alphaF == 1.0f) {
        return OffsetsRow(call, 5, [&](const double* u, int j) {
            return BlockValue(u, lx[j], ly[j], lz[j], alphaF);
        });
    }
    const float* x[3];
    const float* c[3];
    const int status = RowPointAndCentre(call, 5, x, c);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    // BlockValue for Alpha below 1, written as selections so that the loop becomes vector
    // instructions: every lane is computed, and the lanes with a negative length take
    // kInvalidArgument afterwards.
    const double alpha = alphaF;
    auto clamp = [](double r) { return r > 0.0 ? r : 0.0; };
    for (int j = 0; j < call.n; ++j) {
        const double u0 = static_cast<double>(x[0][j]) - static_cast<double>(c[0][j]);
        const double u1 = static_cast<double>(x[1][j]) - static_cast<double>(c[1][j]);
        const double u2 = static_cast<double>(x[2][j]) - static_cast<double>(c[2][j]);
        const double l0 = lx[j];
        const double l1 = ly[j];
        const double l2 = lz[j];
        const double sx = (l0 - u0) * u0;
        const double sy = (l1 - u1) * u1;
        const double sz = (l2 - u2) * u2;
        const double t = sx + sy - std::sqrt(clamp(sx * sx + sy * sy - 2.0 * alpha * sx * sy));
        const float v = Finish(t + sz - std::sqrt(clamp(t * t + sz * sz - 2.0 * alpha * t * sz)));
        const bool bad = l0 < 0.0 || l1 < 0.0 || l2 < 0.0;
        call.out[j] = bad ? kInvalidArgument : v;
    }
    return 1;
}

QUARVEL_ROW_DEFINE(RowSuperEll)
{
    const float* a = RowArg(call, 7, 2);
    const float* b = RowArg(call, 7, 3);
    const float* c3 = RowArg(call, 7, 4);
    const float* s1 = RowArg(call, 7, 5);
    const float* s2 = RowArg(call, 7, 6);
    const float eps = call.eps;
    const unsigned char* live = call.live;
    const float* x[3];
    const float* c[3];
    const int status = RowPointAndCentre(call, 7, x, c);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    const int f = call.firstLive;
    // A row along x (y and z, the centre and the shape the same at every point): the y and z
    // powers once.
    bool uniform = UniformOverLive(call, x[1]) && UniformOverLive(call, x[2]) &&
                   UniformOverLive(call, c[1]) && UniformOverLive(call, c[2]);
    for (int k = 2; uniform && k < 7; ++k) {
        uniform = UniformOverLive(call, RowArg(call, 7, k));
    }
    if (uniform && !(std::fabs(b[f]) < eps || std::fabs(c3[f]) < eps || std::fabs(s1[f]) < eps ||
                     std::fabs(s2[f]) < eps)) {
        const double d1 = static_cast<double>(x[1][f]) - static_cast<double>(c[1][f]);
        const double d2 = static_cast<double>(x[2][f]) - static_cast<double>(c[2][f]);
        // Read before the loop: the results may go into the last argument's column.
        const float s1f = s1[f];
        const float s2f = s2[f];
        const double e2 = 2.0 / s2f;
        const double e1 = 2.0 / s1f;
        const double py = std::pow(std::fabs(d1 / b[f]), e2);
        const double pz = std::pow(std::fabs(d2 / c3[f]), e1);
        for (int j = 0; j < call.n; ++j) {
            if (live[j] == 0) {
                continue;
            }
            if (std::fabs(a[j]) < eps) {
                call.out[j] = kInvalidArgument;
                continue;
            }
            const double d0 = static_cast<double>(x[0][j]) - static_cast<double>(c[0][j]);
            call.out[j] = SuperEllFromPowers(std::pow(std::fabs(d0 / a[j]), e2), py, pz, s1f, s2f);
        }
        return 1;
    }
    // pow per lane: only the live lanes are worth it.
    return OffsetsRow(call, 7, [&](const double* d, int j) {
        return live[j] != 0 ? SuperEllValue(d, a[j], b[j], c3[j], s1[j], s2[j], eps) : 0.0f;
    });
}

QUARVEL_ROW_DEFINE(RowNoiseG)
{
    int xb = 0;
    int xs = 0;
    if (!ResolveRowArray(call, 3, xb, xs)) {
        return 0;
    }
    if (xs != 3) {
        return FillRow(call, kInvalidArgument);
    }
    const float* a = RowArg(call, 4, 1);
    const float* f = RowArg(call, 4, 2);
    const float* p = RowArg(call, 4, 3);
    const float* x[3] = {call.Column(xb), call.Column(xb + 1), call.Column(xb + 2)};
    if (UniformOverLive(call, a) && UniformOverLive(call, f) && UniformOverLive(call, p) &&
        UniformOverLive(call, x[1]) && UniformOverLive(call, x[2])) {
        // A row along x: the sines of y and z and the factor made of them alone once.
        const int k = call.firstLive;
        const double ak = a[k];
        const double fk = f[k];
        const double pk = p[k];
        const double sy = std::sin(fk * x[1][k]);
        const double sz = std::sin(fk * x[2][k]);
        const double first = NoiseFactor(ak, fk, pk, sy, x[2][k], sz);
        // The sines that vary along the row by FastSin behind the guard of lang/fast_math.h: the
        // bound follows the formula of NoiseFactor operation by operation.
        const double ak1 = ak * kNoiseK1;
        const double c2 = fk * x[1][k] * kNoiseK2;
        const double aksy = ak * sy;
        const double pksz = pk * sz;
        const int n = call.n;
        float result[kRowWidth];
        unsigned char exact[kRowWidth];
        for (int j = 0; j < n; ++j) {
            using namespace fastmath;
            const double x0 = x[0][j];
            const double sx = FastSin(fk * x0);
            const double esx = SinBound(sx);
            // NoiseFactor(ak, fk, pk, sx, x1, sy)
            const double ps = pk * sx;
            const double eps2 = BoundScale(ps, pk, esx);
            const double arg2 = ps + c2;
            const double s2 = FastSin(arg2);
            const double es2 = SinBoundAt(s2, BoundSum(arg2, eps2, 0.0));
            const double m2 = ak1 * s2;
            const double f2 = m2 + aksy;
            const double ef2 = BoundSum(f2, BoundScale(m2, ak1, es2), 0.0);
            // NoiseFactor(ak, fk, pk, sz, x0, sx); its sine's argument is exact
            const double s3 = FastSin(pksz + fk * x0 * kNoiseK2);
            const double m3 = ak1 * s3;
            const double n3 = ak * sx;
            const double f3 = m3 + n3;
            const double ef3 =
                BoundSum(f3, BoundScale(m3, ak1, SinBound(s3)), BoundScale(n3, ak, esx));
            const double p12 = first * f2;
            const double v = p12 * f3;
            const double ev = BoundProduct(v, p12, BoundScale(p12, first, ef2), f3, ef3);
            result[j] = Finish(v);
            exact[j] = GuardHolds(v, ev);
        }
        RecomputeUnguarded(call, n, exact, result, [&](int j) {
            const double sx = std::sin(fk * x[0][j]);
            return Finish(first * NoiseFactor(ak, fk, pk, sx, x[1][j], sy) *
                          NoiseFactor(ak, fk, pk, sz, x[0][j], sx));
        });
        WriteLive(call, result);
        return 1;
    }
    for (int j = 0; j < call.n; ++j) {
        if (call.live[j] != 0) {
            const float point[3] = {x[0][j], x[1][j], x[2][j]};
            call.out[j] = NoiseValue(point, a[j], f[j], p[j]);
        }
    }
    return 1;
}

QUARVEL_ROW_DEFINE(RowSoft)
{
    static const int kArrays[] = {1, 2, 3, 4};
    RowBlobs b;
    const int status = ReadRowBlobs(call, 6, true, kArrays, 4, b);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    double sum[kRowWidth];
    // SoftTerm adds nothing where sqrt(dist2) > radius, nor for a radius not above 0.
    SumBlobs(
        call, b, sum,
        [&](int i, int j, double dist2, double& t) {
            return SoftTerm(dist2, call.Column(b.base[3] + i)[j], t);
        },
        [&](int i, double nearest) {
            double radius = 0.0;
            return UniformBlobCell(call, b, 3, i, radius) && !(radius > 0.0 && nearest <= radius);
        });
    const float* threshold = RowArg(call, 6, 5);
    for (int j = 0; j < call.n; ++j) {
        call.out[j] = Finish(sum[j] - static_cast<double>(threshold[j]));
    }
    return 1;
}

// exp by FastExp behind the guard of lang/fast_math.h; the lanes it leaves are summed again with
// the C library's exp. The bound, from the sums of |t| (the terms), |s| (the partial sums) and
// |w| (the weights) over the blobs: each term is within kExpRel |t| + 2u |t| + 2^-1020 |w| of the
// point formula's (the last for arguments below FastExp's range), each partial sum adds 2u |s|
// and the subtraction of the threshold 2u |v|; kRound is 4u, and the factor 1 + (n + 2) 2^-40
// covers the growth of the differences by (1 + u) per operation, the rounding of the bound's own
// arithmetic and kTiny per operation (below the normal range).
QUARVEL_ROW_DEFINE(RowBlobby)
{
    static const int kArrays[] = {1, 2, 3, 4, 5};
    RowBlobs b;
    const int status = ReadRowBlobs(call, 7, true, kArrays, 5, b);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    const int n = call.n;
    double sum[kRowWidth];
    double absT[kRowWidth];
    double absS[kRowWidth];
    double absW[kRowWidth];
    for (int j = 0; j < n; ++j) {
        sum[j] = 0.0;
        absT[j] = 0.0;
        absS[j] = 0.0;
        absW[j] = 0.0;
    }
    const float* threshold = RowArg(call, 7, 6);
    // A blob whose term is at most 2^-36 |T| in every lane of a row along x (from BlobNearest2)
    // is left out of the sums: its largest term joins the bound (skipped), and 2u |s| per lane
    // for the partial sum it would have rounded.
    const double skipBelow =
        UniformOverLive(call, threshold) ? 0x1p-36 * std::fabs(threshold[call.firstLive]) : 0.0;
    double skipped = 0.0;
    double dist2[kRowWidth];
    for (int i = 0; i < b.n; ++i) {
        double sharpI = 0.0;
        double weightI = 0.0;
        const double near2 = BlobNearest2(call, b, i);
        if (near2 >= 0.0 && UniformBlobCell(call, b, 3, i, sharpI) && sharpI > 0.0 &&
            UniformBlobCell(call, b, 4, i, weightI)) {
            const double y0 = -sharpI * near2;
            const double e0 = fastmath::FastExp(y0);
            const double most =
                std::fabs(weightI) * (e0 + fastmath::ExpBound(y0, e0)) * (1.0 + 0x1p-48);
            if (most <= skipBelow) {
                skipped += most;
                for (int j = 0; j < n; ++j) {
                    absS[j] += fastmath::Abs(sum[j]);
                }
                continue;
            }
        }
        BlobDistances(call, b, i, dist2);
        const float* sharp = call.Column(b.base[3] + i);
        const float* weight = call.Column(b.base[4] + i);
        for (int j = 0; j < n; ++j) {
            // BlobbyTerm with FastExp.
            const double w = weight[j];
            const double t = w * fastmath::FastExp(-static_cast<double>(sharp[j]) * dist2[j]);
            const double s = sum[j] + t;
            absT[j] += fastmath::Abs(t);
            absS[j] += fastmath::Abs(s);
            absW[j] += fastmath::Abs(w);
            sum[j] = s;
        }
    }
    float result[kRowWidth];
    unsigned char exact[kRowWidth];
    const double growth = 1.0 + (b.n + 2) * 0x1p-40;
    const double tiny = (b.n + 1) * fastmath::kTiny;
    for (int j = 0; j < n; ++j) {
        const double v = sum[j] - static_cast<double>(threshold[j]);
        const double e =
            (absT[j] * (fastmath::kExpRel + fastmath::kRound) + absS[j] * fastmath::kRound +
             absW[j] * 0x1p-1020 + fastmath::Abs(v) * fastmath::kRound + skipped + tiny) *
            growth;
        result[j] = Finish(v);
        exact[j] = GuardHolds(v, e);
    }
    RecomputeUnguarded(call, n, exact, result, [&](int j) {
        double slow = 0.0;
        for (int i = 0; i < b.n; ++i) {
            const double d2 =
                Distance2(b.x[0][j], b.x[1][j], b.x[2][j], call.Column(b.base[0] + i)[j],
                          call.Column(b.base[1] + i)[j], call.Column(b.base[2] + i)[j]);
            slow += BlobbyTerm(call.Column(b.base[4] + i)[j], call.Column(b.base[3] + i)[j], d2);
        }
        return Finish(slow - static_cast<double>(threshold[j]));
    });
    for (int j = 0; j < n; ++j) {
        call.out[j] = result[j];
    }
    return 1;
}

QUARVEL_ROW_DEFINE(RowMetaball)
{
    static const int kArrays[] = {1, 2, 3, 4, 5};
    RowBlobs b;
    const int status = ReadRowBlobs(call, 7, true, kArrays, 5, b);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    double sum[kRowWidth];
    // MetaballTerm adds nothing where sqrt(dist2) >= radius and > radius / 3, nor for a radius
    // not above 0.
    SumBlobs(
        call, b, sum,
        [&](int i, int j, double dist2, double& t) {
            return MetaballTerm(call.Column(b.base[3] + i)[j], call.Column(b.base[4] + i)[j], dist2,
                                t);
        },
        [&](int i, double nearest) {
            double radius = 0.0;
            return UniformBlobCell(call, b, 4, i, radius) &&
                   (!(radius > 0.0) || (nearest >= radius && nearest > radius / 3.0));
        });
    const float* threshold = RowArg(call, 7, 6);
    for (int j = 0; j < call.n; ++j) {
        call.out[j] = Finish(sum[j] - static_cast<double>(threshold[j]));
    }
    return 1;
}

QUARVEL_ROW_DEFINE(RowFmapBlob)
{
    static const int kArrays[] = {2, 3, 4, 5, 6};
    RowBlobs b;
    const int status = ReadRowBlobs(call, 7, false, kArrays, 5, b);
    if (status <= 0) {
        return status == 0 ? FillRow(call, kInvalidArgument) : 0;
    }
    const double eps = call.eps;
    double sum[kRowWidth];
    SumBlobs(
        call, b, sum,
        [&](int i, int j, double dist2, double& t) {
            return FmapTerm(call.Column(b.base[3] + i)[j], call.Column(b.base[4] + i)[j], eps,
                            dist2, t);
        },
        [](int, double) { return false; });
    const float* threshold = RowArg(call, 7, 1);
    for (int j = 0; j < call.n; ++j) {
        call.out[j] = Finish(static_cast<double>(threshold[j]) - sum[j]);
    }
    return 1;
}

namespace {

// The cells base .. base + count - 1 of the frame as they are in every lane, into out (unless it
// is nullptr); false when one of them may differ between lanes.
bool UniformCells(const BuiltinRowCall& call, int base, int count, float* out)
{
    for (int i = 0; i < count; ++i) {
        if (call.cellUniform[base + i] == 0) {
            return false;
        }
        if (out != nullptr) {
            out[i] = call.Column(base + i)[call.firstLive];
        }
    }
    return true;
}

// The counts of a Bézier call, one for the row; false when they differ between lanes or are
// unusable (the lane-by-lane path then decides).
bool RowGridCounts(const BuiltinRowCall& call, int count, int first, int counts, int* out)
{
    for (int k = 0; k < counts; ++k) {
        const float* v = RowArg(call, count, first + k);
        if (!UniformOverLive(call, v) ||
            !GridCountArg(v[call.firstLive], kMaxBezierDegree + 1, out[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// Bernstein weights of degree deg at every lane's t, as Bernstein computes them (the same powers
// by the same products): w[i * kRowWidth + j] = B(i, deg, t[j]). pw is work space of the same
// size.
void BernsteinRow(int deg, const double* t, int n, double* w, double* pw)
{
    // pw[e * kRowWidth + j] = (1 - t[j])^e
    for (int j = 0; j < n; ++j) {
        pw[j] = 1.0;
    }
    for (int e = 1; e <= deg; ++e) {
        const double* prev = pw + (e - 1) * kRowWidth;
        double* cur = pw + e * kRowWidth;
        for (int j = 0; j < n; ++j) {
            cur[j] = prev[j] * (1.0 - t[j]);
        }
    }
    double power[kRowWidth];  // t[j]^i
    for (int j = 0; j < n; ++j) {
        power[j] = 1.0;
    }
    for (int i = 0; i <= deg; ++i) {
        const double c = kBinomial.c[deg][i];
        const double* rest = pw + (deg - i) * kRowWidth;
        double* out = w + i * kRowWidth;
        for (int j = 0; j < n; ++j) {
            out[j] = c * power[j] * rest[j];
            power[j] *= t[j];
        }
    }
}

// Each lane's t from coordinate x across lo .. hi, as MapUnit maps it (its extent already found
// usable).
void MapUnitRow(const float* x, float lo, double extent, int n, double* t)
{
    for (int j = 0; j < n; ++j) {
        t[j] = (static_cast<double>(x[j]) - lo) / extent;
    }
}

// s[j] = the sum over i < l and k < m of bu[i][j] c[k] coef[i m + k] (bu row i at
// bu + i kRowWidth), for the first n lanes, in that order of the terms.
template <typename Coefficient>
void WeightedSumsRow(const double* bu, int l, const double* c, int m, const Coefficient* coef,
                     int n, double* s)
{
    for (int j = 0; j < n; ++j) {
        s[j] = 0.0;
    }
    for (int i = 0; i < l; ++i) {
        const double* w = bu + i * kRowWidth;
        for (int k = 0; k < m; ++k) {
            const double ck = c[k];
            const double hk = coef[i * m + k];
            for (int j = 0; j < n; ++j) {
                s[j] += w[j] * ck * hk;
            }
        }
    }
}

}  // namespace

// A row along x through a Bézier patch: the y weights once. Other rows go lane by lane.
QUARVEL_ROW_DEFINE(RowBezierPatch)
{
    int xb = 0;
    int xs = 0;
    int rb = 0;
    int rs = 0;
    int hb = 0;
    int hs = 0;
    int lm[2] = {};
    if (!ResolveRowArray(call, 4, xb, xs) || !ResolveRowArray(call, 1, rb, rs) ||
        !ResolveRowArray(call, 0, hb, hs) || xs != 3 || rs < 4 ||
        !RowGridCounts(call, 5, 1, 2, lm)) {
        return 0;
    }
    const int l = lm[0];
    const int m = lm[1];
    float rect[4];
    float h[(kMaxBezierDegree + 1) * (kMaxBezierDegree + 1)];
    if ((l * m > 0 && hs < l * m) || !UniformCells(call, rb, 4, rect) ||
        !UniformCells(call, hb, l * m, h)) {
        return 0;
    }
    const float* x0 = call.Column(xb);
    const float* x1 = call.Column(xb + 1);
    if (!UniformOverLive(call, x1)) {
        return 0;
    }
    double v = 0.0;
    if (!MapUnit(x1[call.firstLive], rect[1], rect[3], call.eps, v)) {
        return FillRow(call, kInvalidArgument);
    }
    double bv[kMaxBezierDegree + 1];
    Bernstein(m - 1, v, bv);
    const double gv = v * (1.0 - v);
    const double extent = static_cast<double>(rect[2]) - static_cast<double>(rect[0]);
    if (std::fabs(extent) < call.eps) {
        return FillRow(call, kInvalidArgument);  // MapUnit refuses every lane's x
    }
    // Lanes in vector form: the x weights per lane, the sums, then both RAnds with FastHypot
    // behind the guard of lang/fast_math.h (s and the slabs are exact: only the roots differ).
    const int n = call.n;
    double u[kRowWidth] = {};
    MapUnitRow(x0, rect[0], extent, n, u);
    double bu[(kMaxBezierDegree + 1) * kRowWidth];
    double work[(kMaxBezierDegree + 1) * kRowWidth];
    BernsteinRow(l - 1, u, n, bu, work);
    double s[kRowWidth];
    WeightedSumsRow(bu, l, bv, m, h, n, s);
    float result[kRowWidth];
    unsigned char exact[kRowWidth];
    for (int j = 0; j < n; ++j) {
        double e1 = 0.0;
        double e2 = 0.0;
        const double inner = FastRAnd(u[j] * (1.0 - u[j]), 0.0, gv, 0.0, e1);
        const double v2 = FastRAnd(s[j], 0.0, inner, e1, e2);
        result[j] = Finish(v2);
        exact[j] = GuardHolds(v2, e2);
    }
    RecomputeUnguarded(call, n, exact, result,
                       [&](int j) { return Finish(RAnd(s[j], RAnd(u[j] * (1.0 - u[j]), gv))); });
    WriteLive(call, result);
    return 1;
}

// A row along x through a Bézier volume: the y and z weights and the sums along y once.
QUARVEL_ROW_DEFINE(RowBezierVolume)
{
    int xb = 0;
    int xs = 0;
    int bb = 0;
    int bs = 0;
    int hb = 0;
    int hs = 0;
    int lmn[3] = {};
    if (!ResolveRowArray(call, 5, xb, xs) || !ResolveRowArray(call, 1, bb, bs) ||
        !ResolveRowArray(call, 0, hb, hs) || xs != 3 || bs < 6 ||
        !RowGridCounts(call, 6, 1, 3, lmn)) {
        return 0;
    }
    const int l = lmn[0];
    const int m = lmn[1];
    const int n = lmn[2];
    const float* x0 = call.Column(xb);
    const float* x1 = call.Column(xb + 1);
    const float* x2 = call.Column(xb + 2);
    float box[6];
    if ((l * m * n > 0 && hs < l * m * n) || !UniformCells(call, bb, 6, box) ||
        !UniformOverLive(call, x1) || !UniformOverLive(call, x2)) {
        return 0;
    }
    const int f = call.firstLive;
    double v = 0.0;
    double w = 0.0;
    if (!MapUnit(x1[f], box[1], box[4], call.eps, v) ||
        !MapUnit(x2[f], box[2], box[5], call.eps, w)) {
        return FillRow(call, kInvalidArgument);
    }
    double bv[kMaxBezierDegree + 1];
    double bw[kMaxBezierDegree + 1];
    Bernstein(n - 1, v, bv);
    Bernstein(m - 1, w, bw);
    if (!UniformCells(call, hb, l * m * n, nullptr)) {
        return 0;
    }
    // partial[i * m + j]: the sum along y of the control values at x index i, z index j.
    double partial[(kMaxBezierDegree + 1) * (kMaxBezierDegree + 1)];
    for (int i = 0; i < l; ++i) {
        for (int j = 0; j < m; ++j) {
            const int row = hb + (i * m + j) * n;
            double sum = 0.0;
            for (int k = 0; k < n; ++k) {
                sum += bv[k] * call.Column(row + k)[f];
            }
            partial[i * m + j] = sum;
        }
    }
    auto g = [](double t) {
        const double q = t * (1.0 - t);
        return q * (1.0 - q);
    };
    const double gv = g(v);
    const double gw = g(w);
    const double extent = static_cast<double>(box[3]) - static_cast<double>(box[0]);
    if (std::fabs(extent) < call.eps) {
        return FillRow(call, kInvalidArgument);  // MapUnit refuses every lane's x
    }
    // Lanes in vector form, as in RowBezierPatch: the three RAnds with FastHypot behind the guard.
    const int lanes = call.n;
    double u[kRowWidth] = {};
    MapUnitRow(x0, box[0], extent, lanes, u);
    double bu[(kMaxBezierDegree + 1) * kRowWidth];
    double work[(kMaxBezierDegree + 1) * kRowWidth];
    BernsteinRow(l - 1, u, lanes, bu, work);
    double s[kRowWidth];
    WeightedSumsRow(bu, l, bw, m, partial, lanes, s);
    float result[kRowWidth];
    unsigned char exact[kRowWidth];
    for (int j = 0; j < lanes; ++j) {
        double e1 = 0.0;
        double e2 = 0.0;
        double e3 = 0.0;
        const double r1 = FastRAnd(g(u[j]), 0.0, gv, 0.0, e1);
        const double r2 = FastRAnd(r1, e1, gw, 0.0, e2);
        const double r3 = FastRAnd(r2, e2, s[j], 0.0, e3);
        result[j] = Finish(r3);
        exact[j] = GuardHolds(r3, e3);
    }
    RecomputeUnguarded(call, lanes, exact, result,
                       [&](int j) { return Finish(RAnd(RAnd(RAnd(g(u[j]), gv), gw), s[j])); });
    WriteLive(call, result);
    return 1;
}

// A row along x through a B-spline volume: the y and z bases and the sums along z once per row
// (for grids of up to kMaxRowPartials x-index and y-basis pairs). Other rows go lane by lane.
QUARVEL_ROW_DEFINE(RowBsplineVolume)
{
    constexpr int kMaxRowPartials = 4096;
    int xb = 0;
    int xs = 0;
    int bb = 0;
    int bs = 0;
    int hb = 0;
    int cells = 0;
    if (!ResolveRowArray(call, 8, xb, xs) || !ResolveRowArray(call, 1, bb, bs) ||
        !ResolveRowArray(call, 0, hb, cells) || xs != 3 || bs < 6) {
        return 0;
    }
    for (int k = 1; k <= 6; ++k) {
        if (!UniformOverLive(call, RowArg(call, 9, k))) {
            return 0;
        }
    }
    const int f = call.firstLive;
    int n[3] = {};
    int k[3] = {};
    bool empty = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!GridCountArg(RowArg(call, 9, 1 + axis)[f], std::numeric_limits<int>::max(), n[axis])) {
            return FillRow(call, kInvalidArgument);
        }
        empty = empty || n[axis] == 0;
    }
    if (!empty) {
        long long grid = 1;
        for (int axis = 0; axis < 3; ++axis) {
            if (n[axis] > cells || !CountArg(RowArg(call, 9, 4 + axis)[f], 1,
                                             std::min(n[axis], kMaxBsplineOrder), k[axis])) {
                return FillRow(call, kInvalidArgument);
            }
            grid *= n[axis];
        }
        if (grid > cells) {
            return FillRow(call, kInvalidArgument);
        }
        if (static_cast<long long>(n[0]) * k[1] > kMaxRowPartials ||
            !UniformCells(call, hb, static_cast<int>(grid), nullptr)) {
            return 0;
        }
    }
    const float* x0 = call.Column(xb);
    const float* x1 = call.Column(xb + 1);
    const float* x2 = call.Column(xb + 2);
    float box[6];
    if (!UniformCells(call, bb, 6, box) || !UniformOverLive(call, x1) ||
        !UniformOverLive(call, x2)) {
        return 0;
    }
    double f1 = 0.0;
    double f2 = 0.0;
    if (!MapUnit(x1[f], box[1], box[4], call.eps, f1) ||
        !MapUnit(x2[f], box[2], box[5], call.eps, f2)) {
        return FillRow(call, kInvalidArgument);
    }
    const double p1 = x1[f];
    const double p2 = x2[f];
    const double slab1 = (static_cast<double>(box[4]) - p1) * (p1 - box[1]);
    const double slab2 = (static_cast<double>(box[5]) - p2) * (p2 - box[2]);
    double basis1[kMaxBsplineOrder];
    double basis2[kMaxBsplineOrder];
    int first1 = -1;
    int first2 = -1;
    if (!empty) {
        first1 = BsplineBasis(n[1], k[1], f1 * (n[1] - k[1] + 1), basis1);
        first2 = first1 >= 0 ? BsplineBasis(n[2], k[2], f2 * (n[2] - k[2] + 1), basis2) : -1;
    }
    const bool insideYZ = !empty && first1 >= 0 && first2 >= 0;
    // partial[i * k1 + j]: the sum along z at x index i and y index first1 + j.
    double partial[kMaxRowPartials];
    if (insideYZ) {
        for (int i = 0; i < n[0]; ++i) {
            for (int j = 0; j < k[1]; ++j) {
                const int row = hb + (i * n[1] + first1 + j) * n[2] + first2;
                double sum = 0.0;
                for (int m = 0; m < k[2]; ++m) {
                    sum += basis2[m] * call.Column(row + m)[f];
                }
                partial[i * k[1] + j] = sum;
            }
        }
    }
    // The sums lane by lane (each lane's basis has its own span), then the RAnds in vector form
    // with FastHypot behind the guard of lang/fast_math.h (the slabs and sums are exact).
    const int nl = call.n;
    double slab0[kRowWidth];
    double s[kRowWidth];
    unsigned char mapped[kRowWidth];
    for (int j = 0; j < nl; ++j) {
        slab0[j] = 0.0;
        s[j] = 0.0;
        double f0 = 0.0;
        mapped[j] = call.live[j] != 0 && MapUnit(x0[j], box[0], box[3], call.eps, f0);
        if (mapped[j] == 0) {
            continue;
        }
        const double p0 = x0[j];
        slab0[j] = (static_cast<double>(box[3]) - p0) * (p0 - box[0]);
        if (insideYZ) {
            double basis0[kMaxBsplineOrder];
            const int first0 = BsplineBasis(n[0], k[0], f0 * (n[0] - k[0] + 1), basis0);
            if (first0 >= 0) {
                double sum = 0.0;
                for (int i = 0; i < k[0]; ++i) {
                    const double* row = partial + (first0 + i) * k[1];
                    for (int jj = 0; jj < k[1]; ++jj) {
                        sum += basis0[i] * basis1[jj] * row[jj];
                    }
                }
                s[j] = sum;
            }
        }
    }
    float result[kRowWidth];
    unsigned char exact[kRowWidth];
    for (int j = 0; j < nl; ++j) {
        double e1 = 0.0;
        double e2 = 0.0;
        double e3 = 0.0;
        const double r1 = FastRAnd(slab0[j], 0.0, slab1, 0.0, e1);
        const double r2 = FastRAnd(r1, e1, slab2, 0.0, e2);
        const double r3 = FastRAnd(r2, e2, s[j], 0.0, e3);
        result[j] = Finish(r3);
        exact[j] = GuardHolds(r3, e3);
    }
    for (int j = 0; j < nl; ++j) {
        if (mapped[j] == 0) {  // refused whatever its guard says
            result[j] = kInvalidArgument;
            exact[j] = 1;
        }
    }
    RecomputeUnguarded(call, nl, exact, result, [&](int j) {
        return Finish(RAnd(RAnd(RAnd(slab0[j], slab1), slab2), s[j]));
    });
    WriteLive(call, result);
    return 1;
}

}  // namespace quarvel
