// From polygon streams to welded, outward-oriented meshes: small streams where every index can be
// checked, and polygonized solids whose meshes must be closed, oriented and of the right size.
#include "polygonizer/mesh_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "polygonizer/polygonizer.h"

namespace quarvel {
namespace {

void Add(PolygonStream& s, std::vector<std::array<double, 3>> v)
{
    double x[4], y[4], z[4];
    for (size_t i = 0; i < v.size(); ++i) {
        x[i] = v[i][0];
        y[i] = v[i][1];
        z[i] = v[i][2];
    }
    AppendPolygon(s, x, y, z, static_cast<int>(v.size()));
}

TEST(WeldPolygons, SplitsWeldsAndDropsCollapsedTriangles)
{
    PolygonStream s;
    Add(s, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});  // a quad
    // Shares the quad's edge (1,0,0)-(1,1,0), computed from the other side with rounding noise.
    Add(s, {{1 + 1e-9, 1, 0}, {1, 1e-9, 0}, {2, 0.5, 0}});
    // Two corners closer than the weld distance: collapses to nothing.
    Add(s, {{5, 5, 5}, {5.0004, 5, 5}, {6, 5, 5}});
    EXPECT_EQ(s.triangles, 2u);
    EXPECT_EQ(s.quads, 1u);

