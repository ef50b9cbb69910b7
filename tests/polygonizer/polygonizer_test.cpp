// The polygonizer on single cells with chosen corner values, and on small grids where the order
// of evaluations, polygons and progress calls can be followed point by point.
#include "polygonizer/polygonizer.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace quarvel {
namespace {

struct Vertex
{
    double x, y, z;
};

struct Polygon
{
    std::vector<Vertex> v;
};

// Records everything a run hands out, in order.
struct Recorder
{
    std::array<double, 9> corners{};  // corner values 1..8 for the one-cell grid
    double size = 1.0;                // the one-cell grid spans [0, size]^3
    std::vector<Polygon> polygons;
    std::vector<std::array<float, 3>> evaluations;
    std::vector<std::string> events;  // "P3", "P4" for polygons, "S1".. for finished slices
    float (*function)(float, float, float) = nullptr;
};

// Corner numbers of the cell by position: bit 0 x, bit 1 y, bit 2 z.
constexpr int kCornerAt[8] = {1, 4, 2, 3, 5, 8, 6, 7};

float CornerValue(void* context, float x, float y, float z)
{
    auto* r = static_cast<Recorder*>(context);
    r->evaluations.push_back({x, y, z});
    if (r->function != nullptr) {
        return r->function(x, y, z);
    }
    const int bits = (x > 0 ? 1 : 0) | (y > 0 ? 2 : 0) | (z > 0 ? 4 : 0);
    return static_cast<float>(r->corners[kCornerAt[bits]]);
}

void RecordPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    auto* r = static_cast<Recorder*>(context);
    Polygon p;
    for (int i = 0; i < n; ++i) {
        p.v.push_back({x[i], y[i], z[i]});
    }
    r->polygons.push_back(p);
    r->events.push_back("P" + std::to_string(n));
}

void RecordSlice(void* context, int slice)
{
    static_cast<Recorder*>(context)->events.push_back("S" + std::to_string(slice));
}

// Runs the one-cell grid [0, size]^3 with corner values f1..f8.
Recorder RunCell(const std::array<double, 8>& f, double size = 1.0)
{
    Recorder r;
    for (int i = 0; i < 8; ++i) {
        r.corners[i + 1] = f[i];
    }
    r.size = size;
    Polygonizer p;
    PolygonizerSetup(p, 0, size, 0, size, 0, size, 1, 1, 1, RecordPolygon, CornerValue, RecordSlice,
                     &r);
    EXPECT_EQ(Polygonize(p), 1);
    return r;
}

