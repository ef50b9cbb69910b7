// Interval forms of the convolution primitives. Every element adds the integral of the kernel
// k(r) = 1/(1 + s²r²)² over it (r the distance to a point of the element): a segment its plain
// integral along its length, a triangle s³ times the integral over its area, an arc the integral
// over its angle. The kernel falls with distance, so over a box each contribution is bounded by
// geometry alone, without the closed forms:
// - point: the kernel at the nearest and the farthest distance of the box, exactly;
// - segment: with h² = 1 + s²ρ² (ρ the distance from the segment's line) and l the projection on
//   the line, the integral ∫ du / (h² + s²u²)² over [−l, L − l] falls with h and, for a fixed h,
//   is largest at l = L/2 and falls on both sides; it is taken at the ends of the box's ranges of
//   ρ and l;
// - triangle: at most its area times the kernel at the box's distance from it, summed over the
//   parts of a midpoint subdivision (refined where parts are large next to their distance), and at
//   most the integral over its whole plane, π / (s²(1 + s²z²)) at the distance z from the plane; at
//   least its area times the kernel at the farthest distance;
// - arc: at most each sector's angle times the kernel at the box's distance from the sector; at
//   least the whole angle times the kernel at the farthest distance.
// Distances from the box come from its centre and half diagonal (distance is 1-Lipschitz), and
// for lines and planes also from the box's ranges of the linear forms.
//
// The point evaluator computes the closed forms in double precision from single-precision
// inputs, keeps some intermediates in single precision and clamps others: its value is the
// integral for a configuration moved by those roundings, plus rounding of the closed form's
// terms. The bounds widen the ranges of the moved quantities (l, ρ², h²) by far more than those
// roundings, and add a margin proportional to a bound of the magnitude of the closed form's
// terms (which can cancel), grown with s²|x|² where differences of large squares lose digits.
// Anything outside what these margins were shown to cover (non-finite values, sharpness arrays
// that vary over the box, near-degenerate triangles, rotation axes too short to normalise,
// negative sweeps, out-of-range mesh vertex numbers) gives "unknown".
#include "lang/interval_convolution.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "lang/code_words.h"