    WeldedMesh m;
    ASSERT_EQ(WeldPolygons(s, kWeldDistance, m), 1);
    const std::vector<std::uint32_t> want = {0, 1, 2, 0, 2, 3, 2, 1, 4};
    EXPECT_EQ(m.triangles, want);
    ASSERT_EQ(m.positions.size(), 15u);
    // Welded vertices sit where the stream first had them.
    EXPECT_EQ(m.positions[3], 1.0);
    EXPECT_EQ(m.positions[4], 0.0);
}

TEST(WeldPolygons, CloseVerticesJoinInChains)
{
    // 0.0008 apart each, 0.0016 end to end: all three are one vertex, so the sliver between them
    // goes and the two triangles hanging off the chain share it.
    PolygonStream s;
    Add(s, {{0, 0, 0}, {0.0008, 0, 0}, {0.0016, 0, 0}});
    Add(s, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Add(s, {{0.0016, 0, 0}, {1, -1, 0}, {1, 1, 0}});
    WeldedMesh m;
    ASSERT_EQ(WeldPolygons(s, kWeldDistance, m), 1);
    const std::vector<std::uint32_t> want = {0, 1, 2, 0, 3, 1};
    EXPECT_EQ(m.triangles, want);
}

TEST(WeldPolygons, PolygonsWithNonFiniteVerticesAreLeftOut)
{
    PolygonStream s;
    Add(s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Add(s, {{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}});
    Add(s, {{0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    WeldedMesh m;
    ASSERT_EQ(WeldPolygons(s, kWeldDistance, m), 1);
    EXPECT_EQ(m.triangles.size(), 3u);
    EXPECT_EQ(m.positions.size(), 9u);
}

// The weld as its contract says, by brute force: every pair of kept vertices closer than the
// distance joins, triangles in stream order lose those that collapse, and vertices are numbered by
// first use.
WeldedMesh ReferenceWeld(const PolygonStream& s, double distance)
{
    const size_t total = s.coords.size() / 3;
    std::vector<size_t> parent(total);
    for (size_t i = 0; i < total; ++i) {
        parent[i] = i;
    }
    const auto find = [&](size_t i) {
        while (parent[i] != i) {
            i = parent[i] = parent[parent[i]];
        }
        return i;
    };
    std::vector<size_t> first;
    std::vector<bool> kept(total, false);
    for (size_t v = 0, p = 0; p < s.counts.size(); v += s.counts[p++]) {
        bool finite = true;
        for (size_t i = v; i < v + s.counts[p]; ++i) {
            finite = finite && std::isfinite(s.coords[3 * i]) &&
                     std::isfinite(s.coords[3 * i + 1]) && std::isfinite(s.coords[3 * i + 2]);
        }
        first.push_back(v);
        for (size_t i = v; i < v + s.counts[p]; ++i) {
            kept[i] = finite;
        }
    }
    for (size_t i = 0; i < total; ++i) {
        for (size_t j = i + 1; kept[i] && j < total; ++j) {
            const double* a = &s.coords[3 * i];
            const double* b = &s.coords[3 * j];
            if (kept[j] && std::fabs(a[0] - b[0]) < distance && std::fabs(a[1] - b[1]) < distance &&
                std::fabs(a[2] - b[2]) < distance) {
                parent[find(i)] = find(j);
            }
        }
    }
    WeldedMesh m;
    std::map<size_t, std::uint32_t> index;
    for (size_t p = 0; p < s.counts.size(); ++p) {
        if (!kept[first[p]]) {
            continue;
        }
        for (int split = 0; split < (s.counts[p] == 4 ? 2 : 1); ++split) {
            const size_t corner[3] = {first[p], first[p] + 1 + split, first[p] + 2 + split};
            const size_t r[3] = {find(corner[0]), find(corner[1]), find(corner[2])};
            if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                auto [it, added] =
                    index.emplace(r[c], static_cast<std::uint32_t>(m.positions.size() / 3));
                if (added) {
                    m.positions.insert(m.positions.end(), &s.coords[3 * corner[c]],
                                       &s.coords[3 * corner[c]] + 3);
                }
                m.triangles.push_back(it->second);
            }
        }
    }
    return m;
}

// The weld on teams of several sizes is the one its contract describes, bit for bit.
void ExpectReferenceWeld(const PolygonStream& s)
{
    const WeldedMesh want = ReferenceWeld(s, kWeldDistance);
    ASSERT_FALSE(want.triangles.empty());
    for (int threads : {1, 3, 8, 15}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        WorkerTeam team(threads);
        WeldedMesh m;
        ASSERT_EQ(WeldPolygons(s, kWeldDistance, m, team), 1);
        EXPECT_EQ(m.triangles, want.triangles);
        ASSERT_EQ(m.positions.size(), want.positions.size());
        for (size_t i = 0; i < m.positions.size(); ++i) {
            // Bit for bit: the sign of a zero included.
            EXPECT_EQ(std::signbit(m.positions[i]), std::signbit(want.positions[i])) << i;
            EXPECT_EQ(m.positions[i], want.positions[i]) << i;
        }
    }
}

// Clusters of vertices around points a bucket side or so apart: exact copies, copies with the
// other sign of zero, and chains of near copies a little under the distance apart that cross
// bucket faces in every direction. On one thread and on several the weld is the one its contract
// describes.
TEST(WeldPolygons, ClusteredStreamWeldsAsByBruteForceOnAnyTeam)
{
    std::uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;  // [0, 1)
    };
    std::vector<std::array<double, 3>> centres;
    for (int i = 0; i < 300; ++i) {
        centres.push_back({std::floor(next() * 6) * 0.0079, std::floor(next() * 6) * 0.0079,
                           (next() < 0.1 ? 0.0 : std::floor(next() * 6) * 0.0079)});
    }
    const double offsets[] = {0.0, 0.0, 0.0, 0.00095, -0.00095, 0.0019, 0.0005, -0.0};
    PolygonStream s;
    for (int p = 0; p < 1500; ++p) {
        const int n = next() < 0.5 ? 3 : 4;
        double x[4], y[4], z[4];
        for (int i = 0; i < n; ++i) {
            const std::array<double, 3>& c = centres[static_cast<size_t>(next() * centres.size())];
            x[i] = c[0] + offsets[static_cast<size_t>(next() * 8)];
            y[i] = c[1] + offsets[static_cast<size_t>(next() * 8)];
            z[i] = c[2] == 0.0 && next() < 0.5 ? -0.0
                                               : c[2] + offsets[static_cast<size_t>(next() * 8)];
        }
        if (p % 97 == 0) {
            y[1] = NAN;
        }
        AppendPolygon(s, x, y, z, n);
    }
    ExpectReferenceWeld(s);
}

// Streams of thousands of polygons, which the weld shares out in many partitions by bucket:
// chains of near copies that run through many buckets and so join points of different
// partitions, streams whose vertices crowd into a few buckets (most partitions empty), and one
// point, with both signs of zero, in most corners (one partition holding most of the stream).
TEST(WeldPolygons, PartitionedStreamsWeldAsByBruteForceOnAnyTeam)
{
    struct Case
    {
        const char* name;
        int chains, length;    // chains of points 0.00095 apart along an axis
        double spread, crowd;  // chains start in [0, spread)^3; crowd: share of crowded corners
    };
    const Case cases[] = {
        {"long chains across buckets", 150, 40, 0.3, 0.0},
        {"a few buckets", 6, 12, 0.02, 0.0},
        {"one point in most corners", 300, 3, 0.3, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t seed = 99;
        const auto next = [&seed] {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(seed >> 11) / 9007199254740992.0;  // [0, 1)
        };
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i < c.chains; ++i) {
            std::array<double, 3> p = {next() * c.spread, next() * c.spread, next() * c.spread};
            const int axis = static_cast<int>(next() * 3);
            const double step = next() < 0.5 ? 0.00095 : -0.00095;
            for (int k = 0; k < c.length; ++k) {
                points.push_back(p);
                p[static_cast<size_t>(axis)] += step;
            }
        }
        PolygonStream s;
        for (int p = 0; p < 3000; ++p) {
            const int n = next() < 0.5 ? 3 : 4;
            double x[4], y[4], z[4];
            for (int i = 0; i < n; ++i) {
                if (next() < c.crowd) {
                    x[i] = 0.0;
                    y[i] = 0.05;
                    z[i] = next() < 0.5 ? 0.0 : -0.0;
                    continue;
                }
                const std::array<double, 3>& q =
                    points[static_cast<size_t>(next() * points.size())];
                x[i] = q[0];
                y[i] = q[1];
                z[i] = q[2];
            }
            AppendPolygon(s, x, y, z, n);
        }
        ExpectReferenceWeld(s);
    }
}

float BelowZ(void*, float, float, float z)
{
    return -z;
}
float AboveZ(void*, float, float, float z)
{
    return z;
}

TEST(OrientOutward, NormalsPointWhereTheFunctionIsNegative)
{
    struct Case
    {
        const char* name;
        PolygonizerValueFn f;
        double normalZ;
    };
    for (const Case& c : {Case{"solid below the plane", BelowZ, 1.0},
                          Case{"solid above the plane", AboveZ, -1.0}}) {
        SCOPED_TRACE(c.name);
        // Two triangles of one square, wound against each other.
        WeldedMesh m;
        m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        m.triangles = {0, 1, 2, 0, 3, 2};
        ASSERT_EQ(OrientOutward(m, c.f, nullptr, 0.01), 1);
        for (int t = 0; t < 2; ++t) {
            const double* a = &m.positions[3 * m.triangles[3 * t]];
            const double* b = &m.positions[3 * m.triangles[3 * t + 1]];
            const double* d = &m.positions[3 * m.triangles[3 * t + 2]];
            const double nz = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
            EXPECT_EQ(nz, c.normalZ) << "triangle " << t;
        }
    }
}

// The orientation as a plain walk: from each part's lowest triangle, breadth first through the
// edges that have exactly two triangles (each triangle's in the order of their (lower, higher)
// vertex pairs), each triangle's flip settled by the first neighbour to reach it, then the part
// turned by the sign of its votes summed in the walk's order.
void WalkOrientation(WeldedMesh& m, PolygonizerValueFn f, double step)
{
    const size_t count = m.triangles.size() / 3;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<uint32_t, bool>>> edges;
    for (uint32_t t = 0; t < count; ++t) {
        for (int e = 0; e < 3; ++e) {
            const uint32_t u = m.triangles[3 * t + e], w = m.triangles[3 * t + (e + 1) % 3];
            edges[{std::min(u, w), std::max(u, w)}].push_back({t, u < w});
        }
    }
    std::vector<std::vector<std::pair<uint32_t, int>>> next(count);  // neighbour, same way
    for (const auto& [pair, uses] : edges) {
        if (uses.size() == 2 && uses[0].first != uses[1].first) {
            const int same = uses[0].second == uses[1].second ? 1 : 0;
            next[uses[0].first].push_back({uses[1].first, same});
            next[uses[1].first].push_back({uses[0].first, same});
        }
    }
    std::vector<double> vote(count, 0.0);
    for (size_t t = 0; t < count; ++t) {
        const double* a = &m.positions[3 * m.triangles[3 * t]];
        const double* b = &m.positions[3 * m.triangles[3 * t + 1]];
        const double* c = &m.positions[3 * m.triangles[3 * t + 2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(l > 0.0)) {
            continue;
        }
        float plus[3], minus[3];
        for (int i = 0; i < 3; ++i) {
            const double mid = (a[i] + b[i] + c[i]) / 3.0;
            plus[i] = static_cast<float>(mid + step * n[i] / l);
            minus[i] = static_cast<float>(mid - step * n[i] / l);
        }
        const double d = (double(f(nullptr, minus[0], minus[1], minus[2])) -
                          f(nullptr, plus[0], plus[1], plus[2])) *
                         l;
        vote[t] = std::isfinite(d) ? d : 0.0;
    }
    std::vector<int> flip(count, -1);
    for (uint32_t seed = 0; seed < count; ++seed) {
        if (flip[seed] >= 0) {
            continue;
        }
        std::vector<uint32_t> part{seed};
        flip[seed] = 0;
        double sum = 0.0;
        for (size_t k = 0; k < part.size(); ++k) {
            const uint32_t t = part[k];
            sum += flip[t] ? -vote[t] : vote[t];
            for (const auto& [n, same] : next[t]) {
                if (flip[n] < 0) {
                    flip[n] = flip[t] ^ same;
                    part.push_back(n);
                }
            }
        }
        for (uint32_t t : part) {
            if (flip[t] ^ (sum < 0.0 ? 1 : 0)) {
                std::swap(m.triangles[3 * t + 1], m.triangles[3 * t + 2]);
            }
        }
    }
}

// A band of `segments` quadrilaterals around the z axis (radius 5, width 2), its cross-section
// turned by `halfTurns` half turns on the way round, each quadrilateral split in two triangles
// wound by the bits of `winding`.
WeldedMesh Band(int segments, int halfTurns, unsigned winding)
{
    WeldedMesh m;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * pi * i / segments, turn = halfTurns * a / 2;
        for (double side : {-1.0, 1.0}) {
            const double r = 5 + side * std::cos(turn);
            m.positions.insert(m.positions.end(),
                               {r * std::cos(a), r * std::sin(a), side * std::sin(turn)});
        }
    }
    const uint32_t n = static_cast<uint32_t>(segments);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = 2 * i, b = 2 * i + 1, c = 2 * ((i + 1) % n), d = c + 1;
        if (i + 1 == n && halfTurns % 2 != 0) {
            std::swap(c, d);  // the turned cross-section meets the first one the other way round
        }
        const std::array<uint32_t, 6> two = (winding >> (i % 32) & 1)
                                                ? std::array<uint32_t, 6>{a, b, d, a, d, c}
                                                : std::array<uint32_t, 6>{a, c, d, a, d, b};
        m.triangles.insert(m.triangles.end(), two.begin(), two.end());
    }
    return m;
}

// The square [-1, 1] x [0, 1] at z = 0 in cells x cells squares, two triangles each, wound by a
// fixed pattern.
WeldedMesh Sheet(int cells)
{
    WeldedMesh m;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            m.positions.insert(m.positions.end(), {-1.0 + 2.0 * i / cells, 1.0 * j / cells, 0.0});
        }
    }
    const uint32_t row = static_cast<uint32_t>(cells + 1);
    for (uint32_t j = 0; j < static_cast<uint32_t>(cells); ++j) {
        for (uint32_t i = 0; i < static_cast<uint32_t>(cells); ++i) {
            const uint32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            if ((i * 7 + j * 3) % 5 < 2) {
                m.triangles.insert(m.triangles.end(), {a, b, d, a, c, d});
            } else {
                m.triangles.insert(m.triangles.end(), {a, d, b, a, d, c});
            }
        }
    }
    return m;
}

// Sheet(cells) with edges of three and four triangles, and triangles that are not proper: over
// some squares a fin (a triangle standing on the square's diagonal) or a doubled triangle, and
// triangles with a corner twice (their edge of one vertex, and their edge used twice by them).
WeldedMesh FinnedSheet(int cells)
{
    WeldedMesh m = Sheet(cells);
    const size_t count = m.triangles.size() / 3;
    for (size_t t = 0; t < count; t += 2) {
        const uint32_t a = m.triangles[3 * t], b = m.triangles[3 * t + 1],
                       c = m.triangles[3 * t + 2];
        switch (t / 2 % 7) {
            case 1: {  // a fin on the diagonal
                const uint32_t top = static_cast<uint32_t>(m.positions.size() / 3);
                m.positions.insert(m.positions.end(),
                                   {m.positions[3 * a], m.positions[3 * a + 1], 1.0});
                m.triangles.insert(m.triangles.end(), {a, c, top});
                break;
            }
            case 3:
                m.triangles.insert(m.triangles.end(), {a, c, b});
                break;
            case 4:
                m.triangles.insert(m.triangles.end(), {b, b, c});
                break;
            case 6:
                m.triangles.insert(m.triangles.end(), {a, b, a});
                break;
            default:
                break;
        }
    }
    return m;
}

float MirroredZ(void*, float x, float, float z)
{
    return x < 0 ? z : -z;  // the two halves of the sheet vote against each other
}
// Votes of 2^60 against each other on the first two triangles of WalkOrderStrip, a vote of 1 on
// the third: summed in the walk's order the large ones cancel first and the small one decides,
// summed in the triangles' order the small one is lost in the rounding.
float WalkOrderVotes(void*, float x, float, float z)
{
    constexpr float kLarge = 1152921504606846976.0f;  // 2^60
    return x < 0.5f ? -kLarge * z : x < 1.0f ? kLarge * z : z;
}

// Three triangles of a strip in the plane z = 0, wound alike, numbered so that the walk from
// triangle 0 goes to triangle 2 before triangle 1.
WeldedMesh WalkOrderStrip()
{
    WeldedMesh m;
    m.positions = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0};
    m.triangles = {0, 2, 1, 2, 4, 3, 1, 2, 3};
    return m;
}