void ExpectPolygon(const Polygon& got, const std::vector<Vertex>& want)
{
    ASSERT_EQ(got.v.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_NEAR(got.v[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(got.v[i].y, want[i].y, 1e-9);
        EXPECT_NEAR(got.v[i].z, want[i].z, 1e-9);
    }
}

// Cells whose polygons are known vertex by vertex, in the order of the walk around the cell.
TEST(PolygonizerCell, PolygonsOfChosenCorners)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::array<double, 8> f;  // corners 1..8
        double size;
        std::vector<std::vector<Vertex>> polygons;
    };
    const std::vector<Case> cases = {
        {"all inside", {1, 2, 3, 4, 5, 6, 7, 8}, 1, {}},
        {"all outside", {-1, -2, -3, -4, -5, -6, -7, -8}, 1, {}},
        {"all exactly zero counts as inside", {0, 0, 0, 0, 0, 0, 0, 0}, 1, {}},
        {"zero corner among inside ones", {0, 1, 1, 1, 1, 1, 1, 1}, 1, {}},
        // Edges 1, 4 and 9 meet at corner 1; the walk starts at edge 1 and goes 1, 4, 9.
        {"one corner inside",
         {1, -1, -1, -1, -1, -1, -1, -1},
         1,
         {{{0, 0.5, 0}, {0.5, 0, 0}, {0, 0, 0.5}}}},
        // 0 moves to 1e-4: inside, with crossings a hundredth of the cell side from the corner.
        {"zero corner is inside",
         {0, -1, -1, -1, -1, -1, -1, -1},
         100,
         {{{0, 100 * 1e-4 / (1 + 1e-4), 0},
           {100 * 1e-4 / (1 + 1e-4), 0, 0},
           {0, 0, 100 * 1e-4 / (1 + 1e-4)}}}},
        {"bottom face inside",
         {1, 1, 1, 1, -1, -1, -1, -1},
         1,
         {{{0, 0, 0.5}, {1, 0, 0.5}, {1, 1, 0.5}, {0, 1, 0.5}}}},
        // The bottom face has signs +, -, +, -. Saddle ratio (f1 - f2) / (f1 + f3 - f2 - f4)
        // against t of edge 2: equal or below keeps corners 1 and 3 apart (two triangles),
        // above joins them through the face: a loop of six crossings, two quadrilaterals.
        {"ambiguous face, ratio equal",
         {1, -1, 1, -1, -1, -1, -1, -1},
         1,
         {{{0, 0.5, 0}, {0.5, 0, 0}, {0, 0, 0.5}}, {{0.5, 1, 0}, {1, 0.5, 0}, {1, 1, 0.5}}}},
        {"ambiguous face, ratio below",
         {1, -3, 1, -1, -1, -1, -1, -1},
         1,
         {{{0, 0.25, 0}, {0.5, 0, 0}, {0, 0, 0.5}}, {{0.75, 1, 0}, {1, 0.5, 0}, {1, 1, 0.5}}}},
        {"ambiguous face, ratio above: loop of six",
         {3, -1, 1, -1, -1, -1, -1, -1},
         1,
         {{{0, 0.75, 0}, {0.5, 1, 0}, {1, 1, 0.5}, {1, 0.5, 0}},
          {{0, 0.75, 0}, {1, 0.5, 0}, {0.75, 0, 0}, {0, 0, 0.75}}}},
        // Corners 1, 2, 3 inside: crossings on edges 3, 4, 9, 10, 11.
        {"loop of five",
         {1, 1, 1, -1, -1, -1, -1, -1},
         1,
         {{{1, 0.5, 0}, {0.5, 0, 0}, {0, 0, 0.5}, {0, 1, 0.5}},
          {{1, 0.5, 0}, {0, 1, 0.5}, {1, 1, 0.5}}}},
        {"a NaN corner cuts no edge", {nan, -1, -1, -1, -1, -1, -1, -1}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r = RunCell(c.f, c.size);
        ASSERT_EQ(r.polygons.size(), c.polygons.size());
        for (size_t i = 0; i < c.polygons.size(); ++i) {
            SCOPED_TRACE("polygon " + std::to_string(i));
            ExpectPolygon(r.polygons[i], c.polygons[i]);
        }
    }
}

// A cell 0.0005 wide in x and y: crossings on the vertical edges coincide when their heights do.
TEST(PolygonizerCell, DegenerateVerticesAreFiltered)
{
    struct Case
    {
        const char* name;
        std::array<double, 4> bottom;  // corners 1..4; the top corners are all -1
        std::vector<std::vector<Vertex>> polygons;
    };
    const double w = 0.0005;
    // The walk visits edges 9, 12, 11, 10 (corners 1, 4, 3, 2).
    const std::vector<Case> cases = {
        {"one pair (0, 1): vertex 3 takes slot 1",
         {1, 0.5, 3, 1},
         {{{0, 0, 0.5}, {0, w, 1.0 / 3}, {w, w, 0.75}}}},
        {"one pair (2, 3): last vertex dropped",
         {1, 3, 3, 0.5},
         {{{0, 0, 0.5}, {w, 0, 1.0 / 3}, {w, w, 0.75}}}},
        {"two pairs: dropped", {1, 3, 3, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        for (int i = 0; i < 4; ++i) {
            r.corners[i + 1] = c.bottom[i];
            r.corners[i + 5] = -1;
        }
        Polygonizer p;
        PolygonizerSetup(p, 0, w, 0, w, 0, 1, 1, 1, 1, RecordPolygon, CornerValue, nullptr, &r);
        ASSERT_EQ(Polygonize(p), 1);
        ASSERT_EQ(r.polygons.size(), c.polygons.size());
        for (size_t i = 0; i < c.polygons.size(); ++i) {
            ExpectPolygon(r.polygons[i], c.polygons[i]);
        }
    }
}

// Inside only near the centre of [-1, 1]^3.
float Ball(float x, float y, float z)
{
    return 0.5f - (x * x + y * y + z * z);
}

TEST(PolygonizerGrid, TwoByTwoByTwoOrderOfEvaluationsPolygonsAndProgress)
{
    Recorder r;
    r.function = Ball;
    Polygonizer p;
    PolygonizerSetup(p, -1, 1, -1, 1, -1, 1, 2, 2, 2, RecordPolygon, CornerValue, RecordSlice, &r);
    ASSERT_EQ(Polygonize(p), 1);

    // Slice 1 interleaves the planes z = -1 and z = 0 point by point; slice 2 adds z = 1.
    std::vector<std::array<float, 3>> want;
    for (float y : {-1.0f, 0.0f, 1.0f}) {
        for (float x : {-1.0f, 0.0f, 1.0f}) {
            want.push_back({x, y, -1.0f});
            want.push_back({x, y, 0.0f});
        }
    }
    for (float y : {-1.0f, 0.0f, 1.0f}) {
        for (float x : {-1.0f, 0.0f, 1.0f}) {
            want.push_back({x, y, 1.0f});
        }
    }
    EXPECT_EQ(r.evaluations, want);

    // Every cell has the centre as its one inside corner: four triangles per slice, each before
    // the progress call of its slice.
    const std::vector<std::string> events = {"P3", "P3", "P3", "P3", "S1",
                                             "P3", "P3", "P3", "P3", "S2"};
    EXPECT_EQ(r.events, events);
    // Cells run row by row (y), column by column (x): the first cell is the low corner's, whose
    // inside corner is its far corner 7, the second is one step along x.
    ASSERT_EQ(r.polygons.size(), 8u);
    for (const Vertex& v : r.polygons[0].v) {
        EXPECT_TRUE(v.x <= 0 && v.y <= 0 && v.z <= 0);
    }
    for (const Vertex& v : r.polygons[1].v) {
        EXPECT_TRUE(v.x >= 0 && v.y <= 0 && v.z <= 0);
    }
}

// Unequal counts: countX cells along x, countY along y, and the grid covers the box.
TEST(PolygonizerGrid, CountsPairWithTheirAxes)
{
    Recorder r;
    r.function = Ball;
    Polygonizer p;
    PolygonizerSetup(p, -1, 1, -2, 2, 0, 3, 2, 4, 3, RecordPolygon, CornerValue, RecordSlice, &r);
    ASSERT_EQ(Polygonize(p), 1);
    ASSERT_EQ(r.evaluations.size(), 3u * 5u * 4u);
    float maxX = -10, maxY = -10, maxZ = -10;
    for (const auto& e : r.evaluations) {
        maxX = std::max(maxX, e[0]);
        maxY = std::max(maxY, e[1]);
        maxZ = std::max(maxZ, e[2]);
    }
    EXPECT_EQ(maxX, 1.0f);
    EXPECT_EQ(maxY, 2.0f);
    EXPECT_EQ(maxZ, 3.0f);
    // The first row of the first slice steps x by 1 (two cells over [-1, 1]).
    EXPECT_EQ(r.evaluations[2][0], 0.0f);
    EXPECT_EQ(r.evaluations[2][1], -2.0f);
}

TEST(PolygonizerGrid, RefusedSetupsCallNothing)
{
    struct Case
    {
        const char* name;
        int countX, countY, nz;
        bool withValue;
    };
    const std::vector<Case> cases = {
        {"no cells along x", 0, 2, 2, true},
        {"negative count", 2, -1, 2, true},
        {"no cells along z", 2, 2, 0, true},
        {"no value callback", 2, 2, 2, false},
        {"slices too large to allocate", std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max(), 2, true},
        // Count arithmetic near INT_MAX would overflow; such counts are refused up front.
        {"z count near the int range", 1, 1, std::numeric_limits<int>::max(), true},
        {"z count one past the largest", 1, 1, kPolygonizerMaxCount + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.function = Ball;
        Polygonizer p;
        PolygonizerSetup(p, -1, 1, -1, 1, -1, 1, c.countX, c.countY, c.nz, RecordPolygon,
                         c.withValue ? CornerValue : nullptr, RecordSlice, &r);
        EXPECT_EQ(Polygonize(p), 0);
        EXPECT_TRUE(r.evaluations.empty());
        EXPECT_TRUE(r.events.empty());
    }
}

TEST(Polygonizer, SetupClearsTheSamplingSettingsOfAnEarlierRun)
{
    Polygonizer p;
    p.row = [](void*, const float*, float, float, int, float*) {};
    p.threads = 8;
    void* contexts[8] = {};
    p.workerContexts = contexts;
    Recorder r;
    r.function = Ball;
    PolygonizerSetup(p, -1, 1, -1, 1, -1, 1, 2, 2, 2, RecordPolygon, CornerValue, RecordSlice, &r);
    EXPECT_EQ(p.row, nullptr);
    EXPECT_EQ(p.threads, 1);
    EXPECT_EQ(p.workerContexts, nullptr);
    ASSERT_EQ(Polygonize(p), 1);
    EXPECT_EQ(r.evaluations.size(), 27u);  // the new value callback samples every point
}
}  // namespace
}  // namespace quarvel
