// Convolution primitives: smooth solids around skeletons of points, segments, polylines,
// triangles, triangle meshes and circular arcs. Each element adds the closed-form integral of the
// kernel k(r) = 1/(1 + s²r²)² over it (r the distance to a point of the element, s its sharpness);
// the value is the sum minus the threshold T. The normalisations are those of the closed forms:
// a segment gives the plain integral over its length, a triangle s³ times the integral over its
// area, an arc the integral over its angle (the arc length divided by R).
//
// Memory safety: x must have exactly 3 cells, and every per-element array at least the cells the
// elements read (n = size of S elements; a polyline of n segments needs n + 1 vertices); mesh
// vertex numbers must name a vertex of V. Otherwise the primitive returns kInvalidArgument and
// reads nothing past any array. An S that does not resolve (an array of size 0) means no elements:
// the value is then −T. The row forms apply the same checks to the sizes ResolveRowArray reports
// and read only the columns of those cells.
//
// Arc tangents: each closed form adds arc tangents in pairs over one denominator, and each pair is
// computed as one (FastAtanSum, lang/fast_atan.h), in both forms. Against the same closed forms
// with two arc tangents of the C library per pair, values move by at most 2e-10 relative
// (triangles; segments 1.3e-11, arcs 4e-12; 99% of them below 2e-13), measured over 9·10^5 random
// elements and points per kind; against the forms evaluated in long double they are as accurate
// as before, and the single-precision results were the same in every case measured.
//
// Degenerate elements get the limit of their integral, so a field stays finite and a skeleton
// that passes through a degenerate state polygonizes without holes: a segment whose ends coincide
// and a triangle of zero area contribute 0; a sharpness of 0 (the kernel is then 1 everywhere)
// gives a segment its length and a triangle 0 (the limit of s³ times its area).

#include <cmath>

#include "lang/builtin_rows.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/fast_atan.h"

