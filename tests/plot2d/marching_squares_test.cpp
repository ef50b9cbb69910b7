// Marching squares: the segments of single cells (the saddle rule among them) and whole curves.
#include "plot2d/marching_squares.h"

#include <cmath>
#include <gtest/gtest.h>

namespace quarvel {
namespace {

void ExpectPoint(const CellPoint& p, double s, double t)
{
    EXPECT_NEAR(p.s, s, 1e-12);
    EXPECT_NEAR(p.t, t, 1e-12);
}

TEST(MarchCell, CutEdgesAndTheirPoints)
{
    struct Row
    {
        const char* name;
        double a, b, c, d;
        int count;
        CellPoint p0, p1;  // the first segment
    } rows[] = {
        {"no sign change", 1, 2, 3, 4, 0, {}, {}},
        {"all zero (no edge has p != q)", 0, 0, 0, 0, 0, {}, {}},
        {"E1 and E3: a line across", -1, 1, 3, -3, 1, {0, 0.5}, {1, 0.5}},
        {"E1 and E4: corner a", -1, 1, 1, 3, 1, {0, 0.5}, {0.25, 0}},
        {"E2 and E4", -1, -1, 3, 1, 1, {0.25, 1}, {0.5, 0}},
        {"E2 and E3: corner c", 1, 1, -1, 1, 1, {0.5, 1}, {1, 0.5}},
        {"zero at a corner counts on both its edges", 0, 1, 2, 1, 1, {0, 0}, {0, 0}},
        // three cut edges (a zero corner and a change on the far edge) draw nothing
        {"three cuts", 0, 1, 1, -1, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CellSegment out[2];
        const int n = MarchCell(row.a, row.b, row.c, row.d, out);
        ASSERT_EQ(n, row.count);
        if (n > 0) {
            ExpectPoint(out[0].p0, row.p0.s, row.p0.t);
            ExpectPoint(out[0].p1, row.p1.s, row.p1.t);
        }
    }
}

TEST(MarchCell, AlternatingCellIsResolvedBySaddleRuleNotACross)
{
    struct Row
    {
        const char* name;
        double a, b, c, d;
        bool pairE1E2;  // else E2-E3 and E1-E4
    } rows[] = {
        // s* = -(b - a) / (a - b + c - d) against the s of E2's point, -b / (c - b)
        {"symmetric: s* 0.5 equals E2's s", 1, -1, 1, -1, true},
        {"a and c strong: s* 0.5 above E2 at 0.25", 3, -1, 3, -1, true},
        {"b and d strong: s* 0.5 below E2 at 0.75", 1, -3, 1, -3, false},
        {"negative a and c", -1, 2, -1, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CellSegment out[2];
        ASSERT_EQ(MarchCell(row.a, row.b, row.c, row.d, out), 2);
        // E1 lies at s = 0, E2 at t = 1, E3 at s = 1, E4 at t = 0
        const bool firstIsE1E2 = out[0].p0.s == 0.0 && out[0].p1.t == 1.0;
        EXPECT_EQ(firstIsE1E2, row.pairE1E2);
        // two separate segments, never crossing: each joins two neighbouring edges
        for (const CellSegment& g : out) {
            const bool p0Side = g.p0.s == 0.0 || g.p0.s == 1.0;
            const bool p1Side = g.p1.s == 0.0 || g.p1.s == 1.0;
            EXPECT_NE(p0Side, p1Side) << "a segment joins a u-edge and a w-edge";
        }
    }
}

// With a near-zero cross term there is no saddle position; the pairing that follows the line
// through the cell is taken.
TEST(MarchCell, NearZeroCrossTermFollowsTheLine)
{
    CellSegment out[2];
    // f = u - w on a square cell with a zero at corners a and c: the diagonal from a to c.
    ASSERT_EQ(MarchCell(0.0, -1.0, 0.0, 1.0, out), 2);
    for (const CellSegment& g : out) {
        EXPECT_NEAR(std::hypot(g.p1.s - g.p0.s, g.p1.t - g.p0.t), std::sqrt(2.0), 1e-12);
    }
    // the same with rounding leaving a cross term of 1e-12 of either sign
    for (double eps : {1e-12, -1e-12}) {
        SCOPED_TRACE(eps);
        ASSERT_EQ(MarchCell(0.0, -1.0 + eps, 0.0, 1.0, out), 2);
        EXPECT_GT(std::hypot(out[0].p1.s - out[0].p0.s, out[0].p1.t - out[0].p0.t), 1.0);
    }
    // zeros at b and d: the other diagonal
    ASSERT_EQ(MarchCell(1.0, 0.0, -1.0, 0.0, out), 2);
    EXPECT_NEAR(std::hypot(out[0].p1.s - out[0].p0.s, out[0].p1.t - out[0].p0.t), std::sqrt(2.0),
                1e-12);
    // values all close to zero and alternating: still two segments, no division blow-up
    ASSERT_EQ(MarchCell(1e-10, -1e-10, 1e-10, -1e-10, out), 2);
    for (const CellSegment& g : out) {
        EXPECT_TRUE(std::isfinite(g.p0.s) && std::isfinite(g.p0.t));
        EXPECT_TRUE(std::isfinite(g.p1.s) && std::isfinite(g.p1.t));
    }
}

std::vector<PlaneSegment> March(double (*f)(double, double), double lo, double hi, int cells,
                                std::vector<int>* validOverride = nullptr)
{
    const size_t row = static_cast<size_t>(cells) + 1;
    std::vector<double> values(row * row);
    std::vector<int> valid(row * row, 1);
    const double step = (hi - lo) / cells;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            values[static_cast<size_t>(j) * row + static_cast<size_t>(i)] =
                f(lo + i * step, lo + j * step);
        }
    }
    std::vector<PlaneSegment> out;
    MarchGrid(lo, hi, lo, hi, cells, cells, values, validOverride ? *validOverride : valid, out);
    return out;
}

TEST(MarchGrid, CircleSegmentsLieOnTheCircle)
{
    const double radius = 6.0;
    auto circle = [](double u, double v) { return 36.0 - u * u - v * v; };
    const int cells = 49;
    const double cell = 20.0 / cells;
    const std::vector<PlaneSegment> segments = March(circle, -10, 10, cells);
    // every cell the circle crosses gives one segment: about 4 * 2r / cell of them
    EXPECT_GT(segments.size(), 100u);
    EXPECT_LT(segments.size(), 140u);
    double length = 0.0;
    for (const PlaneSegment& g : segments) {
        for (double k : {0.0, 0.5, 1.0}) {
            const double u = g.u0 + k * (g.u1 - g.u0);
            const double v = g.v0 + k * (g.v1 - g.v0);
            EXPECT_NEAR(std::hypot(u, v), radius, cell);
        }
        length += std::hypot(g.u1 - g.u0, g.v1 - g.v0);
    }
    EXPECT_NEAR(length, 2 * M_PI * radius, 0.02 * 2 * M_PI * radius);
}

TEST(MarchGrid, SignChangeInEveryCellAndFailedSamples)
{
    // a checkerboard of signs: every cell alternates, every cell gives two segments
    auto checker = [](double u, double v) {
        const long long i = std::llround(u * 2), j = std::llround(v * 2);
        return ((i + j) % 2 == 0) ? 1.0 : -1.0;
    };
    EXPECT_EQ(March(checker, 0, 10, 20).size(), 2u * 20 * 20);

    // a failed sample removes the four cells around it and nothing else
    auto line = [](double u, double) { return u - 0.3; };
    const size_t all = March(line, 0, 1, 4).size();
    std::vector<int> valid(25, 1);
    valid[2 * 5 + 1] = 0;  // grid point (1, 2), next to the line at u = 0.3
    EXPECT_EQ(March(line, 0, 1, 4, &valid).size(), all - 2);
    // a grid that is too small for its cells draws nothing
    std::vector<PlaneSegment> out;
    MarchGrid(0, 1, 0, 1, 4, 4, std::vector<double>(3), std::vector<int>(3, 1), out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quarvel