float Everywhere(void*, float, float, float)
{
    return 1.0f;
}
float InsideRadiusFive(void*, float x, float y, float)
{
    return 25.0f - x * x - y * y;
}

void ValuesOf(void* context, const float* x, const float* y, const float* z, int n, float* values)
{
    const PolygonizerValueFn f = *static_cast<const PolygonizerValueFn*>(context);
    for (int i = 0; i < n; ++i) {
        values[i] = f(nullptr, x[i], y[i], z[i]);
    }
}

// Parts that cannot be oriented consistently, or whose votes cancel, come out as the walk makes
// them; so do the easy ones, alone and on a team.
TEST(OrientOutward, EveryPartComesOutAsTheWalkMakesIt)
{
    struct Case
    {
        const char* name;
        WeldedMesh mesh;
        PolygonizerValueFn f;
    };
    const Case cases[] = {
        {"a one-sided band", Band(40, 1, 0x5A5A1234u), InsideRadiusFive},
        {"a band of three half turns", Band(57, 3, 0xF0F00F0Fu), InsideRadiusFive},
        {"a two-sided band", Band(40, 2, 0x13572468u), InsideRadiusFive},
        {"a sheet whose halves vote against each other", Sheet(24), MirroredZ},
        {"a sheet without a single vote", Sheet(9), Everywhere},
        {"a strip whose walk order decides the sign", WalkOrderStrip(), WalkOrderVotes},
        {"an ordinary sheet", Sheet(30), AboveZ},
        {"a sheet with fins, doubled and collapsed triangles", FinnedSheet(40), AboveZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeldedMesh want = c.mesh;
        WalkOrientation(want, c.f, 0.01);
        WeldedMesh alone = c.mesh;
        ASSERT_EQ(OrientOutward(alone, c.f, nullptr, 0.01), 1);
        EXPECT_EQ(alone.triangles, want.triangles);
        for (int threads : {2, 5}) {
            WorkerTeam team(threads);
            PolygonizerValueFn f = c.f;
            std::vector<void*> contexts(static_cast<size_t>(team.Size()), &f);
            WeldedMesh shared = c.mesh;
            ASSERT_EQ(OrientOutward(shared, ValuesOf, contexts.data(), team, 0.01), 1);
            EXPECT_EQ(shared.triangles, want.triangles) << threads << " threads";
        }
    }
}

// --- Polygonized solids -------------------------------------------------------------------

// What one polygonization of a solid needs: the function, and the stream its polygons go to.
struct Run
{
    float (*f)(float, float, float);
    PolygonStream stream;
};

float RunValue(void* context, float x, float y, float z)
{
    return static_cast<Run*>(context)->f(x, y, z);
}

void RunPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    AppendPolygon(static_cast<Run*>(context)->stream, x, y, z, n);
}