namespace quarvel {

namespace {

struct Vec3
{
    double x = 0, y = 0, z = 0;
};

inline Vec3 Load(const float* cells)
{
    return {cells[0], cells[1], cells[2]};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator*(double k, const Vec3& a)
{
    return {k * a.x, k * a.y, k * a.z};
}
inline double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

// Argument k (0 = the first one) of a call with count arguments; args holds them last first.
inline float Arg(const float* args, int count, int k)
{
    return args[count - 1 - k];
}

// An array argument: first cell and size, size 0 when the reference does not resolve.
struct ArrayArg
{
    const float* cells = nullptr;
    int size = 0;
};

ArrayArg Resolve(const EvalContext& ctx, float reference)
{
    ArrayArg a;
    float* cells = nullptr;
    int size = 0;
    if (ResolveArrayArg(ctx, reference, cells, size)) {
        a.cells = cells;
        a.size = size;
    }
    return a;
}

// The arguments every convolution primitive shares: the point x, the sharpness array S (whose
// size is the element count n) and the threshold T.
struct Common
{
    Vec3 x;
    ArrayArg sharpness;
    float threshold = 0;
};

// 0 when x does not have exactly 3 cells.
int ResolveCommon(const float* args, int count, const EvalContext& ctx, Common& common)
{
    const ArrayArg x = Resolve(ctx, Arg(args, count, 0));
    if (x.size != 3) {
        return 0;
    }
    common.x = Load(x.cells);
    common.sharpness = Resolve(ctx, Arg(args, count, count - 2));
    common.threshold = Arg(args, count, count - 1);
    return 1;
}

// Cells needed for n elements of `per` cells each plus `extra` cells, checked against size
// without overflow.
inline bool Holds(const ArrayArg& a, int n, int per, int extra = 0)
{
    return static_cast<long long>(n) * per + extra <= a.size;
}

// Each element type is split in two: a setup from the element's own cells (what does not depend
// on the point: directions, frames, the rotation of an arc, powers of its sharpness) and a value
// at a point. The evaluation functions run both per point; the row forms run the setup once per
// row (the element's cells hold one value in every lane) and the value in a loop over the lanes.
// Both forms call the same inline code, so they give the same bits. The values are branch-free
// (selects only) so that the lane loops become vector code.

// The greater of v and 0; 0 for NaN (as fmax(v, 0) gives), as a select that vectorises.
QUARVEL_ATAN_INLINE double AtLeastZero(double v)
{
    return v > 0.0 ? v : 0.0;
}

// Point element: 1 / (1 + s²·|x − P|²)².
struct PointElement
{
    Vec3 p;
    double s2 = 0;
};

inline PointElement PointSetup(const Vec3& p, double s)
{
    return {p, s * s};
}

QUARVEL_ATAN_INLINE double PointValue(const PointElement& e, const Vec3& x)
{
    const Vec3 d = x - e.p;
    const double g = 1.0 + e.s2 * Dot(d, d);
    return 1.0 / (g * g);
}

// The integral of the kernel along the segment from a to e. L, the projection l and h are kept in
// single precision. Because l is rounded, |d|² − l² can come out slightly negative for a point
// on the segment's line far away; it is clamped at 0, as is the squared distance under f.
struct SegmentElement
{
    bool constant = true;  // the value is `value` at every point
    double value = 0;
    Vec3 a, dir;
    double L = 0, LL = 0, s = 0, s2 = 0, twoS = 0;
};

inline SegmentElement SegmentSetup(const Vec3& a, const Vec3& e, double s)
{
    SegmentElement el;
    const Vec3 axis = e - a;
    const float length = static_cast<float>(Length(axis));
    if (length == 0.0f) {
        return el;  // coinciding ends: a segment of no length holds no kernel mass
    }
    const double L = length;
    if (s == 0.0) {
        el.value = L;  // the kernel is 1 everywhere
        return el;
    }
    el.constant = false;
    el.a = a;
    el.dir = (1.0 / L) * axis;
    el.L = L;
    el.LL = L * L;
    el.s = s;
    el.s2 = s * s;
    el.twoS = 2.0 * s;
    return el;
}

QUARVEL_ATAN_INLINE double SegmentValue(const SegmentElement& e, const Vec3& x)
{
    const Vec3 d = x - e.a;
    const double dd = Dot(d, d);
    const double l = static_cast<float>(Dot(d, e.dir));
    const double h = static_cast<float>(std::sqrt(e.s2 * AtLeastZero(dd - l * l) + 1.0));
    const double f2 = e.s2 * AtLeastZero(dd + e.LL - 2.0 * l * e.L) + 1.0;
    const double h2 = h * h;
    const double L = e.L;
    return (FastAtanSum((L - l) * e.s, l * e.s, h)) / (e.twoS * h2 * h) +
           l / (2.0 * h2 * (h2 + l * l * e.s2)) + (L - l) / (2.0 * h2 * f2);
}

// A segment's value at x, degenerate ones included.
inline double SegmentContribution(const SegmentElement& e, const Vec3& x)
{
    return e.constant ? e.value : SegmentValue(e, x);
}

// s³ times the integral of the kernel over the triangle p1 p2 p3, from its split at the foot of
// the altitude onto the longest edge. Any cyclic order of the corners gives the same value.
struct TriangleElement
{
    bool zero = true;  // no area or s = 0: the value is 0 at every point
    Vec3 foot, eu, ev;
    double h = 0, hh = 0, twoH = 0, a1 = 0, a2 = 0, invS2 = 0, twoS = 0;
};

inline TriangleElement TriangleSetup(const Vec3& p1, const Vec3& p2, const Vec3& p3, double s)
{
    TriangleElement el;
    // The apex is the corner opposite the longest edge, so the foot lies on the base.
    const double e23 = Length(p3 - p2);
    const double e31 = Length(p1 - p3);
    const double e12 = Length(p2 - p1);
    const Vec3* apex = &p3;
    const Vec3* b = &p1;
    const Vec3* c = &p2;
    if (e23 >= e31 && e23 > e12) {
        apex = &p1, b = &p2, c = &p3;
    } else if (e31 >= e23 && e31 > e12) {
        apex = &p2, b = &p3, c = &p1;
    }
    const Vec3 base = *c - *b;
    const double baseLength2 = Dot(base, base);
    if (baseLength2 == 0.0 || s == 0.0) {
        return el;  // all corners coincide, or the s³ factor is 0
    }
    const Vec3 foot = *b + (Dot(*apex - *b, base) / baseLength2) * base;
    const double h = Length(*apex - foot);
    if (h == 0.0) {
        return el;  // collinear corners: no area
    }
    el.zero = false;
    el.foot = foot;
    el.h = h;
    el.hh = h * h;
    el.twoH = 2.0 * h;
    el.a1 = Length(*c - foot);
    el.a2 = Length(*b - foot);
    // The base direction equals (C − F)/a1 whenever a1 > 0, and stays defined when rounding puts
    // the foot on a corner.
    el.eu = (1.0 / std::sqrt(baseLength2)) * base;
    el.ev = (1.0 / h) * (*apex - foot);
    el.invS2 = 1.0 / (s * s);
    el.twoS = 2.0 * s;
    return el;
}

QUARVEL_ATAN_INLINE double TriangleValue(const TriangleElement& e, const Vec3& x)
{
    const double h = e.h;
    const double a1 = e.a1;
    const double a2 = e.a2;
    const Vec3 d = x - e.foot;
    const double u = Dot(d, e.eu);
    const double v = Dot(d, e.ev);
    const double pp = Dot(d, d) + e.invS2 - u * u;  // p²
    const double qq = pp - v * v;                   // q² >= 1/s² > 0
    const double k = e.hh + pp - e.twoH * v;
    const double mm = e.hh * (u * u + qq);  // m²
    // D1² = (hu + a1(v − h))² + q²(h² + a1²) > 0, and alike for D2.
    const double D1 = std::sqrt(mm + k * a1 * a1 + 2.0 * u * h * a1 * (v - h));
    const double D2 = std::sqrt(mm + k * a2 * a2 - 2.0 * u * h * a2 * (v - h));
    const double p = std::sqrt(pp);
    const double vh = v - h;
    const double sum =
        FastAtanSum(h * vh - a1 * u, -a1 * (a1 - u) - h * v, D1) * (a1 * vh + h * u) / D1 +
        FastAtanSum(-h * vh - a2 * u, h * v + a2 * (a2 + u), D2) * (h * u - a2 * vh) / D2 +
        v * FastAtanSum(a1 - u, a2 + u, p) / p;
    return sum / (e.twoS * qq);
}

// A triangle's value at x, degenerate ones included.
inline double TriangleContribution(const TriangleElement& e, const Vec3& x)
{
    return e.zero ? 0.0 : TriangleValue(e, x);
}

// Degrees to radians as the arcs use it: 0.017453289 rounded to single precision.
constexpr float kDegToRad = 0.017453289f;
// The factor for the part of a sweep beyond 180 degrees, and the half turn that brings that part
// to the local x axis.
constexpr double kDegToRadSecondHalf = 0.01745328888888889;
constexpr double kHalfTurn = -3.141592;

// One part of an arc (a sweep beta of at most π, |beta| below π): what depends on beta, R and s.
struct ArcPartSetup
{
    double R = 0, RR = 0, s2 = 0, G = 0, GsinB = 0, sinB = 0, cosB = 0, oneMinusCos = 0,
           tanHalf = 0;
};

inline ArcPartSetup MakeArcPart(double beta, double R, double s)
{
    ArcPartSetup a;
    a.R = R;
    a.RR = R * R;
    a.s2 = s * s;
    a.G = 2.0 * R * a.s2;
    a.sinB = std::sin(beta);
    a.cosB = std::cos(beta);
    a.GsinB = a.G * a.sinB;
    a.oneMinusCos = 2.0 * std::sin(0.5 * beta) * std::sin(0.5 * beta);
    a.tanHalf = std::tan(0.5 * beta);
    return a;
}

// The integral over the angle of the kernel along the arc of radius R in the local xy plane, from
// angle 0 to beta, for the local point p.
QUARVEL_ATAN_INLINE double ArcPart(const ArcPartSetup& a, const Vec3& p)
{
    const double s2 = a.s2;
    const double R = a.R;
    const double G = a.G;
    const double rho2 = p.x * p.x + p.y * p.y;
    const double rho = std::sqrt(rho2);
    const double zz = p.z * p.z;
    const double F = 1.0 + s2 * (a.RR + rho2 + zz);
    // Δ = G²(x² + y²) − F² = −(F − Gρ)(F + Gρ), both factors 1 + s²(squares) >= 1: Δ <= −1
    // always, so only the arc-tangent form applies; the factored form keeps that true in rounding.
    const double delta =
        -(1.0 + s2 * ((R - rho) * (R - rho) + zz)) * (1.0 + s2 * ((R + rho) * (R + rho) + zz));
    const double root = std::sqrt(-delta);
    // w = (G sinβ (x² + y²) − yF) / ((G(x cosβ + y sinβ) − F)·x·Δ) + yF / ((xG − F)·x·Δ), brought
    // over one denominator: the 1/x of both terms cancels, so an arc whose local point has x = 0
    // gets the continuous value. Both factors below are <= −1.
    const double w = G * (a.GsinB * rho2 - F * p.x * a.sinB - p.y * F * a.oneMinusCos) /
                     (delta * (G * (p.x * a.cosB + p.y * a.sinB) - F) * (p.x * G - F));
    // M1 + M2 of the closed form, as one arc tangent.
    const double m = FastAtanSum(p.y * G - a.tanHalf * (p.x * G + F), -p.y * G, root);
    return 2.0 * F * m / (delta * root) + w;
}

// Arc element: centre, radius, sweep in degrees, rotation axis and angle in degrees. The arc
// starts on the local x axis; the rotation by −(angle + Eps) about the axis (+ Eps per
// component) maps x into the arc's local frame. Sweeps above 360 degrees count as 360; sweeps
// above 180 are split in two halves of at most π each.
struct ArcElement
{
    Vec3 centre;
    double m[9] = {};  // the rotation, by rows
    bool split = false;
    ArcPartSetup first, second;
    double ch = 0, sh = 0;  // the half turn of the second part
};

inline ArcElement ArcSetup(const Vec3& centre, double R, float sweepDegrees, const Vec3& axisIn,
                           float angleDegrees, double s, float eps)
{
    ArcElement el;
    double theta = sweepDegrees;
    if (theta > 360.0) {
        theta = 360.0;
    }
    Vec3 n = {axisIn.x + eps, axisIn.y + eps, axisIn.z + eps};
    const double len = Length(n);
    n = (1.0 / (len < eps ? static_cast<double>(eps) : len)) * n;
    const double phi = -(static_cast<double>(angleDegrees) + eps) * kDegToRad;
    const double c = std::cos(phi);
    const double sg = std::sin(phi);
    const double t = 1.0 - c;
    el.centre = centre;
    el.m[0] = c + n.x * n.x * t;
    el.m[1] = n.x * n.y * t - n.z * sg;
    el.m[2] = n.x * n.z * t + n.y * sg;
    el.m[3] = n.x * n.y * t + n.z * sg;
    el.m[4] = c + n.y * n.y * t;
    el.m[5] = n.y * n.z * t - n.x * sg;
    el.m[6] = n.x * n.z * t - n.y * sg;
    el.m[7] = n.y * n.z * t + n.x * sg;
    el.m[8] = c + n.z * n.z * t;
    if (theta <= 180.0) {
        el.first = MakeArcPart(theta * kDegToRad, R, s);
        return el;
    }
    el.split = true;
    el.first = MakeArcPart(180.0 * kDegToRad, R, s);
    el.second = MakeArcPart((theta - 180.0) * kDegToRadSecondHalf, R, s);
    el.ch = std::cos(kHalfTurn);
    el.sh = std::sin(kHalfTurn);
    return el;
}

// The local point of x.
QUARVEL_ATAN_INLINE Vec3 ArcLocal(const ArcElement& e, const Vec3& x)
{
    const Vec3 q = x - e.centre;
    const double* m = e.m;
    return {m[0] * q.x + m[1] * q.y + m[2] * q.z, m[3] * q.x + m[4] * q.y + m[5] * q.z,
            m[6] * q.x + m[7] * q.y + m[8] * q.z};
}

// An arc of at most 180 degrees.
QUARVEL_ATAN_INLINE double ArcValueWhole(const ArcElement& e, const Vec3& x)
{
    return ArcPart(e.first, ArcLocal(e, x));
}

// An arc of more than 180 degrees: its two parts.
QUARVEL_ATAN_INLINE double ArcValueSplit(const ArcElement& e, const Vec3& x)
{
    const Vec3 p = ArcLocal(e, x);
    const Vec3 turned = {e.ch * p.x - e.sh * p.y, e.sh * p.x + e.ch * p.y, p.z};
    return ArcPart(e.first, p) + ArcPart(e.second, turned);
}

inline double ArcValue(const ArcElement& e, const Vec3& x)
{
    return e.split ? ArcValueSplit(e, x) : ArcValueWhole(e, x);
}

}  // namespace

// qvconvpoint(x, P, S, T): point i is P[3i−2 .. 3i].
QUARVEL_EVAL(EvalConvPoint)
{
    (void)strings;
    Common common;
    if (!ResolveCommon(args, 4, ctx, common)) {
        return kInvalidArgument;
    }
    const int n = common.sharpness.size;
    const ArrayArg points = Resolve(ctx, Arg(args, 4, 1));
    if (n > 0 && !Holds(points, n, 3)) {
        return kInvalidArgument;
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum +=
            PointValue(PointSetup(Load(points.cells + 3 * i), common.sharpness.cells[i]), common.x);
    }
    return static_cast<float>(sum - common.threshold);
}

// qvconvtriangle(x, V, S, T): triangle i has the corners V[9i−8 .. 9i], three cells each.
QUARVEL_EVAL(EvalConvTriangle)
{
    (void)strings;
    Common common;
    if (!ResolveCommon(args, 4, ctx, common)) {
        return kInvalidArgument;
    }
    const int n = common.sharpness.size;
    const ArrayArg corners = Resolve(ctx, Arg(args, 4, 1));
    if (n > 0 && !Holds(corners, n, 9)) {
        return kInvalidArgument;
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const float* t = corners.cells + 9 * i;
        sum += TriangleContribution(
            TriangleSetup(Load(t), Load(t + 3), Load(t + 6), common.sharpness.cells[i]), common.x);
    }
    return static_cast<float>(sum - common.threshold);
}

// qvconvcurve(x, V, S, T): segment i joins vertices i and i + 1 of the polyline V.
QUARVEL_EVAL(EvalConvCurve)
{
    (void)strings;
    Common common;
    if (!ResolveCommon(args, 4, ctx, common)) {
        return kInvalidArgument;
    }
    const int n = common.sharpness.size;
    const ArrayArg vertices = Resolve(ctx, Arg(args, 4, 1));
    if (n > 0 && !Holds(vertices, n, 3, 3)) {
        return kInvalidArgument;
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const float* v = vertices.cells + 3 * i;
        sum += SegmentContribution(SegmentSetup(Load(v), Load(v + 3), common.sharpness.cells[i]),
                                   common.x);
    }
    return static_cast<float>(sum - common.threshold);
}

// qvconvline(x, B, E, S, T): segment i runs from B[3i−2 .. 3i] to E[3i−2 .. 3i].
QUARVEL_EVAL(EvalConvLine)
{
    (void)strings;
    Common common;
    if (!ResolveCommon(args, 5, ctx, common)) {
        return kInvalidArgument;
    }
    const int n = common.sharpness.size;
    const ArrayArg begins = Resolve(ctx, Arg(args, 5, 1));
    const ArrayArg ends = Resolve(ctx, Arg(args, 5, 2));
    if (n > 0 && !(Holds(begins, n, 3) && Holds(ends, n, 3))) {
        return kInvalidArgument;
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum +=
            SegmentContribution(SegmentSetup(Load(begins.cells + 3 * i), Load(ends.cells + 3 * i),
                                             common.sharpness.cells[i]),
                                common.x);
    }
    return static_cast<float>(sum - common.threshold);
}

// qvconvmesh(x, V, I, S, T): triangle i has the corners numbered I[3i−2 .. 3i] (from 1, truncated)
// among the vertices V[3j−2 .. 3j].
QUARVEL_EVAL(EvalConvMesh)
{
    (void)strings;
    Common common;
    if (!ResolveCommon(args, 5, ctx, common)) {
        return kInvalidArgument;
    }
    const int n = common.sharpness.size;
    const ArrayArg vertices = Resolve(ctx, Arg(args, 5, 1));
    const ArrayArg indices = Resolve(ctx, Arg(args, 5, 2));
    if (n > 0 && !Holds(indices, n, 3)) {
        return kInvalidArgument;
    }
    const int vertexCount = vertices.size / 3;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        Vec3 corner[3];
        for (int k = 0; k < 3; ++k) {
            const float number = indices.cells[3 * i + k];
            // Compared as a float before the conversion, which also refuses NaN and huge values.
            if (!(number >= 1.0f && number < static_cast<float>(vertexCount) + 1.0f)) {
                return kInvalidArgument;
            }
            corner[k] = Load(vertices.cells + 3 * (static_cast<int>(number) - 1));
        }
        sum += TriangleContribution(
            TriangleSetup(corner[0], corner[1], corner[2], common.sharpness.cells[i]), common.x);
    }
    return static_cast<float>(sum - common.threshold);
}

// qvconvarc(x, C, R, Θ, N, Φ, S, T): arc i with centre C[3i−2 .. 3i], radius R[i], sweep Θ[i]
// degrees, rotation axis N[3i−2 .. 3i] and rotation angle Φ[i] degrees. The arrays are only read.
QUARVEL_EVAL(EvalConvArc)
{
    (void)strings;
    Common common;
    if (!ResolveCommon(args, 8, ctx, common)) {
        return kInvalidArgument;
    }
    const int n = common.sharpness.size;
    const ArrayArg centres = Resolve(ctx, Arg(args, 8, 1));
    const ArrayArg radii = Resolve(ctx, Arg(args, 8, 2));
    const ArrayArg sweeps = Resolve(ctx, Arg(args, 8, 3));
    const ArrayArg axes = Resolve(ctx, Arg(args, 8, 4));
    const ArrayArg angles = Resolve(ctx, Arg(args, 8, 5));
    if (n > 0 && !(Holds(centres, n, 3) && Holds(radii, n, 1) && Holds(sweeps, n, 1) &&
                   Holds(axes, n, 3) && Holds(angles, n, 1))) {
        return kInvalidArgument;
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += ArcValue(ArcSetup(Load(centres.cells + 3 * i), radii.cells[i], sweeps.cells[i],
                                 Load(axes.cells + 3 * i), angles.cells[i],
                                 common.sharpness.cells[i], ctx.settings.eps),
                        common.x);
    }
    return static_cast<float>(sum - common.threshold);
}

// ---- Row forms
// Each resolves its arrays once for the row. When every cell its elements read holds one value in
// every lane (skeletons are constant arrays in practice), each element is set up once and its
// value computed in a loop over the lanes; otherwise the call goes lane by lane. The refusals and
// the sum over the elements are those of the evaluation function, in the same order.

namespace {

// The arguments every convolution row shares, resolved for the row.
struct RowCommon
{
    const float* x[3] = {};
    int sBase = 0;
    int n = 0;  // elements: the size of S (0 when it does not resolve)
};

// Resolves the point, S and the element arrays (call positions arrayArgs, arrays of them) for a
// call of count arguments. -1: a reference differs between lanes (go lane by lane); 0: x does not
// have exactly 3 cells (every lane gets kInvalidArgument); 1: resolved, with base and size per
// element array.
int ResolveRowCommon(const BuiltinRowCall& call, int count, const int* arrayArgs, int arrays,
                     RowCommon& common, int* base, int* size)
{
    int xb = 0;
    int xs = 0;
    int ss = 0;
    if (!ResolveRowArray(call, count - 1, xb, xs) || !ResolveRowArray(call, 1, common.sBase, ss)) {
        return -1;
    }
    for (int k = 0; k < arrays; ++k) {
        size[k] = 0;
        if (!ResolveRowArray(call, count - 1 - arrayArgs[k], base[k], size[k])) {
            return -1;
        }
    }
    if (xs != 3) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        common.x[i] = call.Column(xb + i);
    }
    common.n = ss;
    return 1;
}

// Whether cells base .. base + count - 1 hold one value in every lane.
bool UniformRange(const BuiltinRowCall& call, int base, long long count)
{
    for (long long i = 0; i < count; ++i) {
        if (call.cellUniform[base + i] == 0) {
            return false;
        }
    }
    return true;
}

// The value of a uniform cell.
inline float CellValue(const BuiltinRowCall& call, int cell)
{
    return call.Column(cell)[call.firstLive];
}

inline Vec3 CellPoint(const BuiltinRowCall& call, int cell)
{
    return {CellValue(call, cell), CellValue(call, cell + 1), CellValue(call, cell + 2)};
}

// Adds value(x of lane j) to sum[j] for every lane.
template <typename Value>
inline void AddLanes(const BuiltinRowCall& call, const RowCommon& common, double* sum, Value value)
{
    const float* const x0 = common.x[0];
    const float* const x1 = common.x[1];
    const float* const x2 = common.x[2];
    const int n = call.n;
    for (int j = 0; j < n; ++j) {
        sum[j] += value(Vec3{x0[j], x1[j], x2[j]});
    }
}

inline void AddConstant(const BuiltinRowCall& call, double* sum, double v)
{
    for (int j = 0; j < call.n; ++j) {
        sum[j] += v;
    }
}

// The results: the sums minus the threshold (the last argument), rounded to single precision.
int FinishRow(BuiltinRowCall& call, const double* sum)
{
    const float* threshold = call.args[0];
    for (int j = 0; j < call.n; ++j) {
        call.out[j] = static_cast<float>(sum[j] - threshold[j]);
    }
    return 1;
}

int ZeroRow(BuiltinRowCall& call)
{
    double sum[kRowWidth];
    for (int j = 0; j < call.n; ++j) {
        sum[j] = 0.0;
    }
    return FinishRow(call, sum);
}

// What the start of a skeleton's row decided.
struct RowStart
{
    bool go = false;  // true: add the elements into sum
    int result = 0;   // else the row's status, its lanes written where it is 1
};

// The start every skeleton's row shares: the arrays resolved (call positions arrayArgs, arrays of
// them), the element count n from S, array k to hold per[k] cells per element plus extra[k]
// (else every lane is refused), and S and those cells uniform over the row (else lane by lane).
// Sets sum to zero when the elements are to be added; no elements give the threshold's negative.
RowStart StartSkeletonRow(BuiltinRowCall& call, int count, const int* arrayArgs, const int* per,
                          const int* extra, int arrays, RowCommon& common, int* base, int* size,
                          double* sum)
{
    const int status = ResolveRowCommon(call, count, arrayArgs, arrays, common, base, size);
    if (status <= 0) {
        return {false, status == 0 ? FillRow(call, kInvalidArgument) : 0};
    }
    const int n = common.n;
    if (n < 1) {
        return {false, ZeroRow(call)};
    }
    for (int k = 0; k < arrays; ++k) {
        if (static_cast<long long>(per[k]) * n + extra[k] > size[k]) {
            return {false, FillRow(call, kInvalidArgument)};
        }
    }
    if (!UniformRange(call, common.sBase, n)) {
        return {false, 0};
    }
    for (int k = 0; k < arrays; ++k) {
        if (!UniformRange(call, base[k], static_cast<long long>(per[k]) * n + extra[k])) {
            return {false, 0};
        }
    }
    for (int j = 0; j < call.n; ++j) {
        sum[j] = 0.0;
    }
    return {true, 1};
}

void AddSegmentRow(const BuiltinRowCall& call, const RowCommon& common, double* sum,
                   const SegmentElement& e)
{
    if (e.constant) {
        AddConstant(call, sum, e.value);
        return;
    }
    AddLanes(call, common, sum, [&e](const Vec3& x) { return SegmentValue(e, x); });
}

void AddTriangleRow(const BuiltinRowCall& call, const RowCommon& common, double* sum,
                    const TriangleElement& e)
{
    if (e.zero) {
        AddConstant(call, sum, 0.0);
        return;
    }
    AddLanes(call, common, sum, [&e](const Vec3& x) { return TriangleValue(e, x); });
}

// qvconvline (two arrays) and qvconvcurve (one, vertex i + 1 ending segment i).
int SegmentsRow(BuiltinRowCall& call, bool polyline)
{
    const int count = polyline ? 4 : 5;
    static const int kArgs[] = {1, 2};
    // A polyline of n segments reads n + 1 vertices; begins and ends 3n cells each.
    static const int kPer[] = {3, 3};
    const int extra[] = {polyline ? 3 : 0, 0};
    RowCommon common;
    int base[2] = {};
    int size[2] = {};
    double sum[kRowWidth];
    const RowStart start = StartSkeletonRow(call, count, kArgs, kPer, extra, polyline ? 1 : 2,
                                            common, base, size, sum);
    if (!start.go) {
        return start.result;
    }
    const int n = common.n;
    const int ends = polyline ? base[0] + 3 : base[1];
    for (int i = 0; i < n; ++i) {
        const SegmentElement e =
            SegmentSetup(CellPoint(call, base[0] + 3 * i), CellPoint(call, ends + 3 * i),
                         CellValue(call, common.sBase + i));
        AddSegmentRow(call, common, sum, e);
    }
    return FinishRow(call, sum);
}

}  // namespace

