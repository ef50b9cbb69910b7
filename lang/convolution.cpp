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
// the value is then −T.
//
// Degenerate elements get the limit of their integral, so a field stays finite and a skeleton
// that passes through a degenerate state polygonizes without holes: a segment whose ends coincide
// and a triangle of zero area contribute 0; a sharpness of 0 (the kernel is then 1 everywhere)
// gives a segment its length and a triangle 0 (the limit of s³ times its area).

#include <cmath>

#include "lang/builtins.h"
#include "lang/evaluator.h"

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

// Point element: 1 / (1 + s²·|x − P|²)².
double PointContribution(const Vec3& x, const Vec3& p, double s)
{
    const Vec3 d = x - p;
    const double g = 1.0 + s * s * Dot(d, d);
    return 1.0 / (g * g);
}

// The integral of the kernel along the segment from a to e. L, the projection l and h are kept in
// single precision. Because l is rounded, |d|² − l² can come out slightly negative for a point
// on the segment's line far away; it is clamped at 0, as is the squared distance under f.
double SegmentContribution(const Vec3& x, const Vec3& a, const Vec3& e, double s)
{
    const Vec3 axis = e - a;
    const float length = static_cast<float>(Length(axis));
    if (length == 0.0f) {
        return 0.0;  // coinciding ends: a segment of no length holds no kernel mass
    }
    const double L = length;
    if (s == 0.0) {
        return L;  // the kernel is 1 everywhere
    }
    const Vec3 dir = (1.0 / L) * axis;
    const Vec3 d = x - a;
    const double dd = Dot(d, d);
    const double l = static_cast<float>(Dot(d, dir));
    const double s2 = s * s;
    const double h = static_cast<float>(std::sqrt(s2 * std::fmax(dd - l * l, 0.0) + 1.0));
    const double f2 = s2 * std::fmax(dd + L * L - 2.0 * l * L, 0.0) + 1.0;
    const double h2 = h * h;
    return (std::atan((L - l) * s / h) + std::atan(l * s / h)) / (2.0 * s * h2 * h) +
           l / (2.0 * h2 * (h2 + l * l * s2)) + (L - l) / (2.0 * h2 * f2);
}

// s³ times the integral of the kernel over the triangle p1 p2 p3, from its split at the foot of
// the altitude onto the longest edge. Any cyclic order of the corners gives the same value.
double TriangleContribution(const Vec3& x, const Vec3& p1, const Vec3& p2, const Vec3& p3, double s)
{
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
        return 0.0;  // all corners coincide, or the s³ factor is 0
    }
    const Vec3 foot = *b + (Dot(*apex - *b, base) / baseLength2) * base;
    const double h = Length(*apex - foot);
    if (h == 0.0) {
        return 0.0;  // collinear corners: no area
    }
    const double a1 = Length(*c - foot);
    const double a2 = Length(*b - foot);
    // The base direction equals (C − F)/a1 whenever a1 > 0, and stays defined when rounding puts
    // the foot on a corner.
    const Vec3 eu = (1.0 / std::sqrt(baseLength2)) * base;
    const Vec3 ev = (1.0 / h) * (*apex - foot);

    const Vec3 d = x - foot;
    const double u = Dot(d, eu);
    const double v = Dot(d, ev);
    const double pp = Dot(d, d) + 1.0 / (s * s) - u * u;  // p²
    const double qq = pp - v * v;                         // q² >= 1/s² > 0
    const double k = h * h + pp - 2.0 * h * v;
    const double mm = h * h * (u * u + qq);  // m²
    // D1² = (hu + a1(v − h))² + q²(h² + a1²) > 0, and alike for D2.
    const double D1 = std::sqrt(mm + k * a1 * a1 + 2.0 * u * h * a1 * (v - h));
    const double D2 = std::sqrt(mm + k * a2 * a2 - 2.0 * u * h * a2 * (v - h));
    const double p = std::sqrt(pp);
    const double vh = v - h;
    const double sum =
        (std::atan((h * vh - a1 * u) / D1) + std::atan((-a1 * (a1 - u) - h * v) / D1)) *
            (a1 * vh + h * u) / D1 +
        (std::atan((-h * vh - a2 * u) / D2) + std::atan((h * v + a2 * (a2 + u)) / D2)) *
            (h * u - a2 * vh) / D2 +
        v * (std::atan((a1 - u) / p) + std::atan((a2 + u) / p)) / p;
    return sum / (2.0 * s * qq);
}

// Degrees to radians as the arcs use it: 0.017453289 rounded to single precision.
constexpr float kDegToRad = 0.017453289f;
// The factor for the part of a sweep beyond 180 degrees, and the half turn that brings that part
// to the local x axis.
constexpr double kDegToRadSecondHalf = 0.01745328888888889;
constexpr double kHalfTurn = -3.141592;