constexpr double kCx = 0.3, kCy = -0.2, kCz = 0.1;

float Sphere(float x, float y, float z)
{
    const double dx = x - kCx, dy = y - kCy, dz = z - kCz;
    return static_cast<float>(25.0 - (dx * dx + dy * dy + dz * dz));
}

// A ball of radius 5 with a spherical cavity of radius 2.5: inside where both hold.
float Shell(float x, float y, float z)
{
    const double r =
        std::sqrt((x - kCx) * (x - kCx) + (y - kCy) * (y - kCy) + (z - kCz) * (z - kCz));
    return static_cast<float>(std::min(5.0 - r, r - 2.5));
}

float Torus(float x, float y, float z)
{
    const double q = std::sqrt(double(x) * x + double(y) * y) - 5.0;
    return static_cast<float>(4.0 - (q * q + double(z) * z));
}

// Polygonizes [-10, 10]^3 with n cells per axis, welds and orients.
WeldedMesh MeshOf(float (*f)(float, float, float), int n)
{
    Run run{f, {}};
    Polygonizer p;
    PolygonizerSetup(p, -10, 10, -10, 10, -10, 10, n, n, n, RunPolygon, RunValue, nullptr, &run);
    EXPECT_EQ(Polygonize(p), 1);
    WeldedMesh mesh;
    EXPECT_EQ(WeldPolygons(run.stream, kWeldDistance, mesh), 1);
    EXPECT_EQ(OrientOutward(mesh, RunValue, &run, 0.1 * 20.0 / n), 1);
    return mesh;
}

