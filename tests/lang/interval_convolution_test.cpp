// The interval forms of the convolution primitives against the point evaluator: over random
// skeletons (degenerate ones and extreme sharpness among them) and boxes of every size, boxes that
// hug the surface and boxes around the skeleton, every point of a box whose bounds are known
// evaluates to a value inside them; far from the skeleton the bounds prove the box outside; and
// the cases without a sound bound are unknown.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lang/evaluator.h"
#include "lang/interval.h"
#include "tests/lang/compile_helpers.h"

namespace quarvel {
namespace {

// Compares two evaluators of the same compiled object: one gives a value at a point, the other
// gives bounds over a box. MakeSkeleton writes a random object as source text, Object compiles it
// and wraps both evaluators, and CheckBox asks for a box's bounds and then samples points in it. A
// box with unknown bounds passes without a sample, so the tests keep Tally counts and demand
// enough known boxes. The bounds read the eps and alpha settings at each call, which is why the
// fixture resets them around each test.
class ConvolutionInterval : public ::testing::Test
{
protected:
    void SetUp() override { Defaults(); }
    void TearDown() override { Defaults(); }
    static void Defaults()
    {
        SetEps(1e-6f);
        SetAlpha(0.0f);
    }
};

// Writes plain decimals without an exponent. Below 1e-3 it uses 12 places instead of 7, so a small
// sharpness keeps its digits: 1e-6 becomes 0.000001000000. The magnitude decides, so negative
// numbers get the same precision.
std::string Number(double v)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(std::fabs(v) < 1e-3 ? 12 : 7) << v;
    return out.str();
}

std::string List(const std::vector<double>& v)
{
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        s += (i ? ", " : "") + Number(v[i]);
    }
    return s + "]";
}

// One compiled object f(x[3], a[0]) and the point evaluator's frame for it.
struct Object
{
    testing::Compiled compiled;
    std::vector<float> frame;
    std::vector<int> flags;

    explicit Object(const std::string& body)
        : compiled(testing::Compile("f(x[3], a[0]) { " + body + " }"))
    {
        // After a failed compile there may be no object, and Get() must not be called then. Tests
        // therefore assert that FirstError() is empty before they use Value or Bounds.
        if (compiled.objects.empty()) {
            return;
        }
        const CompiledObject& o = *compiled.objects.front();
        frame.resize(static_cast<std::size_t>(o.frameSize + o.calleeFrameNeed));
        flags.resize(frame.size());
    }
    const CompiledObject& Get() const { return *compiled.objects.front(); }

    bool Value(const float p[3], float& value)
    {
        // Only the three inputs are written again; the rest of the frame and the flags keep what
        // the previous point left there. An Object is therefore not for use by two threads at
        // once.
        std::copy(p, p + 3, frame.begin());
        RunError error;
        return EvaluateObject(Get(), frame.data(), flags.data(), value, error) == 1;
    }
    // On false the bounds are unknown, and the callers don't read out. Each call sets up its own
    // workspace, so no state passes from one box to the next.
    bool Bounds(const float lo[3], const float hi[3], Interval& out) const
    {
        const Interval in[3] = {{lo[0], hi[0]}, {lo[1], hi[1]}, {lo[2], hi[2]}};
        IntervalWorkspace ws;
        return EvaluateObjectInterval(Get(), in, GetEps(), GetAlpha(), ws, out) == 1;
    }
};

// outside never exceeds known, and known never exceeds boxes, because CheckBox raises them in that
// order and returns early when the bounds are unknown.
struct Tally
{
    int boxes = 0;
    int known = 0;
    int outside = 0;  // known boxes proven below 0
};