namespace quarvel {

namespace {

constexpr double kPi = std::numbers::pi;

// Row numbers of the built-in table (lang/builtin_table.cpp).
enum : int {
    kRowConvPoint = 38,
    kRowConvTriangle = 39,
    kRowConvCurve = 40,
    kRowConvLine = 46,
    kRowConvMesh = 47,
    kRowConvArc = 64,
};

// Relative margin of every contribution's bounds, and an absolute one that covers results the
// evaluator rounds to 0 (a kernel far below the smallest float).
constexpr double kRelMargin = 1e-4;
constexpr double kAbsMargin = 1e-30;
// Pieces (triangle parts, arc sectors) one call may split its elements into.
constexpr int kMaxPieces = 4096;

// How far the triangles and arcs are cut into pieces: a piece is fine once its size is at most
// `fine` times its distance plus the kernel's width; at most `budget` pieces per element.
struct Refine
{
    double fine;
    int budget;
};

struct V3
{
    double x = 0, y = 0, z = 0;
};

V3 operator-(const V3& a, const V3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(const V3& a, const V3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(double k, const V3& a)
{
    return {k * a.x, k * a.y, k * a.z};
}
double Dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Len(const V3& a)
{
    return std::sqrt(Dot(a, a));
}
V3 Cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The box of points: its corners, centre, half widths and a bound of its half diagonal.
struct Box
{
    V3 lo, hi, c, w;
    double diag = 0;
};

// v² over [lo, hi]: its smallest and largest value.
double MinSquare(double lo, double hi)
{
    return lo > 0.0 ? lo * lo : hi < 0.0 ? hi * hi : 0.0;
}
double MaxSquare(double lo, double hi)
{
    return std::max(lo * lo, hi * hi);
}

// The kernel at squared distance r2.
double Kernel(double s2, double r2)
{
    const double g = 1.0 + s2 * r2;
    return 1.0 / (g * g);
}

// The distance between two axis-aligned boxes (0 where they meet).
double BoxDistance(const V3& lo1, const V3& hi1, const V3& lo2, const V3& hi2)
{
    const auto gap = [](double a0, double a1, double b0, double b1) {
        const double g = std::max({0.0, b0 - a1, a0 - b1});
        return g * g;
    };
    return std::sqrt(gap(lo1.x, hi1.x, lo2.x, hi2.x) + gap(lo1.y, hi1.y, lo2.y, hi2.y) +
                     gap(lo1.z, hi1.z, lo2.z, hi2.z));
}

V3 Min(const V3& a, const V3& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
V3 Max(const V3& a, const V3& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// The frame cells of an array argument, as the point evaluator resolves its reference.
bool ArrayCells(const CompiledObject& object, const Interval& reference, int& base, int& size)
{
    if (!(reference.lo == reference.hi)) {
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

// Reads cells that must hold single finite floats over the box (the skeleton's parameters);
// ok turns false at the first one that does not.
struct Reader
{
    const std::vector<Interval>& cells;
    bool ok = true;

    float At(int i)
    {
        const Interval& v = cells[static_cast<std::size_t>(i)];
        if (!(v.lo == v.hi) || !std::isfinite(v.lo)) {
            ok = false;
            return 0.0f;
        }
        return static_cast<float>(v.lo);
    }
    V3 Vec(int i) { return {At(i), At(i + 1), At(i + 2)}; }
};

// Bounds of the sum of the contributions, and a bound of the magnitude of what the evaluator
// adds up (for the rounding of the sum).
struct Sum
{
    double lo = 0.0;
    double hi = 0.0;
    double mag = 0.0;

    // A contribution within [lo, hi] up to an absolute margin.
    void Add(double lo_, double hi_, double margin)
    {
        lo += lo_ - std::fabs(lo_) * kRelMargin - margin - kAbsMargin;
        hi += hi_ + std::fabs(hi_) * kRelMargin + margin + kAbsMargin;
        mag += std::max(std::fabs(lo_), std::fabs(hi_)) + margin;
    }
};

// ---- Point -----------------------------------------------------------------------------------

void AddPoint(const Box& box, const V3& p, float s, Sum& sum)
{
    const double d[3][2] = {{box.lo.x - p.x, box.hi.x - p.x},
                            {box.lo.y - p.y, box.hi.y - p.y},
                            {box.lo.z - p.z, box.hi.z - p.z}};
    double nearest = 0.0, farthest = 0.0;
    for (const auto& axis : d) {
        nearest += MinSquare(axis[0], axis[1]);
        farthest += MaxSquare(axis[0], axis[1]);
    }
    const double s2 = static_cast<double>(s) * s;
    sum.Add(Kernel(s2, farthest), Kernel(s2, nearest), 0.0);
}

// ---- Segment ---------------------------------------------------------------------------------

// ∫ du / (h² + s²u²)² over [−l, L − l] (S = |s| > 0): with u = (h/S) tan θ it is
// [θ + sin θ cos θ] / (2 S h³) between the ends.
double WindowIntegral(double h2, double l, double L, double S)
{
    const double h = std::sqrt(h2);
    const double t1 = -l * S / h;
    const double t2 = (L - l) * S / h;
    return (std::atan(t2) - std::atan(t1) + t2 / (1.0 + t2 * t2) - t1 / (1.0 + t1 * t1)) /
           (2.0 * S * h2 * h);
}

bool AddSegment(const Box& box, const V3& a, const V3& e, float s, Sum& sum)
{
    const V3 axis = e - a;
    const double trueLength = Len(axis);
    const float length = static_cast<float>(trueLength);
    if (length == 0.0f) {
        sum.Add(0.0, 0.0, 0.0);  // the evaluator gives a segment of no length nothing
        return true;
    }
    const double L = length;
    if (!std::isfinite(L)) {
        return false;
    }
    if (s == 0.0f) {
        sum.Add(L, L, 0.0);  // the kernel is 1 everywhere
        return true;
    }
    const double S = std::fabs(static_cast<double>(s));
    const double s2 = S * S;
    const V3 u = (1.0 / trueLength) * axis;
    const V3 dc = box.c - a;
    // The projection l on the line: linear over the box. The evaluator rounds it (and the length
    // it divides by) to single precision.
    const double lc = Dot(dc, u);
    const double lw =
        std::fabs(u.x) * box.w.x + std::fabs(u.y) * box.w.y + std::fabs(u.z) * box.w.z;
    double llo = lc - lw;
    double lhi = lc + lw;
    const double lmag = std::max(std::fabs(llo), std::fabs(lhi));
    if (!(lmag < 0.5 * static_cast<double>(FLT_MAX))) {
        return false;  // the rounded l may overflow, and the closed form give NaN
    }
    llo -= 1e-6 * lmag;
    lhi += 1e-6 * lmag;
    // The distance ρ from the line: from the centre, and from the box's ranges of d × u.
    const double rc = Len(Cross(dc, u));
    double rlo = std::max(0.0, rc - box.diag);
    double rhi = rc + box.diag;
    {
        const V3 dlo = box.lo - a;
        const V3 dhi = box.hi - a;
        // Each component of d × u is linear in d: its range is that of its two terms.
        const auto range = [](double lo1, double hi1, double k1, double lo2, double hi2, double k2,
                              double& minSq, double& maxSq) {
            const double a1 = std::min(lo1 * k1, hi1 * k1), b1 = std::max(lo1 * k1, hi1 * k1);
            const double a2 = std::min(lo2 * k2, hi2 * k2), b2 = std::max(lo2 * k2, hi2 * k2);
            minSq += MinSquare(a1 - b2, b1 - a2);
            maxSq += MaxSquare(a1 - b2, b1 - a2);
        };
        double minSq = 0.0, maxSq = 0.0;
        range(dlo.y, dhi.y, u.z, dlo.z, dhi.z, u.y, minSq, maxSq);
        range(dlo.z, dhi.z, u.x, dlo.x, dhi.x, u.z, minSq, maxSq);
        range(dlo.x, dhi.x, u.y, dlo.y, dhi.y, u.x, minSq, maxSq);
        rlo = std::max(rlo, std::sqrt(minSq) * (1.0 - 1e-12));
        rhi = std::min(rhi, std::sqrt(maxSq) * (1.0 + 1e-12));
    }
    // |d|² - l² with l rounded (and clamped at 0), then h rounded to single precision.
    const double spread = 1e-6 * (lmag * lmag + rhi * rhi);
    const double r2lo = std::max(0.0, rlo * rlo - spread);
    const double r2hi = rhi * rhi + spread;
    const double h2lo = std::max(1.0, (1.0 + s2 * r2lo) * (1.0 - 1e-6));
    const double h2hi = (1.0 + s2 * r2hi) * (1.0 + 1e-6);
    const double hi = WindowIntegral(h2lo, std::clamp(0.5 * L, llo, lhi), L, S);
    const double lo = std::min(WindowIntegral(h2hi, llo, L, S), WindowIntegral(h2hi, lhi, L, S));
    // The closed form's terms. The first two (the arc tangents and l / (2h²(h² + l²s²))) are
    // those of the integral for the rounded l and h: at most π/(2 S h³) and 1/(4 S h³), and at
    // most (L + 2|l|)/2 and |l|/2.
    const double hlo = std::sqrt(h2lo);
    const double lfar = std::max(std::fabs(L - llo), std::fabs(L - lhi));
    const double first = std::min(1.9 / (S * h2lo * hlo), 0.5 * (L + 3.0 * lmag));
    // The third, (L − l) / (2h²f²), takes f² = 1 + s²(|d|² + L² − 2lL) from |d|² rather than from
    // the rounded and clamped h: that f² differs from the consistent h² + s²(L − l)² by at most
    // `skew` (the clamp of |d|² − l², the rounding of l and h, the cancellation of the squares).
    const double far2 = MaxSquare(box.lo.x - a.x, box.hi.x - a.x) +
                        MaxSquare(box.lo.y - a.y, box.hi.y - a.y) +
                        MaxSquare(box.lo.z - a.z, box.hi.z - a.z);
    const double skew =
        s2 * (1e-6 * lmag * lmag + 1e-14 * (far2 + L * L + 2.0 * lmag * L)) + 1e-6 * h2hi;
    const double consistent = h2lo + s2 * MinSquare(L - lhi, L - llo);
    const double computed = std::max(1.0, consistent - skew);
    const double third = lfar / (2.0 * h2lo * computed);
    const double thirdSkew = lfar / (2.0 * h2lo) * skew / (consistent * computed);
    const double margin =
        1e-5 * (first + third) * (1.0 + 1e-9 * s2 * (far2 + L * L)) + 2.0 * thirdSkew;
    if (!std::isfinite(hi) || !std::isfinite(lo) || !std::isfinite(margin)) {
        return false;
    }
    sum.Add(lo, hi, margin);
    return true;
}

// ---- Triangle --------------------------------------------------------------------------------

// The distance from p to the triangle abc (closest point by the regions of the corners, edges
// and face).
double TriangleDistance(const V3& p, const V3& a, const V3& b, const V3& c)
{
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        return Len(ap);
    }
    const V3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        return Len(bp);
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return Len(p - (a + v * ab));
    }
    const V3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        return Len(cp);
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return Len(p - (a + w * ac));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return Len(p - (b + w * (c - b)));
    }
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    return Len(p - (a + v * ab + w * ac));
}

// A part of a triangle or an arc with the upper bound of the kernel's integral over it.
struct Piece
{
    V3 a, b, c;      // corners of a triangle part
    double ta, tb;   // angles of an arc sector
    double measure;  // its area or angle
    double bound;    // measure times the kernel at the box's distance
    bool fine;       // small next to its distance plus the kernel's width (or to the box)
};

// Sums the bounds of the pieces, refining the largest bound first (split(piece, out) writes its
// parts and returns their count) while `budget` pieces remain.
template <class Split>
double RefinedSum(Piece first, int budget, const Split& split)
{
    if (first.fine) {
        return first.bound;
    }
    const auto smaller = [](const Piece& x, const Piece& y) { return x.bound < y.bound; };
    std::vector<Piece> open;
    open.reserve(64);
    open.push_back(first);
    double done = 0.0;
    Piece parts[4];
    while (!open.empty() && budget >= 4) {
        std::pop_heap(open.begin(), open.end(), smaller);
        const Piece piece = open.back();
        open.pop_back();
        const int count = split(piece, parts);
        budget -= count;
        for (int k = 0; k < count; ++k) {
            if (parts[k].fine) {
                done += parts[k].bound;
            } else {
                open.push_back(parts[k]);
                std::push_heap(open.begin(), open.end(), smaller);
            }
        }
    }
    for (const Piece& piece : open) {
        done += piece.bound;
    }
    return done;
}

// The kernel's integral over the triangle abc of the given area, bounded from above over the
// box: the sum over midpoint parts of their area times the kernel at the box's distance, the
// parts refined where large next to their distance plus the kernel's width (the parts of a part
// have bounds at most a quarter of its own, as their distances are no smaller).
double TriangleUpper(const Box& box, double slack, double s2, double width, double plane,
                     const V3& a, const V3& b, const V3& c, double area, const Refine& refine)
{
    const auto make = [&](const V3& pa, const V3& pb, const V3& pc, double measure) {
        // Nearest distance: from the centre, between the bounding boxes, from the plane.
        const double d = std::max(
            {0.0, TriangleDistance(box.c, pa, pb, pc) - box.diag - slack,
             BoxDistance(box.lo, box.hi, Min(Min(pa, pb), pc), Max(Max(pa, pb), pc)) - slack,
             plane});
        const double size = std::max({Len(pb - pa), Len(pc - pb), Len(pa - pc)});
        return Piece{pa,
                     pb,
                     pc,
                     0.0,
                     0.0,
                     measure,
                     measure * Kernel(s2, d * d),
                     size <= 0.25 * box.diag || size <= refine.fine * (d + width)};
    };
    return RefinedSum(make(a, b, c, area), refine.budget, [&](const Piece& t, Piece* out) {
        const V3 ab = 0.5 * (t.a + t.b), bc = 0.5 * (t.b + t.c), ca = 0.5 * (t.c + t.a);
        const double quarter = 0.25 * t.measure;
        out[0] = make(t.a, ab, ca, quarter);
        out[1] = make(ab, t.b, bc, quarter);
        out[2] = make(ca, bc, t.c, quarter);
        out[3] = make(ab, bc, ca, quarter);
        return 4;
    });
}

bool AddTriangle(const Box& box, const V3& p1, const V3& p2, const V3& p3, float s,
                 const Refine& refine, Sum& sum)
{
    const double e12 = Len(p2 - p1), e23 = Len(p3 - p2), e31 = Len(p1 - p3);
    const double longest = std::max({e12, e23, e31});
    if (s == 0.0f || longest == 0.0) {
        sum.Add(0.0, 0.0, 0.0);  // no s³ factor, or all corners coincide
        return true;
    }
    const V3 normal = Cross(p2 - p1, p3 - p1);
    const double area2 = Len(normal);
    // A sliver's frame of the closed form loses its right angle in rounding: unknown.
    if (!(area2 > 1e-6 * longest * longest) || !std::isfinite(area2)) {
        return false;
    }
    const double S = std::fabs(static_cast<double>(s));
    const double s2 = S * S;
    const double s3 = s2 * S;
    const double height = area2 / longest;
    const double area = 0.5 * area2;
    // Distance from the plane: linear over the box.
    const V3 n = (1.0 / area2) * normal;
    const double zc = Dot(box.c - p1, n);
    const double zw =
        std::fabs(n.x) * box.w.x + std::fabs(n.y) * box.w.y + std::fabs(n.z) * box.w.z;
    const double slack = 1e-10 * (Len(box.c - p1) + longest + box.diag);
    const double zlo = std::max(0.0, std::fabs(zc) - zw - slack);
    double farthest = 0.0;
    for (const V3* p : {&p1, &p2, &p3}) {
        farthest = std::max(farthest, Len(box.c - *p));
    }
    farthest += box.diag + slack;
    // The closed form's terms are each at most π / (2 S q²), q² = z² + 1/s²; the rounding of its
    // differences of squares grows with s²|x|² and with the triangle's aspect.
    const double reach = farthest + longest;
    const double errRel = 1e-13 * (1.0 + longest / height) * (1.0 + s2 * reach * reach);
    if (!(errRel <= 1e-3)) {
        return false;
    }
    const double terms = 3.0 * kPi * S / (2.0 * (1.0 + s2 * zlo * zlo));
    const double plane = kPi / (s2 * (1.0 + s2 * zlo * zlo));
    const double parts = TriangleUpper(box, slack, s2, 1.0 / S, zlo, p1, p2, p3, area, refine);
    const double hi = s3 * std::min(plane, parts);
    const double lo = s3 * area * Kernel(s2, farthest * farthest);
    const double margin = (1e-6 + errRel) * terms;
    if (!std::isfinite(hi) || !std::isfinite(lo) || !std::isfinite(margin)) {
        return false;
    }
    if (s > 0.0f) {
        sum.Add(lo, hi, margin);
    } else {
        sum.Add(-hi, -lo, margin);  // s³ < 0
    }
    return true;
}

// ---- Arc -------------------------------------------------------------------------------------

// The distance from p to the arc of radius R (> 0) about the origin of the xy plane, from angle
// ta to tb (tb - ta below 2π).
double ArcDistance(const V3& p, double R, double ta, double tb)
{
    const double rho = std::hypot(p.x, p.y);
    double delta = std::fmod(std::atan2(p.y, p.x) - ta, 2.0 * kPi);
    if (delta < 0.0) {
        delta += 2.0 * kPi;
    }
    if (delta <= tb - ta) {
        return std::hypot(rho - R, p.z);
    }
    const V3 a{R * std::cos(ta), R * std::sin(ta), 0.0};
    const V3 b{R * std::cos(tb), R * std::sin(tb), 0.0};
    return std::min(Len(p - a), Len(p - b));
}

// The kernel's integral over the angle of the arc from ta to tb (radius R > 0), bounded from
// above for the box of centre p (local) and half diagonal `reach`: the angle times the kernel at
// the box's distance, or the sum over the two halves where the arc is long next to its distance
// plus the kernel's width, while `budget` sectors remain.
// The bounding box of the arc from ta to tb (radius R, in the xy plane).
void ArcBounds(double R, double ta, double tb, V3& lo, V3& hi)
{
    const V3 a{R * std::cos(ta), R * std::sin(ta), 0.0};
    const V3 b{R * std::cos(tb), R * std::sin(tb), 0.0};
    lo = Min(a, b);
    hi = Max(a, b);
    // The extremes of the circle at the quarter turns within the arc.
    for (double q = std::ceil(ta / (0.5 * kPi)) * (0.5 * kPi); q <= tb; q += 0.5 * kPi) {
        const V3 e{R * std::cos(q), R * std::sin(q), 0.0};
        lo = Min(lo, e);
        hi = Max(hi, e);
    }
    // Rounding of the points on the circle.
    const double r = 1e-12 * R;
    lo = lo - V3{r, r, 0.0};
    hi = hi + V3{r, r, 0.0};
}

double ArcUpper(const V3& p, const V3& plo, const V3& phi, double R, double reach, double s2,
                double width, double ta, double tb, const Refine& refine)
{
    const auto make = [&](double a, double b) {
        V3 alo, ahi;
        ArcBounds(R, a, b, alo, ahi);
        const double d = std::max(
            {0.0, ArcDistance(p, R, a, b) - reach, BoxDistance(plo, phi, alo, ahi) - 1e-9 * reach});
        const double size = R * (b - a);
        return Piece{{},
                     {},
                     {},
                     a,
                     b,
                     b - a,
                     (b - a) * Kernel(s2, d * d),
                     size <= 0.25 * reach || size <= refine.fine * (d + width)};
    };
    return RefinedSum(make(ta, tb), refine.budget, [&](const Piece& t, Piece* out) {
        const double tm = 0.5 * (t.ta + t.tb);
        out[0] = make(t.ta, tm);
        out[1] = make(tm, t.tb);
        return 2;
    });
}

// Degrees to radians as the arcs use them (lang/convolution.cpp).
constexpr float kDegToRad = 0.017453289f;
constexpr double kDegToRadSecondHalf = 0.01745328888888889;
constexpr double kHalfTurn = 3.141592;

bool AddArc(const Box& box, const V3& centre, float radius, float sweep, const V3& axisIn,
            float angle, float s, float eps, const Refine& refine, Sum& sum)
{
    if (!(sweep >= 0.0f)) {
        return false;  // negative sweeps integrate backwards; NaN
    }
    const double theta = std::min(static_cast<double>(sweep), 360.0);
    // The local frame: the rotation by −(angle + Eps) about the axis (+ Eps per component).
    V3 n{axisIn.x + eps, axisIn.y + eps, axisIn.z + eps};
    const double len = Len(n);
    if (!(len >= static_cast<double>(eps) * (1.0 + 1e-6)) || !std::isfinite(len)) {
        return false;  // an axis the evaluator divides by Eps: not a rotation
    }
    n = (1.0 / len) * n;
    const double phi = -(static_cast<double>(angle) + eps) * kDegToRad;
    const double c = std::cos(phi), sg = std::sin(phi), t = 1.0 - c;
    const V3 q = box.c - centre;
    const V3 p = {
        (c + n.x * n.x * t) * q.x + (n.x * n.y * t - n.z * sg) * q.y +
            (n.x * n.z * t + n.y * sg) * q.z,
        (n.x * n.y * t + n.z * sg) * q.x + (c + n.y * n.y * t) * q.y +
            (n.y * n.z * t - n.x * sg) * q.z,
        (n.x * n.z * t - n.y * sg) * q.x + (n.y * n.z * t + n.x * sg) * q.y +
            (c + n.z * n.z * t) * q.z,
    };
    // The box in the local frame: its centre p and, per axis, the reach of the turned half widths.
    const double rows[3][3] = {
        {c + n.x * n.x * t, n.x * n.y * t - n.z * sg, n.x * n.z * t + n.y * sg},
        {n.x * n.y * t + n.z * sg, c + n.y * n.y * t, n.y * n.z * t - n.x * sg},
        {n.x * n.z * t - n.y * sg, n.y * n.z * t + n.x * sg, c + n.z * n.z * t},
    };
    double half[3];
    for (int i = 0; i < 3; ++i) {
        half[i] = (std::fabs(rows[i][0]) * box.w.x + std::fabs(rows[i][1]) * box.w.y +
                   std::fabs(rows[i][2]) * box.w.z) *
                      (1.0 + 1e-9) +
                  1e-12 * (Len(p) + box.diag);
    }
    const V3 localLo{p.x - half[0], p.y - half[1], p.z - half[2]};
    const V3 localHi{p.x + half[0], p.y + half[1], p.z + half[2]};
    const double R = std::fabs(static_cast<double>(radius));
    const double s2 = static_cast<double>(s) * s;
    {
        // Beyond this the closed form's products of squares leave the double range.
        const double reach = Len(p) + box.diag + R;
        if (!(s2 * (reach * reach + R * R) <= 1e60)) {
            return false;
        }
    }
    // A negative radius puts the arc's points half a turn on.
    const double offset = radius < 0.0f ? kPi : 0.0;
    struct Part
    {
        double start, beta;
    };
    Part parts[2];
    int count = 1;
    if (theta <= 180.0) {
        parts[0] = {offset, theta * kDegToRad};
    } else {
        parts[0] = {offset, 180.0 * kDegToRad};
        parts[1] = {offset + kHalfTurn, (theta - 180.0) * kDegToRadSecondHalf};
        count = 2;
    }
    const double diag = box.diag * (1.0 + 1e-9);
    const double slack = 1e-9 * (Len(p) + R + box.diag);
    const double rho = std::hypot(p.x, p.y);
    const double ring = std::max(0.0, std::hypot(rho - R, p.z) - diag - slack);
    const double farthest = std::hypot(rho + R, p.z) + diag + slack;
    const double width = s == 0.0f ? 1e300 : 1.0 / std::fabs(static_cast<double>(s));
    double hi = 0.0, lo = 0.0, terms = 0.0;
    const double base = 1.0 + s2 * ring * ring;
    for (int k = 0; k < count; ++k) {
        const Part& part = parts[k];
        hi += R == 0.0
                  ? part.beta * Kernel(s2, std::max(0.0, Len(p) - diag - slack) *
                                               std::max(0.0, Len(p) - diag - slack))
                  : ArcUpper(p, localLo, localHi, R, diag + slack, s2, width, part.start,
                             part.start + part.beta, Refine{refine.fine, refine.budget / count});
        lo += part.beta * Kernel(s2, farthest * farthest);
        // The closed form's terms: 2F(M1 + M2)/(Δ√|Δ|) is at most 2π / (F − Gρ)^1.5, w at most
        // 4Gρ / (F − Gρ)³, with F − Gρ = 1 + s²(distance from the circle)².
        terms += 2.0 * kPi / (base * std::sqrt(base)) +
                 4.0 * 2.0 * R * s2 * (rho + diag) / (base * base * base);
    }
    const double reach = Len(p) + diag + R;
    const double margin = 1e-7 * terms * (1.0 + 1e-6 * s2 * (reach * reach + R * R));
    if (!std::isfinite(hi) || !std::isfinite(lo) || !std::isfinite(margin)) {
        return false;
    }
    sum.Add(lo, hi, margin);
    return true;
}

// Cells needed for n elements of `per` cells each plus `extra` cells, within size.
bool Holds(int size, int n, int per, int extra = 0)
{
    return static_cast<long long>(n) * per + extra <= size;
}

}  // namespace

bool IsConvolutionRow(int row)
{
    return row == kRowConvPoint || row == kRowConvTriangle || row == kRowConvCurve ||
           row == kRowConvLine || row == kRowConvMesh || row == kRowConvArc;
}

bool ConvolutionInterval(const CompiledObject& object, const std::vector<Interval>& cells, int row,
                         const Interval* args, int count, float eps, long long& work,
                         long long maxWork, Interval& out)
{
    const auto arg = [&](int k) -> const Interval& { return args[count - 1 - k]; };
    const int expected = row == kRowConvArc                           ? 8
                         : row == kRowConvLine || row == kRowConvMesh ? 5
                                                                      : 4;
    if (!IsConvolutionRow(row) || count != expected) {
        return false;
    }
    int xb = 0, xs = 0, sb = 0, n = 0;
    if (!ArrayCells(object, arg(0), xb, xs) || xs != 3 ||
        !ArrayCells(object, arg(count - 2), sb, n)) {
        return false;
    }
    const Interval& threshold = arg(count - 1);
    if (!std::isfinite(threshold.lo) || !std::isfinite(threshold.hi)) {
        return false;
    }
    work += n;
    if (work > maxWork) {
        return false;
    }
    Box whole;
    {
        const Interval* x = &cells[static_cast<std::size_t>(xb)];
        for (int i = 0; i < 3; ++i) {
            if (!(x[i].lo <= x[i].hi) || !std::isfinite(x[i].lo) || !std::isfinite(x[i].hi)) {
                return false;
            }
        }
        whole.lo = {x[0].lo, x[1].lo, x[2].lo};
        whole.hi = {x[0].hi, x[1].hi, x[2].hi};
        whole.c = 0.5 * (whole.lo + whole.hi);
        whole.w = 0.5 * (whole.hi - whole.lo);
        whole.diag = Len(whole.w) * (1.0 + 1e-12);
    }
    // A first bound with coarse pieces; where it leaves the sign open, a second one with fine
    // pieces (fewer per element for many elements, a few at least).
    Refine refine{0.3, std::max(4, 256 / n)};
    Reader read{cells};
    // The bounds of the sum over the elements for the box; false when unknown.
    const auto bound = [&](const Box& box, Sum& sum) -> bool {
        const auto sharpness = [&](int i) { return read.At(sb + i); };
        int b1 = 0, s1 = 0, b2 = 0, s2 = 0;
        switch (row) {
            case kRowConvPoint:
                if (!ArrayCells(object, arg(1), b1, s1) || !Holds(s1, n, 3)) {
                    return false;
                }
                for (int i = 0; i < n && read.ok; ++i) {
                    const V3 p = read.Vec(b1 + 3 * i);
                    const float s = sharpness(i);
                    if (read.ok) {
                        AddPoint(box, p, s, sum);
                    }
                }
                break;
            case kRowConvCurve:
            case kRowConvLine: {
                const bool line = row == kRowConvLine;
                if (!ArrayCells(object, arg(1), b1, s1) ||
                    (line ? !ArrayCells(object, arg(2), b2, s2) || !Holds(s1, n, 3) ||
                                !Holds(s2, n, 3)
                          : !Holds(s1, n, 3, 3))) {
                    return false;
                }
                for (int i = 0; i < n && read.ok; ++i) {
                    const V3 a = read.Vec(b1 + 3 * i);
                    const V3 e = line ? read.Vec(b2 + 3 * i) : read.Vec(b1 + 3 * i + 3);
                    const float s = sharpness(i);
                    if (read.ok && !AddSegment(box, a, e, s, sum)) {
                        return false;
                    }
                }
                break;
            }
            case kRowConvTriangle:
                if (!ArrayCells(object, arg(1), b1, s1) || !Holds(s1, n, 9)) {
                    return false;
                }
                for (int i = 0; i < n && read.ok; ++i) {
                    const int t = b1 + 9 * i;
                    const V3 p1 = read.Vec(t), p2 = read.Vec(t + 3), p3 = read.Vec(t + 6);
                    const float s = sharpness(i);
                    if (read.ok && !AddTriangle(box, p1, p2, p3, s, refine, sum)) {
                        return false;
                    }
                }
                break;
            case kRowConvMesh: {
                if (!ArrayCells(object, arg(1), b1, s1) || !ArrayCells(object, arg(2), b2, s2) ||
                    !Holds(s2, n, 3)) {
                    return false;
                }
                const int vertexCount = s1 / 3;
                for (int i = 0; i < n && read.ok; ++i) {
                    V3 corner[3];
                    for (int k = 0; k < 3 && read.ok; ++k) {
                        const float number = read.At(b2 + 3 * i + k);
                        // As the evaluator checks it; a number out of range gives the
                        // invalid-argument value, which is left unknown here.
                        if (!(number >= 1.0f && number < static_cast<float>(vertexCount) + 1.0f)) {
                            return false;
                        }
                        corner[k] = read.Vec(b1 + 3 * (static_cast<int>(number) - 1));
                    }
                    const float s = sharpness(i);
                    if (read.ok &&
                        !AddTriangle(box, corner[0], corner[1], corner[2], s, refine, sum)) {
                        return false;
                    }
                }
                break;
            }
            case kRowConvArc: {
                int bc = 0, sc = 0, br = 0, sr = 0, bs = 0, ss = 0, bn = 0, sn = 0, ba = 0, sa = 0;
                if (!ArrayCells(object, arg(1), bc, sc) || !ArrayCells(object, arg(2), br, sr) ||
                    !ArrayCells(object, arg(3), bs, ss) || !ArrayCells(object, arg(4), bn, sn) ||
                    !ArrayCells(object, arg(5), ba, sa) || !Holds(sc, n, 3) || !Holds(sr, n, 1) ||
                    !Holds(ss, n, 1) || !Holds(sn, n, 3) || !Holds(sa, n, 1)) {
                    return false;
                }
                for (int i = 0; i < n && read.ok; ++i) {
                    const V3 centre = read.Vec(bc + 3 * i);
                    const float radius = read.At(br + i);
                    const float sweep = read.At(bs + i);
                    const V3 axis = read.Vec(bn + 3 * i);
                    const float angle = read.At(ba + i);
                    const float s = sharpness(i);
                    if (read.ok &&
                        !AddArc(box, centre, radius, sweep, axis, angle, s, eps, refine, sum)) {
                        return false;
                    }
                }
                break;
            }
            default:
                return false;
        }
        return read.ok;
    };
    Sum sum;
    if (!bound(whole, sum)) {
        return false;
    }
    if (sum.lo < threshold.hi && sum.hi >= threshold.lo &&
        (row == kRowConvTriangle || row == kRowConvMesh || row == kRowConvArc)) {
        refine = Refine{0.1, std::max(4, 2048 / n)};
        work += 8LL * n;
        Sum fine;
        if (work > maxWork || !bound(whole, fine)) {
            return false;
        }
        // Both bounds hold: so does their intersection.
        sum =
            Sum{std::max(sum.lo, fine.lo), std::min(sum.hi, fine.hi), std::max(sum.mag, fine.mag)};
    }
    // The evaluator returns the single-precision rounding of sum − T (in double).
    const double lo = sum.lo - threshold.hi;
    const double hi = sum.hi - threshold.lo;
    const double mag = sum.mag + std::max(std::fabs(threshold.lo), std::fabs(threshold.hi));
    const double wlo = lo - (std::fabs(lo) * 1e-6 + mag * 1e-12 + 1e-37);
    const double whi = hi + (std::fabs(hi) * 1e-6 + mag * 1e-12 + 1e-37);
    if (!(wlo <= whi && wlo >= -static_cast<double>(FLT_MAX) &&
          whi <= static_cast<double>(FLT_MAX))) {
        return false;
    }
    out = Interval{wlo, whi};
    return true;
}

}  // namespace quarvel