struct MeshFacts
{
    bool closed = true;      // every edge has exactly two triangles
    bool consistent = true;  // and they run it in opposite directions
    bool balanced = true;    // every directed edge is run as often the other way
    long long euler = 0;     // V - E + F
    double volume = 0;       // by the divergence theorem; positive for outward normals
};

MeshFacts Inspect(const WeldedMesh& m)
{
    MeshFacts facts;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> undirected;
    const size_t count = m.triangles.size() / 3;
    for (size_t t = 0; t < count; ++t) {
        const std::uint32_t* v = &m.triangles[3 * t];
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = v[e], b = v[(e + 1) % 3];
            ++directed[{a, b}];
            ++undirected[{std::min(a, b), std::max(a, b)}];
        }
        const double* a = &m.positions[3 * v[0]];
        const double* b = &m.positions[3 * v[1]];
        const double* c = &m.positions[3 * v[2]];
        facts.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                         a[2] * (b[0] * c[1] - b[1] * c[0])) /
                        6.0;
    }
    for (const auto& [edge, uses] : undirected) {
        facts.closed = facts.closed && uses == 2;
    }
    for (const auto& [edge, uses] : directed) {
        facts.consistent = facts.consistent && uses == 1;
        const auto back = directed.find({edge.second, edge.first});
        facts.balanced = facts.balanced && back != directed.end() && back->second == uses;
    }
    facts.euler = static_cast<long long>(m.positions.size() / 3) -
                  static_cast<long long>(undirected.size()) + static_cast<long long>(count);
    return facts;
}