// The integral over the angle of the kernel along the arc of radius R in the local xy plane, from
// angle 0 to beta (|beta| below π), for the local point p.
double ArcPart(const Vec3& p, double beta, double R, double s)
{
    const double s2 = s * s;
    const double rho2 = p.x * p.x + p.y * p.y;
    const double rho = std::sqrt(rho2);
    const double zz = p.z * p.z;
    const double F = 1.0 + s2 * (R * R + rho2 + zz);
    const double G = 2.0 * R * s2;
    // Δ = G²(x² + y²) − F² = −(F − Gρ)(F + Gρ), both factors 1 + s²(squares) >= 1: Δ <= −1
    // always, so only the arc-tangent form applies; the factored form keeps that true in rounding.
    const double delta =
        -(1.0 + s2 * ((R - rho) * (R - rho) + zz)) * (1.0 + s2 * ((R + rho) * (R + rho) + zz));
    const double root = std::sqrt(-delta);
    const double sinB = std::sin(beta);
    const double cosB = std::cos(beta);
    // w = (G sinβ (x² + y²) − yF) / ((G(x cosβ + y sinβ) − F)·x·Δ) + yF / ((xG − F)·x·Δ), brought
    // over one denominator: the 1/x of both terms cancels, so an arc whose local point has x = 0
    // gets the continuous value. Both factors below are <= −1.
    const double oneMinusCos = 2.0 * std::sin(0.5 * beta) * std::sin(0.5 * beta);
    const double w = G * (G * sinB * rho2 - F * p.x * sinB - p.y * F * oneMinusCos) /
                     (delta * (G * (p.x * cosB + p.y * sinB) - F) * (p.x * G - F));
    const double m1 = std::atan((p.y * G - std::tan(0.5 * beta) * (p.x * G + F)) / root);
    const double m2 = std::atan(-p.y * G / root);
    return 2.0 * F * (m1 + m2) / (delta * root) + w;
}

// Arc element: centre, radius, sweep in degrees, rotation axis and angle in degrees. The arc
// starts on the local x axis; the rotation by −(angle + Eps) about the axis (+ Eps per
// component) maps x into the arc's local frame. Sweeps above 360 degrees count as 360; sweeps
// above 180 are split in two halves of at most π each.
double ArcContribution(const Vec3& x, const Vec3& centre, double R, float sweepDegrees,
                       const Vec3& axisIn, float angleDegrees, double s, float eps)
{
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
    const Vec3 q = x - centre;
    const Vec3 p = {
        (c + n.x * n.x * t) * q.x + (n.x * n.y * t - n.z * sg) * q.y +
            (n.x * n.z * t + n.y * sg) * q.z,
        (n.x * n.y * t + n.z * sg) * q.x + (c + n.y * n.y * t) * q.y +
            (n.y * n.z * t - n.x * sg) * q.z,
        (n.x * n.z * t - n.y * sg) * q.x + (n.y * n.z * t + n.x * sg) * q.y +
            (c + n.z * n.z * t) * q.z,
    };
    if (theta <= 180.0) {
        return ArcPart(p, theta * kDegToRad, R, s);
    }
    const double ch = std::cos(kHalfTurn);
    const double sh = std::sin(kHalfTurn);
    const Vec3 turned = {ch * p.x - sh * p.y, sh * p.x + ch * p.y, p.z};
    return ArcPart(p, 180.0 * kDegToRad, R, s) +
           ArcPart(turned, (theta - 180.0) * kDegToRadSecondHalf, R, s);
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
        sum += PointContribution(common.x, Load(points.cells + 3 * i), common.sharpness.cells[i]);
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
        sum += TriangleContribution(common.x, Load(t), Load(t + 3), Load(t + 6),
                                    common.sharpness.cells[i]);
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
        sum += SegmentContribution(common.x, Load(v), Load(v + 3), common.sharpness.cells[i]);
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
        sum += SegmentContribution(common.x, Load(begins.cells + 3 * i), Load(ends.cells + 3 * i),
                                   common.sharpness.cells[i]);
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
        sum += TriangleContribution(common.x, corner[0], corner[1], corner[2],
                                    common.sharpness.cells[i]);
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
        sum += ArcContribution(common.x, Load(centres.cells + 3 * i), radii.cells[i],
                               sweeps.cells[i], Load(axes.cells + 3 * i), angles.cells[i],
                               common.sharpness.cells[i], ctx.settings.eps);
    }
    return static_cast<float>(sum - common.threshold);
}

}  // namespace quarvel
