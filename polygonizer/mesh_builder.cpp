#include "polygonizer/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

namespace quarvel {

namespace {

// Parent links of a union-find forest over vertex ids.
class DisjointSets
{
public:
    explicit DisjointSets(std::size_t n) : m_parent(n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            m_parent[i] = static_cast<std::uint32_t>(i);
        }
    }
    std::uint32_t Find(std::uint32_t i)
    {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }
    void Join(std::uint32_t a, std::uint32_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b) {
            m_parent[std::max(a, b)] = std::min(a, b);
        }
    }

private:
    std::vector<std::uint32_t> m_parent;
};

struct BucketKey
{
    std::int64_t x, y, z;
    bool operator==(const BucketKey& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator<(const BucketKey& o) const
    {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        return z < o.z;
    }
};

struct BucketKeyHash
{
    std::size_t operator()(const BucketKey& k) const
    {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// Bucket index of a coordinate; clamped so that far-out coordinates stay representable (they
// share a bucket, and the distance test still decides).
std::int64_t BucketOf(double v, double distance)
{
    const double b = std::floor(v / distance);
    constexpr double kLimit = 4.0e18;
    if (!(b > -kLimit))
        return static_cast<std::int64_t>(-kLimit);
    if (!(b < kLimit))
        return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(b);
}

bool Finite(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

int WeldPolygonsImpl(const PolygonStream& stream, double distance, WeldedMesh& mesh)
{
    // Stream vertices of the polygons that have finite coordinates, in stream order.
    std::vector<std::uint32_t> polygonFirst;  // first vertex of each kept polygon
    std::vector<unsigned char> polygonCount;
    const std::size_t total = stream.coords.size() / 3;
    if (total >= std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    std::size_t v = 0;
    for (unsigned char n : stream.counts) {
        if (v + n > total) {
            break;
        }
        bool finite = true;
        for (unsigned i = 0; i < n; ++i) {
            finite = finite && Finite(&stream.coords[3 * (v + i)]);
        }
        if (finite) {
            polygonFirst.push_back(static_cast<std::uint32_t>(v));
            polygonCount.push_back(n);
        }
        v += n;
    }
    const auto at = [&](std::uint32_t i) {
        return &stream.coords[3 * static_cast<std::size_t>(i)];
    };

    // Exact duplicates first: most crossings arrive two to four times.
    std::vector<std::uint32_t> order;
    for (std::size_t p = 0; p < polygonFirst.size(); ++p) {
        for (unsigned i = 0; i < polygonCount[p]; ++i) {
            order.push_back(polygonFirst[p] + i);
        }
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const double* pa = at(a);
        const double* pb = at(b);
        if (pa[0] != pb[0])
            return pa[0] < pb[0];
        if (pa[1] != pb[1])
            return pa[1] < pb[1];
        if (pa[2] != pb[2])
            return pa[2] < pb[2];
        return a < b;
    });
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> uniqueOf(total, kNone);  // stream vertex -> unique point
    std::vector<std::uint32_t> uniqueFirst;             // unique point -> a stream vertex
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double* p = at(order[i]);
        if (i == 0 || !std::equal(p, p + 3, at(order[i - 1]))) {
            uniqueFirst.push_back(order[i]);
        }
        uniqueOf[order[i]] = static_cast<std::uint32_t>(uniqueFirst.size() - 1);
    }

    // Close points: buckets of side `distance`, so every partner lies in one of 27 buckets.
    const std::size_t uniqueCount = uniqueFirst.size();
    std::vector<BucketKey> keys(uniqueCount);
    for (std::size_t u = 0; u < uniqueCount; ++u) {
        const double* p = at(uniqueFirst[u]);
        keys[u] = {BucketOf(p[0], distance), BucketOf(p[1], distance), BucketOf(p[2], distance)};
    }
    std::vector<std::uint32_t> byBucket(uniqueCount);
    for (std::size_t u = 0; u < uniqueCount; ++u) {
        byBucket[u] = static_cast<std::uint32_t>(u);
    }
    std::sort(byBucket.begin(), byBucket.end(), [&](std::uint32_t a, std::uint32_t b) {
        return keys[a] < keys[b] || (keys[a] == keys[b] && a < b);
    });
    std::unordered_map<BucketKey, std::pair<std::uint32_t, std::uint32_t>, BucketKeyHash> buckets;
    buckets.reserve(uniqueCount);
    for (std::size_t i = 0; i < uniqueCount;) {
        std::size_t j = i;
        while (j < uniqueCount && keys[byBucket[j]] == keys[byBucket[i]]) {
            ++j;
        }
        buckets.emplace(keys[byBucket[i]], std::make_pair(static_cast<std::uint32_t>(i),
                                                          static_cast<std::uint32_t>(j)));
        i = j;
    }
    DisjointSets sets(uniqueCount);
    for (std::size_t u = 0; u < uniqueCount; ++u) {
        const double* p = at(uniqueFirst[u]);
        for (int ox = -1; ox <= 1; ++ox) {
            for (int oy = -1; oy <= 1; ++oy) {
                for (int oz = -1; oz <= 1; ++oz) {
                    auto found = buckets.find({keys[u].x + ox, keys[u].y + oy, keys[u].z + oz});
                    if (found == buckets.end()) {
                        continue;
                    }
                    for (std::uint32_t i = found->second.first; i < found->second.second; ++i) {
                        const std::uint32_t w = byBucket[i];
                        if (w <= u) {
                            continue;
                        }
                        const double* q = at(uniqueFirst[w]);
                        if (std::fabs(p[0] - q[0]) < distance &&
                            std::fabs(p[1] - q[1]) < distance &&
                            std::fabs(p[2] - q[2]) < distance) {
                            sets.Join(static_cast<std::uint32_t>(u), w);
                        }
                    }
                }
            }
        }
    }

    // Mesh vertices in order of first use by a kept triangle, each at the position of that use.
    std::vector<std::uint32_t> meshIndex(uniqueCount, kNone);  // root -> mesh vertex
    const auto vertexOf = [&](std::uint32_t root, std::uint32_t streamVertex) {
        if (meshIndex[root] == kNone) {
            meshIndex[root] = static_cast<std::uint32_t>(mesh.positions.size() / 3);
            const double* p = at(streamVertex);
            mesh.positions.insert(mesh.positions.end(), p, p + 3);
        }
        return meshIndex[root];
    };
    for (std::size_t p = 0; p < polygonFirst.size(); ++p) {
        std::uint32_t roots[4];
        for (unsigned i = 0; i < polygonCount[p]; ++i) {
            roots[i] = sets.Find(uniqueOf[polygonFirst[p] + i]);
        }
        const int splits = polygonCount[p] == 4 ? 2 : 1;
        for (int s = 0; s < splits; ++s) {
            const int corner[3] = {0, 1 + s, 2 + s};
            const std::uint32_t a = roots[corner[0]];
            const std::uint32_t b = roots[corner[1]];
            const std::uint32_t c = roots[corner[2]];
            if (a == b || b == c || a == c) {
                continue;  // collapsed by the welding
            }
            for (int i = 0; i < 3; ++i) {
                mesh.triangles.push_back(vertexOf(
                    roots[corner[i]], polygonFirst[p] + static_cast<std::uint32_t>(corner[i])));
            }
        }
    }
    return 1;
}

void Cross(const double* a, const double* b, const double* c, double* n)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
}

int OrientOutwardImpl(WeldedMesh& mesh, PolygonizerValueFn value, void* context, double step)
{
    const std::size_t count = mesh.triangles.size() / 3;
    std::uint32_t* tri = mesh.triangles.data();
    const double* pos = mesh.positions.data();

    // What the function says about each triangle as wound now: > 0 when its normal points to
    // lower values, scaled by the triangle's area.
    std::vector<double> vote(count, 0.0);
    for (std::size_t t = 0; t < count; ++t) {
        const double* a = pos + 3 * tri[3 * t];
        const double* b = pos + 3 * tri[3 * t + 1];
        const double* c = pos + 3 * tri[3 * t + 2];
        double n[3];
        Cross(a, b, c, n);
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0.0) || !std::isfinite(len)) {
            continue;
        }
        double plus[3], minus[3];
        for (int i = 0; i < 3; ++i) {
            const double m = (a[i] + b[i] + c[i]) / 3.0;
            plus[i] = m + step * n[i] / len;
            minus[i] = m - step * n[i] / len;
        }
        const double fPlus = value(context, static_cast<float>(plus[0]),
                                   static_cast<float>(plus[1]), static_cast<float>(plus[2]));
        const double fMinus = value(context, static_cast<float>(minus[0]),
                                    static_cast<float>(minus[1]), static_cast<float>(minus[2]));
        const double d = (fMinus - fPlus) * len;
        if (std::isfinite(d)) {
            vote[t] = d;
        }
    }