TEST(PolygonizedMesh, SphereIsClosedOutwardAndOfTheRightVolume)
{
    const double pi = std::acos(-1.0);
    for (int n : {20, 25, 40, 64}) {
        SCOPED_TRACE("cells per axis " + std::to_string(n));
        const WeldedMesh m = MeshOf(Sphere, n);
        ASSERT_FALSE(m.triangles.empty());
        const MeshFacts facts = Inspect(m);
        EXPECT_TRUE(facts.closed);
        EXPECT_TRUE(facts.consistent);
        EXPECT_EQ(facts.euler, 2);
        EXPECT_NEAR(facts.volume / (4.0 / 3.0 * pi * 125.0), 1.0, 0.03);
        const double cell = 20.0 / n;
        for (size_t t = 0; t < m.triangles.size() / 3; ++t) {
            const std::uint32_t* v = &m.triangles[3 * t];
            const double* a = &m.positions[3 * v[0]];
            const double* b = &m.positions[3 * v[1]];
            const double* c = &m.positions[3 * v[2]];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double nrm[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                   u[0] * w[1] - u[1] * w[0]};
            const double out[3] = {a[0] - kCx, a[1] - kCy, a[2] - kCz};
            ASSERT_GT(nrm[0] * out[0] + nrm[1] * out[1] + nrm[2] * out[2], 0.0) << "triangle " << t;
        }
        for (size_t i = 0; i < m.positions.size(); i += 3) {
            const double r = std::hypot(m.positions[i] - kCx, m.positions[i + 1] - kCy,
                                        m.positions[i + 2] - kCz);
            ASSERT_NEAR(r, 5.0, cell);
        }
    }
}