QUARVEL_ROW_DEFINE(RowConvPoint)
{
    static const int kArgs[] = {1};
    static const int kPer[] = {3};
    static const int kExtra[] = {0};
    RowCommon common;
    int base[1] = {};
    int size[1] = {};
    double sum[kRowWidth];
    const RowStart start =
        StartSkeletonRow(call, 4, kArgs, kPer, kExtra, 1, common, base, size, sum);
    if (!start.go) {
        return start.result;
    }
    const int n = common.n;
    for (int i = 0; i < n; ++i) {
        const PointElement e =
            PointSetup(CellPoint(call, base[0] + 3 * i), CellValue(call, common.sBase + i));
        AddLanes(call, common, sum, [&e](const Vec3& x) { return PointValue(e, x); });
    }
    return FinishRow(call, sum);
}

QUARVEL_ROW_DEFINE(RowConvLine)
{
    return SegmentsRow(call, false);
}

QUARVEL_ROW_DEFINE(RowConvCurve)
{
    return SegmentsRow(call, true);
}

QUARVEL_ROW_DEFINE(RowConvTriangle)
{
    static const int kArgs[] = {1};
    static const int kPer[] = {9};
    static const int kExtra[] = {0};
    RowCommon common;
    int base[1] = {};
    int size[1] = {};
    double sum[kRowWidth];
    const RowStart start =
        StartSkeletonRow(call, 4, kArgs, kPer, kExtra, 1, common, base, size, sum);
    if (!start.go) {
        return start.result;
    }
    const int n = common.n;
    for (int i = 0; i < n; ++i) {
        const int t = base[0] + 9 * i;
        const TriangleElement e =
            TriangleSetup(CellPoint(call, t), CellPoint(call, t + 3), CellPoint(call, t + 6),
                          CellValue(call, common.sBase + i));
        AddTriangleRow(call, common, sum, e);
    }
    return FinishRow(call, sum);
}