    // Edges shared by exactly two triangles join them; the neighbour must run the edge the other
    // way round.
    struct EdgeUse
    {
        std::uint32_t lo, hi, tri;
        bool forward;
    };
    std::vector<EdgeUse> edges;
    edges.reserve(3 * count);
    for (std::size_t t = 0; t < count; ++t) {
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t u = tri[3 * t + e];
            const std::uint32_t w = tri[3 * t + (e + 1) % 3];
            edges.push_back({std::min(u, w), std::max(u, w), static_cast<std::uint32_t>(t), u < w});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const EdgeUse& a, const EdgeUse& b) {
        if (a.lo != b.lo)
            return a.lo < b.lo;
        if (a.hi != b.hi)
            return a.hi < b.hi;
        return a.tri < b.tri;
    });
    // Up to three neighbours per triangle; `same` is 1 when the pair runs the edge the same way.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> neighbour(3 * count, kNone);
    std::vector<unsigned char> same(3 * count, 0);
    std::vector<unsigned char> used(count, 0);
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j].lo == edges[i].lo && edges[j].hi == edges[i].hi) {
            ++j;
        }
        if (j - i == 2) {
            const EdgeUse& a = edges[i];
            const EdgeUse& b = edges[i + 1];
            const unsigned char s = a.forward == b.forward ? 1 : 0;
            if (a.tri != b.tri && used[a.tri] < 3 && used[b.tri] < 3) {
                neighbour[3 * a.tri + used[a.tri]] = b.tri;
                same[3 * a.tri + used[a.tri]++] = s;
                neighbour[3 * b.tri + used[b.tri]] = a.tri;
                same[3 * b.tri + used[b.tri]++] = s;
            }
        }
        i = j;
    }

    // Each connected part: consistent flips relative to its first triangle, then the part's vote.
    std::vector<signed char> flip(count, -1);  // -1 not reached yet, else 0 or 1
    std::vector<std::uint32_t> part;
    for (std::size_t seed = 0; seed < count; ++seed) {
        if (flip[seed] >= 0) {
            continue;
        }
        part.clear();
        part.push_back(static_cast<std::uint32_t>(seed));
        flip[seed] = 0;
        double sum = 0.0;
        for (std::size_t k = 0; k < part.size(); ++k) {
            const std::uint32_t t = part[k];
            sum += flip[t] ? -vote[t] : vote[t];
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t n = neighbour[3 * t + e];
                if (n != kNone && flip[n] < 0) {
                    flip[n] = static_cast<signed char>(flip[t] ^ same[3 * t + e]);
                    part.push_back(n);
                }
            }
        }
        const signed char invert = sum < 0.0 ? 1 : 0;
        for (std::uint32_t t : part) {
            if (flip[t] ^ invert) {
                std::swap(tri[3 * t + 1], tri[3 * t + 2]);
            }
        }
    }
    return 1;
}

}  // namespace

void AppendPolygon(PolygonStream& stream, const double* x, const double* y, const double* z, int n)
{
    if (n != 3 && n != 4) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        stream.coords.insert(stream.coords.end(), {x[i], y[i], z[i]});
    }
    stream.counts.push_back(static_cast<unsigned char>(n));
    if (n == 3) {
        ++stream.triangles;
    } else {
        ++stream.quads;
    }
}

int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh)
{
    mesh.positions.clear();
    mesh.triangles.clear();
    if (!(distance > 0.0)) {
        return 0;
    }
    try {
        if (WeldPolygonsImpl(stream, distance, mesh)) {
            return 1;
        }
    } catch (const std::bad_alloc&) {
    }
    mesh.positions.clear();
    mesh.triangles.clear();
    return 0;
}

int OrientOutward(WeldedMesh& mesh, PolygonizerValueFn value, void* context, double step)
{
    if (value == nullptr) {
        return 0;
    }
    try {
        // Flips happen only after every allocation, so a failure leaves the mesh as it was.
        return OrientOutwardImpl(mesh, value, context, step);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace quarvel