TEST(PolygonizedMesh, CavityFacesInwardAndTorusHasGenusOne)
{
    const double pi = std::acos(-1.0);
    const WeldedMesh shell = MeshOf(Shell, 40);
    const MeshFacts shellFacts = Inspect(shell);
    EXPECT_TRUE(shellFacts.closed);
    EXPECT_TRUE(shellFacts.consistent);
    EXPECT_EQ(shellFacts.euler, 4);  // two spheres
    // Outward normals on both surfaces: the cavity's volume counts negative.
    EXPECT_NEAR(shellFacts.volume / (4.0 / 3.0 * pi * (125.0 - 15.625)), 1.0, 0.05);

    for (int n : {25, 64}) {
        SCOPED_TRACE("cells per axis " + std::to_string(n));
        const MeshFacts torus = Inspect(MeshOf(Torus, n));
        EXPECT_TRUE(torus.closed);
        EXPECT_TRUE(torus.consistent);
        EXPECT_EQ(torus.euler, 0);
        EXPECT_NEAR(torus.volume / (2.0 * pi * pi * 5.0 * 4.0), 1.0, 0.05);
    }
}

void RunValues(void* context, const float* x, const float* y, const float* z, int n, float* values)
{
    for (int i = 0; i < n; ++i) {
        values[i] = RunValue(context, x[i], y[i], z[i]);
    }
}

// A team's weld and orientation give the one-thread mesh, triangle for triangle.
TEST(PolygonizedMesh, ShellIsTheSameOnATeam)
{
    struct Run run
    {
        Shell, {}
    };
    Polygonizer p;
    PolygonizerSetup(p, -10, 10, -10, 10, -10, 10, 48, 40, 44, RunPolygon, RunValue, nullptr, &run);
    ASSERT_EQ(Polygonize(p), 1);
    WeldedMesh alone;
    ASSERT_EQ(WeldPolygons(run.stream, kWeldDistance, alone), 1);
    ASSERT_EQ(OrientOutward(alone, RunValue, &run, 0.04), 1);
    WorkerTeam team(6);
    std::vector<void*> contexts(static_cast<size_t>(team.Size()), &run);  // RunValue keeps no state
    WeldedMesh shared;
    ASSERT_EQ(WeldPolygons(run.stream, kWeldDistance, shared, team), 1);
    ASSERT_EQ(OrientOutward(shared, RunValues, contexts.data(), team, 0.04), 1);
    EXPECT_EQ(shared.positions, alone.positions);
    EXPECT_EQ(shared.triangles, alone.triangles);
    EXPECT_TRUE(Inspect(shared).consistent);
}

// The cell (1, 1, 1) of a 3 x 3 x 3 grid over [0, 3]^3 with its corners inside where the bits of
// mask say (bit 0 x, bit 1 y, bit 2 z offset from the cell's low corner), every other grid point
// outside. The corner magnitudes are distinct powers of two, so the crossings lie off the edge
// midpoints and no face is a saddle whose centre value is an exact tie (four corners summing to
// zero), which the two cells sharing the face would round differently.
float MaskedGridValue(int mask, int i, int j, int k)
{
    if (i < 1 || i > 2 || j < 1 || j > 2 || k < 1 || k > 2) {
        return -1.0f;
    }
    const int corner = (i - 1) | (j - 1) << 1 | (k - 1) << 2;
    const float magnitude = static_cast<float>(1 << corner) / 16.0f;
    return (mask >> corner & 1) != 0 ? magnitude : -magnitude;
}