// Checks the box's corners and `inner` random points inside (and `extra` points, when inside
// the box); false at the first point outside the bounds.
bool CheckBox(Object& object, const float lo[3], const float hi[3], const std::vector<float>& extra,
              std::mt19937& rng, Tally& tally, const std::string& what)
{
    ++tally.boxes;
    Interval out;
    // Unknown bounds are a permitted answer, not a failure. A caller that wants proof that
    // something was tested has to look at tally.known.
    if (!object.Bounds(lo, hi, out)) {
        return true;
    }
    ++tally.known;
    if (out.hi < 0.0) {
        ++tally.outside;
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int inner = 24;
    // extra is a flat list of x, y, z triples, so its size should be a multiple of 3; a remainder
    // would be dropped by the division.
    const int extraPoints = static_cast<int>(extra.size() / 3);
    for (int s = 0; s < 8 + inner + extraPoints; ++s) {
        float p[3];
        for (int i = 0; i < 3; ++i) {
            if (s < 8) {
                // Bit i of s picks the upper or the lower end on axis i, so s = 0 .. 7 visits each
                // corner once: s = 5, binary 101, is high in x, low in y and high in z.
                p[i] = (s >> i) & 1 ? hi[i] : lo[i];
            } else if (s < 8 + inner) {
                // The clamp is needed because lo + u * (hi - lo) can round to just past hi, and a
                // point outside the box isn't covered by its bounds.
                p[i] = std::clamp(lo[i] + unit(rng) * (hi[i] - lo[i]), lo[i], hi[i]);
            } else {
                // A point outside the box isn't skipped but moved to the nearest point of the box.
                // A skeleton point beside the box thus tests the face, edge or corner closest to
                // it.
                p[i] = std::clamp(extra[static_cast<std::size_t>(3 * (s - 8 - inner) + i)], lo[i],
                                  hi[i]);
            }
        }
        float value = 0.0f;
        // Known bounds also promise that the point evaluator succeeds everywhere in the box, so a
        // failing point is an error even though there is no value to compare.
        if (!object.Value(p, value)) {
            ADD_FAILURE() << what << ": a point fails where the bounds are known";
            return false;
        }
        // Written as a negation so that a NaN value fails: both comparisons are false for NaN, and
        // a test for value < lo or value > hi would let it through.
        if (!(value >= out.lo && value <= out.hi)) {
            ADD_FAILURE() << what << ": box [" << lo[0] << ", " << hi[0] << "] x [" << lo[1] << ", "
                          << hi[1] << "] x [" << lo[2] << ", " << hi[2]
                          << "]: " << std::setprecision(9) << value << " at (" << p[0] << ", "
                          << p[1] << ", " << p[2] << ") outside [" << out.lo << ", " << out.hi
                          << "]";
            return false;
        }
    }
    return true;
}

// A random skeleton for one convolution primitive: the source of its object, the points the
// skeleton passes through (for boxes around them), and whether its sharpness is ordinary.
struct Skeleton
{
    std::string body;
    std::vector<float> points;
    bool ordinary = true;
};

// The value is also added to the random seed in the test over all primitives, so reordering the
// names changes which skeletons are drawn.
enum class Kind { kPoint, kLine, kCurve, kTriangle, kMesh, kArc };

Skeleton MakeSkeleton(Kind kind, std::mt19937& rng, int round)
{
    std::uniform_real_distribution<double> coord(-3.0, 3.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> elements(1, 3);
    const int n = elements(rng);
    Skeleton k;
    // Sharpness: mostly ordinary, and every few rounds 0, tiny, huge or negative.
    std::vector<double> s;
    for (int i = 0; i < n; ++i) {
        double v = 0.3 + 2.7 * unit(rng);
        // The case moves with the element as well as the round, so one skeleton mixes kinds of
        // sharpness: in round 5 with three elements they are 1e-6, a value from 1e4 to 2e4, and a
        // negative one.
        switch ((round + i) % 9) {
            case 3:
                v = 0.0;
                break;
            case 5:
                v = 1e-6;
                break;
            case 6:
                v = 1e4 * (1.0 + unit(rng));
                break;
            case 7:
                v = -v;
                break;
            case 8:
                v = 80.0;
                break;
            default:
                break;
        }
        // Zero, tiny and negative sharpnesses clear the flag for the whole skeleton, whichever
        // element has them. The large ones, 80 and 1e4 and up, leave it set, so they still take
        // part in the far-away check.
        k.ordinary = k.ordinary && v >= 0.3;
        s.push_back(v);
    }
    // The threshold lies between 0.05 and 0.95 and is never 0 or negative, so the object's value
    // drops below 0 wherever the field fades out. The check far from the skeleton depends on that.
    const std::string T = Number(0.05 + 0.9 * unit(rng));
    const auto vertex = [&](std::vector<double>& into) {
        for (int c = 0; c < 3; ++c) {
            // Rounding to quarters leaves 25 values per axis: 1.3 becomes round(5.2) / 4 = 1.25.
            // Quarters are exact both in the printed source and as floats, so the points kept for
            // the boxes are the very ones the object uses.
            into.push_back(std::round(coord(rng) * 4.0) / 4.0);  // coinciding corners happen
        }
    };
    const auto addPoints = [&](const std::vector<double>& v) {
        for (double c : v) {
            k.points.push_back(static_cast<float>(c));
        }
    };
    const std::string sizes = std::to_string(n);
    switch (kind) {
        case Kind::kPoint: {
            std::vector<double> p;
            for (int i = 0; i < n; ++i) {
                vertex(p);
            }
            addPoints(p);
            k.body = "array p[" + std::to_string(3 * n) + "], s[" + sizes + "]; p = " + List(p) +
                     "; s = " + List(s) + "; f = qvconvpoint(x, p, s, " + T + ");";
            break;
        }
        case Kind::kLine: {
            std::vector<double> b, e;
            for (int i = 0; i < n; ++i) {
                vertex(b);
                vertex(e);
                if (round % 11 == 4 && i == 0) {
                    // Copies the start of the first segment over its end, which gives a segment of
                    // length 0. The other segments keep their random ends, so the degenerate one
                    // is summed with ordinary ones.
                    std::copy(b.end() - 3, b.end(), e.end() - 3);  // coinciding ends
                }
            }
            addPoints(b);
            addPoints(e);
            k.body = "array b[" + std::to_string(3 * n) + "], e[" + std::to_string(3 * n) +
                     "], s[" + sizes + "]; b = " + List(b) + "; e = " + List(e) +
                     "; s = " + List(s) + "; f = qvconvline(x, b, e, s, " + T + ");";
            break;
        }
        case Kind::kCurve: {
            std::vector<double> v;
            // A polyline of n segments has n + 1 vertices, so the loop runs to n inclusive and the
            // array below holds 3 * n + 3 numbers.
            for (int i = 0; i <= n; ++i) {
                vertex(v);
            }
            addPoints(v);
            k.body = "array v[" + std::to_string(3 * n + 3) + "], s[" + sizes +
                     "]; v = " + List(v) + "; s = " + List(s) + "; f = qvconvcurve(x, v, s, " + T +
                     ");";
            break;
        }
        case Kind::kTriangle:
        case Kind::kMesh: {
            std::vector<double> v;
            // Separate triangles bring three corners of their own each, while a mesh shares four
            // vertices among its triangles, whatever n is.
            const int vertices = kind == Kind::kMesh ? 4 : 3 * n;
            for (int i = 0; i < vertices; ++i) {
                vertex(v);
            }
            if (round % 7 == 2) {
                std::copy(v.begin(), v.begin() + 3, v.begin() + 3);  // two corners coincide
            } else if (round % 7 == 5) {
                for (int c = 0; c < 3; ++c) {  // collinear corners
                    // The third corner is 2b - a, which puts b halfway between a and the new
                    // corner, so the first three vertices lie on one line. Its coordinates can
                    // reach 9 in size, beyond the usual 3, but they are still quarters.
                    v[static_cast<std::size_t>(6 + c)] =
                        2.0 * v[static_cast<std::size_t>(3 + c)] - v[static_cast<std::size_t>(c)];
                }
            }
            addPoints(v);
            if (kind == Kind::kTriangle) {
                k.body = "array v[" + std::to_string(9 * n) + "], s[" + sizes +
                         "]; v = " + List(v) + "; s = " + List(s) +
                         "; f = qvconvtriangle(x, v, s, " + T + ");";
            } else {
                std::vector<double> index;
                // Vertex numbers start at 1. The rows are faces of the tetrahedron on the four
                // vertices, and as n is at most 3, the first n of them are used.
                const int pick[4][3] = {{1, 2, 3}, {1, 4, 2}, {2, 4, 3}, {1, 3, 4}};
                for (int i = 0; i < n; ++i) {
                    index.insert(index.end(), pick[i], pick[i] + 3);
                }
                k.body = "array v[12], t[" + std::to_string(3 * n) + "], s[" + sizes +
                         "]; v = " + List(v) + "; t = " + List(index) + "; s = " + List(s) +
                         "; f = qvconvmesh(x, v, t, s, " + T + ");";
            }
            break;
        }
        case Kind::kArc: {
            std::vector<double> c, r, sweep, axis, angle;
            for (int i = 0; i < n; ++i) {
                vertex(c);
                // Scaling by 4/3 spreads the radius over -4 .. 4, so negative radii occur as well
                // as the forced 0.
                r.push_back((round + i) % 10 == 1 ? 0.0 : 4.0 * coord(rng) / 3.0);
                const double sweeps[] = {360.0, 180.0, 400.0, 0.0, 90.0, 270.0};
                // Every third combination of round and element takes a listed sweep, such as none,
                // a full turn or more than a turn. In round 6 the first arc gets sweeps[2] = 400;
                // the others are uniform over 0 .. 360.
                sweep.push_back((round + i) % 3 == 0 ? sweeps[(round / 3 + i) % 6]
                                                     : 360.0 * unit(rng));
                if ((round + i) % 4 == 0) {
                    // The third axis is the zero vector, which has no direction to normalise; the
                    // others run along the coordinate axes.
                    const double axes[][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
                    axis.insert(axis.end(), axes[(round / 4 + i) % 4],
                                axes[(round / 4 + i) % 4] + 3);
                } else {
                    vertex(axis);
                }
                // Gives start angles of -270 .. 270 in quarter degrees, so they print exactly.
                angle.push_back(std::round(360.0 * coord(rng)) / 4.0);
            }
            // For arcs the stored points are the centres, which lie on the arc only when its
            // radius is 0. Boxes and searches built from them start at the centre.
            addPoints(c);
            const std::string sz = std::to_string(n), sz3 = std::to_string(3 * n);
            k.body = "array c[" + sz3 + "], r[" + sz + "], w[" + sz + "], n[" + sz3 + "], ang[" +
                     sz + "], s[" + sz + "]; c = " + List(c) + "; r = " + List(r) +
                     "; w = " + List(sweep) + "; n = " + List(axis) + "; ang = " + List(angle) +
                     "; s = " + List(s) + "; f = qvconvarc(x, c, r, w, n, ang, s, " + T + ");";
            break;
        }
    }
    return k;
}

// A point where the value changes sign, found by bisection between a skeleton point and a
// random point farther out; false when the two have the same sign.
bool SurfacePoint(Object& object, const float from[3], std::mt19937& rng, float out[3])
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = from[i];
        b[i] = from[i] + 4.0f * normal(rng);
    }
    float va = 0.0f, vb = 0.0f;
    // The signs must differ, or there is no crossing to bisect; a failing evaluation also ends the
    // attempt. A value of 0 counts as inside, here and in the loop below.
    if (!object.Value(a, va) || !object.Value(b, vb) || (va >= 0.0f) == (vb >= 0.0f)) {
        return false;
    }
    // Forty halvings shrink the distance by 2^40, about 1e12. From a few units apart the two ends
    // come down to the same or neighbouring floats at ordinary coordinates.
    for (int it = 0; it < 40; ++it) {
        float m[3], vm = 0.0f;
        for (int i = 0; i < 3; ++i) {
            m[i] = 0.5f * (a[i] + b[i]);
        }
        if (!object.Value(m, vm)) {
            return false;
        }
        // The midpoint replaces the end whose sign it shares, so a stays on the starting point's
        // side and b on the other. The result is a, which therefore has the same sign as from.
        float* keep = (vm >= 0.0f) == (va >= 0.0f) ? a : b;
        std::copy(m, m + 3, keep);
    }
    std::copy(a, a + 3, out);
    return true;
}

// Every primitive over many random skeletons: random boxes over the whole space, tiny boxes
// around points of the surface, and boxes of every size around points of the skeleton.
TEST_F(ConvolutionInterval, EveryPointOfABoxLiesInItsBounds)
{
    const struct
    {
        Kind kind;
        const char* name;
    } kinds[] = {{Kind::kPoint, "qvconvpoint"}, {Kind::kLine, "qvconvline"},
                 {Kind::kCurve, "qvconvcurve"}, {Kind::kTriangle, "qvconvtriangle"},
                 {Kind::kMesh, "qvconvmesh"},   {Kind::kArc, "qvconvarc"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Each primitive has its own seed, so adding rounds or boxes for one of them leaves the
        // random cases of the others as they were.
        std::mt19937 rng(1234u + static_cast<unsigned>(kind.kind));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        Tally all, hugging;
        int farOutside = 0, farBoxes = 0, farTried = 0;
        bool ok = true;
        for (int round = 0; round < 60 && ok; ++round) {
            const Skeleton skeleton = MakeSkeleton(kind.kind, rng, round);
            Object object(skeleton.body);
            ASSERT_EQ(object.compiled.FirstError(), "") << skeleton.body;
            const std::string what = skeleton.body;
            // Random boxes over [-8, 8]^3, from the whole range down to a flat one.
            for (int b = 0; b < 40 && ok; ++b) {
                float lo[3], hi[3];
                for (int i = 0; i < 3; ++i) {
                    // The cube favours small boxes while still reaching 16 units: a random 0.5
                    // gives 8 * 0.125 * 2 = 2 units. Every seventh box is flat in y, its factor
                    // being 0 there. The start below is drawn from what is left, which keeps the
                    // box within -8 .. 8.
                    const float size =
                        8.0f * std::pow(unit(rng), 3.0f) * (b % 7 == 0 && i == 1 ? 0.0f : 2.0f);
                    lo[i] = -8.0f + unit(rng) * (16.0f - size);
                    hi[i] = lo[i] + size;
                }
                ok = CheckBox(object, lo, hi, skeleton.points, rng, all, what);
            }
            // Boxes around the skeleton's points, from single points to a few units.
            for (std::size_t p = 0; p + 2 < skeleton.points.size() && ok; p += 3) {
                for (float size : {0.0f, 1e-6f, 1e-3f, 0.1f, 1.0f, 4.0f}) {
                    float lo[3], hi[3];
                    for (int i = 0; i < 3; ++i) {
                        const float c = skeleton.points[p + static_cast<std::size_t>(i)];
                        // The random shift puts the skeleton point anywhere between the box's
                        // faces, not always in the centre. With size 0 both ends equal the point,
                        // and the bounds are tested on a single point.
                        lo[i] = c - size * unit(rng);
                        hi[i] = lo[i] + size;
                    }
                    ok = ok && CheckBox(object, lo, hi, skeleton.points, rng, all, what);
                }
            }
            // Tiny boxes hugging the surface.
            for (int q = 0; q < 12 && ok && !skeleton.points.empty(); ++q) {
                // Twelve tries go round the skeleton points in turn: with two points q = 0, 2, 4
                // start at the first and q = 1, 3, 5 at the second. The triple index is multiplied
                // by 3 because the list is flat.
                const std::size_t p =
                    3 * (static_cast<std::size_t>(q) % (skeleton.points.size() / 3));
                float at[3];
                if (!SurfacePoint(object, &skeleton.points[p], rng, at)) {
                    continue;
                }
                // The exponent is uniform over -6 .. -1, so each power of ten from 1e-6 to 0.1
                // gets an equal share; a random 0.5 gives about 3.2e-4.
                const float size = std::pow(10.0f, -6.0f + 5.0f * unit(rng));
                float lo[3], hi[3];
                for (int i = 0; i < 3; ++i) {
                    lo[i] = at[i] - size * unit(rng);
                    hi[i] = lo[i] + size;
                }
                // Passing the surface point as an extra sample makes sure that a value next to 0
                // is compared, where bounds that are slightly too tight matter most.
                ok = CheckBox(object, lo, hi, std::vector<float>(at, at + 3), rng, hugging, what);
            }
            // Far from the skeleton an ordinary field is proven below its threshold.
            if (skeleton.ordinary && ok) {
                const float lo[3] = {30.0f, -31.0f, 30.0f};
                const float hi[3] = {31.5f, -30.0f, 31.0f};
                // A tally of its own for the one box turns its counts into 0 or 1, so the sums
                // below count far boxes apart from the ones in all.
                Tally far;
                ok = CheckBox(object, lo, hi, {}, rng, far, what);
                farBoxes += far.known;
                farOutside += far.outside;
                farTried += 1;
            }
        }
        // Enough known bounds to have tested something, and outside proofs where they should be.
        EXPECT_GT(all.known, all.boxes / 2);
        EXPECT_GT(hugging.known, hugging.boxes / 2);
        EXPECT_GT(hugging.boxes, 60);
        // Each far box with known bounds must be proven outside; a single one that is known but
        // not below 0 makes the two sums differ. The next check keeps this from holding with
        // hardly any known boxes.
        EXPECT_EQ(farOutside, farBoxes);
        EXPECT_GT(farBoxes, farTried / 2);
    }
}

// Near an ordinary skeleton the bounds of a small box are close: a box of 0.05 units proves
// itself outside once it is a little away from the surface, as the polygonizer needs.
TEST_F(ConvolutionInterval, SmallBoxesNearTheSurfaceAreProvenOutside)
{
    const struct
    {
        const char* name;
        const char* body;
    } cases[] = {
        {"point", "array p[3], s[1]; p = [0, 0, 0]; s = [1.5]; f = qvconvpoint(x, p, s, 0.1);"},
        {"segment",
         "array b[3], e[3], s[1]; b = [-2, 0.5, 0]; e = [3, -1, 1]; s = [1.5]; "
         "f = qvconvline(x, b, e, s, 0.3);"},
        {"triangle",
         "array v[9], s[1]; v = [0, 0, 0, 6, 0, 0, 5, 2, 1]; s = [2]; "
         "f = qvconvtriangle(x, v, s, 0.8);"},
        {"arc",
         "array c[3], r[1], w[1], n[3], ang[1], s[1]; c = [0, 0, 0]; r = [6]; w = [360]; "
         "n = [0.3, 0, 1]; ang = [20]; s = [1.5]; f = qvconvarc(x, c, r, w, n, ang, s, 0.08);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object object(c.body);
        ASSERT_EQ(object.compiled.FirstError(), "");
        std::mt19937 rng(7u);
        std::uniform_real_distribution<float> coord(-7.0f, 7.0f);
        int tried = 0, proven = 0;
        // Many random origins are outside the surface or lead to no crossing, so up to 20000 are
        // drawn to collect 100 usable ones. The check on tried after the loop catches a surface
        // that is hardly ever found.
        for (int q = 0; q < 20000 && tried < 100; ++q) {
            const float origin[3] = {coord(rng), coord(rng), coord(rng)};
            float inside = 0.0f;
            ASSERT_TRUE(object.Value(origin, inside));
            if (inside < 0.0f) {
                continue;
            }
            float at[3];
            if (!SurfacePoint(object, origin, rng, at)) {
                continue;
            }
            // Step out along the direction in which the value falls, 0.3 units beyond the
            // surface.
            float probe[3] = {at[0], at[1], at[2]};
            float v0 = 0.0f;
            ASSERT_TRUE(object.Value(at, v0));
            float best = v0, dir[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                for (float sign : {-1.0f, 1.0f}) {
                    float p[3] = {at[0], at[1], at[2]};
                    // Six short steps, one each way along each axis, stand in for the gradient.
                    // The one with the lowest value wins, so the direction runs along an axis and
                    // only roughly away from the surface.
                    p[i] += sign * 0.01f;
                    float v = 0.0f;
                    ASSERT_TRUE(object.Value(p, v));
                    if (v < best) {
                        best = v;
                        // Clearing dir first drops the axis chosen earlier, so dir ends as one
                        // unit step. If no step lowers the value it stays zero, and the box then
                        // sits on the surface and counts as a try that proves nothing.
                        std::fill(dir, dir + 3, 0.0f);
                        dir[i] = sign;
                    }
                }
            }
            float lo[3], hi[3];
            for (int i = 0; i < 3; ++i) {
                probe[i] = at[i] + 0.3f * dir[i];
                // The box reaches 0.025 either side of a centre 0.3 away, so its nearest face is
                // 0.275 from the surface point along the chosen axis.
                lo[i] = probe[i] - 0.025f;
                hi[i] = probe[i] + 0.025f;
            }
            ++tried;
            Interval out;
            // Bounds runs before out.hi is read, so an unknown box adds 0 and counts against the
            // share.
            proven += object.Bounds(lo, hi, out) && out.hi < 0.0 ? 1 : 0;
        }
        EXPECT_GT(tried, 20);
        // More than nine in ten must be proven: with 100 tries the integer limit is 90, so 91 are
        // needed.
        EXPECT_GT(proven, tried * 9 / 10);
    }
}

// Boxes far out, where the evaluator's single-precision projections overflow and the closed
// forms' squares leave the double range, with ordinary and huge sharpness: unknown or sound.
TEST_F(ConvolutionInterval, BoxesAtTheEndsOfTheFloatRange)
{
    const char* bodies[] = {
        "array p[3], s[1]; p = [0, 0, -3]; s[1] = a; f = qvconvpoint(x, p, s, 0.1);",
        "array b[3], e[3], s[1]; b = [0, 0, -3]; e = [0, 0.4, 0]; s[1] = a; "
        "f = qvconvline(x, b, e, s, 0.1);",
        "array v[9], s[1]; v = [0, 0, 0, 6, 0, 0, 5, 2, 1]; s[1] = a; "
        "f = qvconvtriangle(x, v, s, 0.1);",
        "array c[3], r[1], w[1], n[3], ang[1], s[1]; c = [0, 0, 0]; r = [6]; w = [270]; "
        "n = [0.3, 0, 1]; ang = [20]; s[1] = a; f = qvconvarc(x, c, r, w, n, ang, s, 0.1);",
    };
    // Just below the largest float, about 3.403e38, so the corners themselves are finite while a
    // square of such a coordinate overflows in single precision.
    const float far = 3.4e38f;
    // Each row holds the three lower ends and then the three upper ones, which is why b and b + 3
    // can be passed as the two corners. Equal ends make a box flat on that axis, as x is in the
    // first row.
    const float boxes[][6] = {
        {0, -far, -far, 0, -far, 1e9f},
        {far * 0.5f, far * 0.5f, 0, far, far, 0},
        {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f},
        {1e19f, 0, 0, 1e19f, 1, 1},
    };
    std::mt19937 rng(5u);
    for (const char* body : bodies) {
        for (const char* sharpness : {"1.5", "1000000000000000000000000000000", "0.000001"}) {
            std::string text = body;
            // The 9 is the length of the placeholder "s[1] = a;", so the two must change together.
            // A body without the placeholder would make replace throw, not run with a sharpness
            // left unset.
            text.replace(text.find("s[1] = a;"), 9, std::string("s[1] = ") + sharpness + ";");
            SCOPED_TRACE(text);
            Object object(text);
            ASSERT_EQ(object.compiled.FirstError(), "");
            for (const auto& b : boxes) {
                Tally tally;
                // The result and the tally are ignored on purpose: CheckBox reports a wrong bound
                // itself, and unknown bounds are allowed for these boxes.
                CheckBox(object, b, b + 3, {}, rng, tally, text);
            }
        }
    }
}

// What the bounds cannot vouch for is unknown; what the point evaluator treats specially but
// soundly is bounded.
TEST_F(ConvolutionInterval, UnknownWhereNoSoundBoundExists)
{
    const struct
    {
        const char* name;
        const char* body;
        bool known;
    } cases[] = {
        {"a sharpness that varies with the point",
         "array p[3], s[1]; p = [0, 0, 0]; s[1] = x[1]; f = qvconvpoint(x, p, s, 0.1);", false},
        {"a skeleton that varies with the point",
         "array p[3], s[1]; p = [0, 0, 0]; p[2] = x[3]; s = [1]; f = qvconvpoint(x, p, s, 0.1);",
         false},
        {"a point array of the wrong size",
         "array p[3], q[2], s[1]; p = [0, 0, 0]; q = [1, 2]; s = [1]; "
         "f = qvconvpoint(q, p, s, 0.1);",
         false},
        {"points short of the sharpness count",
         "array p[3], s[2]; p = [0, 0, 0]; s = [1, 1]; f = qvconvpoint(x, p, s, 0.1);", false},
        {"a polyline without its last vertex",
         "array v[6], s[2]; v = [0, 0, 0, 1, 1, 1]; s = [1, 1]; f = qvconvcurve(x, v, s, 0.1);",
         false},
        {"a mesh vertex number out of range",
         "array v[9], t[3], s[1]; v = [0, 0, 0, 1, 0, 0, 0, 1, 0]; t = [1, 2, 4]; s = [1]; "
         "f = qvconvmesh(x, v, t, s, 0.1);",
         false},
        {"a mesh vertex number below 1",
         "array v[9], t[3], s[1]; v = [0, 0, 0, 1, 0, 0, 0, 1, 0]; t = [0, 2, 3]; s = [1]; "
         "f = qvconvmesh(x, v, t, s, 0.1);",
         false},
        {"collinear triangle corners",
         "array v[9], s[1]; v = [0, 0, 0, 1, 1, 1, 2, 2, 2]; s = [1]; "
         "f = qvconvtriangle(x, v, s, 0.1);",
         false},
        {"a sliver triangle",
         "array v[9], s[1]; v = [0, 0, 0, 4, 0, 0, 2, 0.000001, 0]; s = [1]; "
         "f = qvconvtriangle(x, v, s, 0.1);",
         false},
        {"a negative sweep",
         "array c[3], r[1], w[1], n[3], ang[1], s[1]; c = [0, 0, 0]; r = [2]; w = [-90]; "
         "n = [0, 0, 1]; ang = [0]; s = [1]; f = qvconvarc(x, c, r, w, n, ang, s, 0.1);",
         false},
        {"an axis the evaluator cannot normalise",
         "array c[3], r[1], w[1], n[3], ang[1], s[1]; c = [0, 0, 0]; r = [2]; w = [90]; "
         "n = [-0.000001, -0.000001, -0.000001]; ang = [0]; s = [1]; "
         "f = qvconvarc(x, c, r, w, n, ang, s, 0.1);",
         false},
        {"a threshold that varies with the point",
         "array p[3], s[1]; p = [0, 0, 0]; s = [1]; f = qvconvpoint(x, p, s, x[1]);", true},
        {"a segment whose ends coincide",
         "array b[3], s[1]; b = [1, 1, 1]; s = [1]; f = qvconvline(x, b, b, s, 0.1);", true},
        {"coinciding triangle corners",
         "array v[9], s[1]; v = [1, 1, 1, 1, 1, 1, 1, 1, 1]; s = [1]; "
         "f = qvconvtriangle(x, v, s, 0.1);",
         true},
        {"a sharpness of 0",
         "array v[9], b[3], e[3], s[1]; v = [0, 0, 0, 1, 0, 0, 0, 1, 0]; b = [0, 0, 0]; "
         "e = [1, 2, 3]; s = [0]; f = qvconvtriangle(x, v, s, 0.1) + qvconvline(x, b, e, s, 0.1);",
         true},
        {"an arc of radius 0 and an arc beyond a full turn",
         "array c[6], r[2], w[2], n[6], ang[2], s[2]; c = [0, 0, 0, 1, 1, 1]; r = [0, 2]; "
         "w = [90, 400]; n = [0, 0, 0, 1, 2, 3]; ang = [0, 30]; s = [1, 2]; "
         "f = qvconvarc(x, c, r, w, n, ang, s, 0.1);",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object object(c.body);
        ASSERT_EQ(object.compiled.FirstError(), "");
        // The box has width on all three axes, so the cases that use x[1] or x[3] as data really
        // vary over it: x[1] runs over 0.5 .. 1.5 and x[3] over -1 .. 2.
        const float lo[3] = {0.5f, 0.25f, -1.0f};
        const float hi[3] = {1.5f, 0.75f, 2.0f};
        Interval out;
        // The flag must match both ways, so a case marked unknown also fails once bounds are
        // returned for it. Extending the interval forms to such a case means changing its entry in
        // the table.
        EXPECT_EQ(object.Bounds(lo, hi, out), c.known);
        if (c.known) {
            std::mt19937 rng(3u);
            Tally tally;
            // Being known isn't enough: the bounds of these special cases are compared with
            // sampled values too.
            CheckBox(object, lo, hi, {}, rng, tally, c.name);
        }
    }
}

}  // namespace
}  // namespace quarvel