QUARVEL_ROW_DEFINE(RowConvMesh)
{
    static const int kArgs[] = {1, 2};
    // The vertices are checked as the triangles name them.
    static const int kPer[] = {0, 3};
    static const int kExtra[] = {0, 0};
    RowCommon common;
    int base[2] = {};
    int size[2] = {};
    double sum[kRowWidth];
    const RowStart start =
        StartSkeletonRow(call, 5, kArgs, kPer, kExtra, 2, common, base, size, sum);
    if (!start.go) {
        return start.result;
    }
    const int n = common.n;
    const int vertexCount = size[0] / 3;
    for (int i = 0; i < n; ++i) {
        Vec3 corner[3];
        for (int k = 0; k < 3; ++k) {
            const float number = CellValue(call, base[1] + 3 * i + k);
            if (!(number >= 1.0f && number < static_cast<float>(vertexCount) + 1.0f)) {
                return FillRow(call, kInvalidArgument);
            }
            const int cell = base[0] + 3 * (static_cast<int>(number) - 1);
            if (!UniformRange(call, cell, 3)) {
                return 0;
            }
            corner[k] = CellPoint(call, cell);
        }
        const TriangleElement e =
            TriangleSetup(corner[0], corner[1], corner[2], CellValue(call, common.sBase + i));
        AddTriangleRow(call, common, sum, e);
    }
    return FinishRow(call, sum);
}

QUARVEL_ROW_DEFINE(RowConvArc)
{
    static const int kArgs[] = {1, 2, 3, 4, 5};
    static const int kPer[] = {3, 1, 1, 3, 1};
    static const int kExtra[] = {0, 0, 0, 0, 0};
    RowCommon common;
    int base[5] = {};
    int size[5] = {};
    double sum[kRowWidth];
    const RowStart start =
        StartSkeletonRow(call, 8, kArgs, kPer, kExtra, 5, common, base, size, sum);
    if (!start.go) {
        return start.result;
    }
    const int n = common.n;
    for (int i = 0; i < n; ++i) {
        const ArcElement e =
            ArcSetup(CellPoint(call, base[0] + 3 * i), CellValue(call, base[1] + i),
                     CellValue(call, base[2] + i), CellPoint(call, base[3] + 3 * i),
                     CellValue(call, base[4] + i), CellValue(call, common.sBase + i), call.eps);
        if (e.split) {
            AddLanes(call, common, sum, [&e](const Vec3& x) { return ArcValueSplit(e, x); });
        } else {
            AddLanes(call, common, sum, [&e](const Vec3& x) { return ArcValueWhole(e, x); });
        }
    }
    return FinishRow(call, sum);
}

}  // namespace quarvel