// The grid values, trilinearly interpolated between the grid points (where the orientation
// probes), outside beyond the grid.
float MaskedCell(void* context, float x, float y, float z)
{
    const int mask = *static_cast<const int*>(context);
    const float p[3] = {x, y, z};
    int base[3];
    float t[3];
    for (int a = 0; a < 3; ++a) {
        if (!(p[a] >= 0.0f && p[a] <= 3.0f)) {
            return -1.0f;
        }
        base[a] = std::min(static_cast<int>(p[a]), 2);
        t[a] = p[a] - static_cast<float>(base[a]);
    }
    float value = 0.0f;
    for (int c = 0; c < 8; ++c) {
        const int d[3] = {c & 1, c >> 1 & 1, c >> 2 & 1};
        float w = 1.0f;
        for (int a = 0; a < 3; ++a) {
            w *= d[a] != 0 ? t[a] : 1.0f - t[a];
        }
        value += w * MaskedGridValue(mask, base[0] + d[0], base[1] + d[1], base[2] + d[2]);
    }
    return value;
}

struct MaskedRun
{
    int mask = 0;
    PolygonStream stream;
};

void MaskedPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    AppendPolygon(static_cast<MaskedRun*>(context)->stream, x, y, z, n);
}

// All 256 sign patterns of a cell's corners: the polygons of the cell and its neighbours close
// around the inside corners without a hole and can be wound alike, outward. Every edge has two
// triangles, except where two inside corners lie diagonally on a z face and the loops of both
// cells that share the face are split along a chord in the face: there the two sides touch, that
// edge has four triangles, and the surface stays closed in the sense that each edge is run as
// often both ways.
TEST(PolygonizedMesh, EveryCornerSignPatternGivesClosedConsistentPolygons)
{
    const std::set<int> touchingInAZFace = {6, 38, 45, 70, 96, 97, 134, 166, 198};
    for (int mask = 0; mask < 256; ++mask) {
        SCOPED_TRACE("inside corners mask " + std::to_string(mask));
        MaskedRun run;
        run.mask = mask;
        Polygonizer p;
        PolygonizerSetup(
            p, 0, 3, 0, 3, 0, 3, 3, 3, 3, MaskedPolygon,
            [](void* c, float x, float y, float z) {
                return MaskedCell(&static_cast<MaskedRun*>(c)->mask, x, y, z);
            },
            nullptr, &run);
        ASSERT_EQ(Polygonize(p), 1);
        WeldedMesh mesh;
        ASSERT_EQ(WeldPolygons(run.stream, kWeldDistance, mesh), 1);
        if (mask == 0) {
            EXPECT_TRUE(mesh.triangles.empty());
            continue;
        }
        ASSERT_FALSE(mesh.triangles.empty());
        // Every triangle is kept: no crossing lies near another here.
        EXPECT_EQ(mesh.triangles.size() / 3, run.stream.triangles + 2 * run.stream.quads);
        const bool manifold = touchingInAZFace.count(mask) == 0;
        EXPECT_EQ(Inspect(mesh).closed, manifold);
        // The emitted winding is not consistent from cell to cell; the orientation makes it so
        // (which a surface with a lone edge or a fold would not allow) and outward.
        ASSERT_EQ(OrientOutward(mesh, MaskedCell, &run.mask, 0.1), 1);
        const MeshFacts facts = Inspect(mesh);
        EXPECT_TRUE(facts.balanced);
        EXPECT_EQ(facts.closed, manifold);
        EXPECT_EQ(facts.consistent, manifold);
        EXPECT_GT(facts.volume, 0.0);
    }
}

// With 0.5-unit cells the torus tube touches grid points with the value 0 on its top and bottom
// circles: there the surface is a fin thinner than the coincidence distance, and its two sides
// weld into one edge. The mesh stays closed and oriented (each edge run as often both ways) and
// keeps its volume, though such an edge has four triangles.
TEST(PolygonizedMesh, TangentFinStaysClosed)
{
    const double pi = std::acos(-1.0);
    const MeshFacts torus = Inspect(MeshOf(Torus, 40));
    EXPECT_TRUE(torus.balanced);
    EXPECT_NEAR(torus.volume / (2.0 * pi * pi * 5.0 * 4.0), 1.0, 0.05);
}

}  // namespace
}  // namespace quarvel
