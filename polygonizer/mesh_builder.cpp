#include "polygonizer/mesh_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace quarvel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kTagMask = 0xFFFFFFFF00000000ull;

// Items per block of a team step: small enough to share out among many workers, large enough that
// handing out a block costs nothing next to its work.
constexpr std::size_t kPolygonGrain = 4096;
constexpr std::size_t kItemGrain = 16384;
constexpr std::size_t kVoteGrain = 512;  // triangles, two function values each
constexpr int kVoteBatch = 128;          // triangles per call for their values

// Buckets of close points have a side of several welding distances: large enough that most
// points lie farther than the distance from every face of their bucket and need no neighbouring
// bucket (7 in 10 at this side), small enough to hold few points at fine grids (at cells of 0.02
// units, about one crossing). Not a round number, so that grid planes at round coordinates do not
// all lie on bucket faces.
constexpr double kBucketScale = 15.7;

// Entries of the welder's cache of recent points. A crossing's copies come from neighbouring cells,
// mostly within a few hundred stream vertices of each other, so a small direct-mapped table that
// stays in the processor's cache finds most of them without touching the large table.
constexpr std::size_t kRecentPoints = 8192;

template <typename T>
std::unique_ptr<T[]> Uninitialised(std::size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

// Exclusive prefix sums in place; returns the total.
std::uint64_t PrefixSums(std::vector<std::uint64_t>& counts)
{
    std::uint64_t sum = 0;
    for (std::uint64_t& c : counts) {
        const std::uint64_t v = c;
        c = sum;
        sum += v;
    }
    return sum;
}

std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;  // the finaliser of MurmurHash3
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// The three coordinates' bits: exact copies are bit for bit the same (a -0 and a +0 are two
// points here, which the distance test then joins, so a vertex keeps the sign it was given).
struct PointKey
{
    std::uint64_t bits[3];
    explicit PointKey(const double* p) { std::memcpy(bits, p, sizeof bits); }
    std::uint64_t Hash() const
    {
        return Mix(bits[0] * 0x9E3779B97F4A7C15ull ^ bits[1] * 0xC2B2AE3D27D4EB4Full ^
                   bits[2] * 0x165667B19E3779F9ull);
    }
    bool Is(const double* p) const { return std::memcmp(bits, p, sizeof bits) == 0; }
};

// Bucket index of a coordinate; clamped so that far-out coordinates stay representable (they
// share a bucket, and the distance test still decides). Monotone in v, which is what makes the
// neighbour search complete.
std::int64_t BucketOf(double v, double inverseSide)
{
    const double b = std::floor(v * inverseSide);
    constexpr double kLimit = 4.0e18;
    if (!(b > -kLimit))
        return static_cast<std::int64_t>(-kLimit);
    if (!(b < kLimit))
        return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(b);
}

std::uint64_t BucketHash(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return Mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
               static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
               static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull);
}

std::uint64_t BucketHashOf(const double* p, double inverseSide)
{
    return BucketHash(BucketOf(p[0], inverseSide), BucketOf(p[1], inverseSide),
                      BucketOf(p[2], inverseSide));
}

// Slot and tag of a hash in a table of 2^bits slots: the slot from the high bits, the tag (never
// 0, so that no entry is an empty slot) from the low ones.
std::size_t Home(std::uint64_t hash, int bits)
{
    return static_cast<std::size_t>(hash >> (64 - bits));
}
std::uint64_t Tag(std::uint64_t hash)
{
    return (hash << 32 | 1ull << 32) & kTagMask;
}

bool Finite(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool Close(const double* p, const double* q, double distance)
{
    return std::fabs(p[0] - q[0]) < distance && std::fabs(p[1] - q[1]) < distance &&
           std::fabs(p[2] - q[2]) < distance;
}

// Lowers target to value if value is smaller; plain when no other thread can touch it.
template <bool kShared>
void LowerTo(std::uint64_t& target, std::uint64_t value)
{
    if constexpr (kShared) {
        std::atomic_ref<std::uint64_t> ref(target);
        std::uint64_t current = ref.load(std::memory_order_relaxed);
        while (value < current &&
               !ref.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
        }
    } else {
        target = std::min(target, value);
    }
}

}  // namespace

PolygonWelder::PolygonWelder(double distance) : m_distance(distance)
{
    if (distance > 0.0 && std::isfinite(distance)) {
        m_inverseSide = 1.0 / (distance * kBucketScale);
        if (!(m_inverseSide > 0.0)) {
            m_inverseSide = 1.0 / distance;  // a side too large for a double
        }
    }
}

bool PolygonWelder::GrowPoints()
{
    const int bits = std::max(10, m_pointBits + 1);
    std::vector<std::uint64_t> slots(std::size_t{1} << bits, 0);
    const std::size_t points = m_points.size() / 3;
    for (std::size_t k = 0; k < points; ++k) {
        const std::uint64_t hash = PointKey(&m_points[3 * k]).Hash();
        std::size_t slot = Home(hash, bits);
        while (slots[slot] != 0) {
            slot = (slot + 1) & (slots.size() - 1);
        }
        slots[slot] = Tag(hash) | k;
    }
    m_pointSlots.swap(slots);
    m_pointBits = bits;
    return true;
}

bool PolygonWelder::GrowBuckets()
{
    // The lists are made again: two buckets that shared a list (same home and tag) may part.
    const int bits = std::max(10, m_bucketBits + 1);
    std::vector<std::uint64_t> slots(std::size_t{1} << bits, 0);
    const std::size_t points = m_points.size() / 3;
    for (std::size_t k = 0; k < points; ++k) {
        const std::uint64_t hash = BucketHashOf(&m_points[3 * k], m_inverseSide);
        const std::uint64_t tag = Tag(hash);
        std::size_t slot = Home(hash, bits);
        while (slots[slot] != 0 && (slots[slot] & kTagMask) != tag) {
            slot = (slot + 1) & (slots.size() - 1);
        }
        m_next[k] = slots[slot] == 0 ? kNone : static_cast<std::uint32_t>(slots[slot]);
        slots[slot] = tag | k;
    }
    m_bucketSlots.swap(slots);
    m_bucketBits = bits;
    m_occupied.assign(m_bucketSlots.size() / 8, 0);  // eight bits per slot
    for (std::size_t k = 0; k < points; ++k) {
        MarkOccupied(BucketHashOf(&m_points[3 * k], m_inverseSide));
    }
    return true;
}

// The point that p is an exact copy of, made when p is new: then joined with every earlier point
// closer than the distance. A partner q of p (|q - p| < distance in every coordinate) lies, per
// axis, in a bucket between those of p - distance and p + distance, because the bucket index is
// monotone in the coordinate and so is rounding: one or two buckets per axis, mostly one.
std::uint32_t PolygonWelder::PointOf(const double* p, std::uint64_t hash, std::uint64_t bucketHash)
{
    const PointKey key(p);
    const std::uint64_t tag = Tag(hash);
    std::uint64_t& recent = m_recent[hash & (kRecentPoints - 1)];
    if ((recent & kTagMask) == tag) {
        const std::uint32_t k = static_cast<std::uint32_t>(recent);
        if (key.Is(&m_points[3 * static_cast<std::size_t>(k)])) {
            return k;
        }
    }
    const std::size_t mask = m_pointSlots.size() - 1;
    std::size_t slot = Home(hash, m_pointBits);
    for (; m_pointSlots[slot] != 0; slot = (slot + 1) & mask) {
        const std::uint64_t word = m_pointSlots[slot];
        if ((word & kTagMask) == tag) {
            const std::uint32_t k = static_cast<std::uint32_t>(word);
            if (key.Is(&m_points[3 * static_cast<std::size_t>(k)])) {
                recent = word;
                return k;
            }
        }
    }
    const std::uint32_t k = static_cast<std::uint32_t>(m_points.size() / 3);
    m_points.insert(m_points.end(), p, p + 3);
    m_parent.push_back(k);
    m_next.push_back(kNone);
    m_pointSlots[slot] = tag | k;
    recent = tag | k;
    if (2 * (static_cast<std::size_t>(k) + 1) > m_pointSlots.size()) {
        GrowPoints();
    }
    if (m_inverseSide == 0.0) {
        return k;  // an infinite distance: Finish joins everything
    }

    const double d = m_distance;
    std::int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = BucketOf(p[a] - d, m_inverseSide);
        hi[a] = BucketOf(p[a] + d, m_inverseSide);
    }
    const std::size_t bucketMask = m_bucketSlots.size() - 1;
    for (std::int64_t bx = lo[0]; bx <= hi[0]; ++bx) {
        for (std::int64_t by = lo[1]; by <= hi[1]; ++by) {
            for (std::int64_t bz = lo[2]; bz <= hi[2]; ++bz) {
                const std::uint64_t h = BucketHash(bx, by, bz);
                if (!MaybeOccupied(h)) {
                    continue;  // the usual case: no point in that bucket yet
                }
                const std::uint64_t t = Tag(h);
                std::size_t s = Home(h, m_bucketBits);
                while (m_bucketSlots[s] != 0 && (m_bucketSlots[s] & kTagMask) != t) {
                    s = (s + 1) & bucketMask;
                }
                for (std::uint32_t w = m_bucketSlots[s] == 0
                                           ? kNone
                                           : static_cast<std::uint32_t>(m_bucketSlots[s]);
                     w != kNone; w = m_next[w]) {
                    if (!Close(p, &m_points[3 * static_cast<std::size_t>(w)], d)) {
                        continue;
                    }
                    // Join: the larger root goes under the smaller, so every parent is at most
                    // its child.
                    std::uint32_t a = k, b = w;
                    while (m_parent[a] != a) {
                        a = m_parent[a] = m_parent[m_parent[a]];
                    }
                    while (m_parent[b] != b) {
                        b = m_parent[b] = m_parent[m_parent[b]];
                    }
                    if (a != b) {
                        m_parent[std::max(a, b)] = std::min(a, b);
                    }
                }
            }
        }
    }
    // Into its own bucket's list, after the search (it is no partner of itself).
    const std::uint64_t t = Tag(bucketHash);
    std::size_t s = Home(bucketHash, m_bucketBits);
    while (m_bucketSlots[s] != 0 && (m_bucketSlots[s] & kTagMask) != t) {
        s = (s + 1) & bucketMask;
    }
    m_next[k] = m_bucketSlots[s] == 0 ? kNone : static_cast<std::uint32_t>(m_bucketSlots[s]);
    m_bucketSlots[s] = t | k;
    MarkOccupied(bucketHash);
    if (2 * (static_cast<std::size_t>(k) + 1) > m_bucketSlots.size()) {
        GrowBuckets();
    }
    return k;
}

void PolygonWelder::Add(const double* x, const double* y, const double* z, int n)
{
    if (n != 3 && n != 4) {
        return;
    }
    m_streamVertices += static_cast<std::size_t>(n);
    Pending polygon;
    for (int i = 0; i < n; ++i) {
        if (!Finite(x[i], y[i], z[i])) {
            return;
        }
        polygon.p[i][0] = x[i];
        polygon.p[i][1] = y[i];
        polygon.p[i][2] = z[i];
    }
    polygon.n = static_cast<unsigned char>(n);
    if (m_pending.empty()) {
        m_pending.reserve(kPendingPolygons);
    }
    m_pending.push_back(polygon);
    if (m_pending.size() == kPendingPolygons) {
        Flush();
    }
}

// The pending polygons in order. Their vertices' table slots are asked for first, all at once,
// so that the processor fetches them side by side instead of one miss after another.
void PolygonWelder::Flush()
{
    if (m_pending.empty()) {
        return;
    }
    if (m_pointSlots.empty()) {
        m_recent.assign(kRecentPoints, 0);
        GrowPoints();
        GrowBuckets();
    }
    std::uint64_t hashes[kPendingPolygons][4];
    std::uint64_t bucketHashes[kPendingPolygons][4];
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        for (int j = 0; j < m_pending[i].n; ++j) {
            const double* p = m_pending[i].p[j];
            hashes[i][j] = PointKey(p).Hash();
            bucketHashes[i][j] = BucketHashOf(p, m_inverseSide);
            __builtin_prefetch(&m_pointSlots[Home(hashes[i][j], m_pointBits)]);
            __builtin_prefetch(&m_bucketSlots[Home(bucketHashes[i][j], m_bucketBits)]);
        }
    }
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        std::uint32_t corners[4] = {kNone, kNone, kNone, kNone};
        for (int j = 0; j < m_pending[i].n; ++j) {
            corners[j] = PointOf(m_pending[i].p[j], hashes[i][j], bucketHashes[i][j]);
        }
        m_corners.insert(m_corners.end(), corners, corners + 4);
        m_counts.push_back(m_pending[i].n);
    }
    m_pending.clear();
}

namespace {

// The numbering half of the weld, over the welder's polygons (four point numbers each, count
// 3 or 4) and the roots of their points.
template <bool kShared>
void NumberMesh(const std::uint32_t* corners, const unsigned char* counts, std::size_t polygons,
                const double* points, const std::uint32_t* root, std::size_t pointCount,
                WeldedMesh& mesh, WorkerTeam& team)
{
    const auto keeps = [](const std::uint32_t* roots, int split) {
        const std::uint32_t a = roots[0], b = roots[1 + split], c = roots[2 + split];
        return a != b && b != c && a != c;  // else collapsed by the welding
    };
    const auto rootsOf = [&](std::size_t p, std::uint32_t* roots) {
        for (unsigned i = 0; i < counts[p]; ++i) {
            roots[i] = root[corners[4 * p + i]];
        }
    };
    // Kept triangles per block of polygons, then where each block's triangles begin.
    std::vector<std::uint64_t> blockTriangles((polygons + kPolygonGrain - 1) / kPolygonGrain, 0);
    team.ForBlocks(polygons, kPolygonGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t count = 0;
        for (std::size_t p = begin; p < end; ++p) {
            std::uint32_t roots[4];
            rootsOf(p, roots);
            for (int split = 0; split < (counts[p] == 4 ? 2 : 1); ++split) {
                count += keeps(roots, split) ? 1 : 0;
            }
        }
        blockTriangles[begin / kPolygonGrain] = count;
    });
    const std::size_t slots = static_cast<std::size_t>(3 * PrefixSums(blockTriangles));

    // Each corner of a kept triangle, in emission order, is a slot: its root goes into the
    // triangle list for now, its point aside, and each root learns its first slot.
    mesh.triangles.resize(slots);
    std::uint32_t* tri = mesh.triangles.data();
    std::unique_ptr<std::uint32_t[]> slotPoint = Uninitialised<std::uint32_t>(slots);
    std::unique_ptr<std::uint64_t[]> firstUse = Uninitialised<std::uint64_t>(pointCount);
    std::fill(firstUse.get(), firstUse.get() + pointCount,
              std::numeric_limits<std::uint64_t>::max());
    team.ForBlocks(polygons, kPolygonGrain, [&](int, std::size_t begin, std::size_t end) {
        std::size_t s = static_cast<std::size_t>(3 * blockTriangles[begin / kPolygonGrain]);
        for (std::size_t p = begin; p < end; ++p) {
            std::uint32_t roots[4];
            rootsOf(p, roots);
            for (int split = 0; split < (counts[p] == 4 ? 2 : 1); ++split) {
                if (!keeps(roots, split)) {
                    continue;
                }
                for (int c : {0, 1 + split, 2 + split}) {
                    tri[s] = roots[c];
                    slotPoint[s] = corners[4 * p + static_cast<std::size_t>(c)];
                    LowerTo<kShared>(firstUse[roots[c]], s);
                    ++s;
                }
            }
        }
    });

    // Mesh vertices in order of first use, each at the position of that use.
    std::vector<std::uint64_t> blockVertices((slots + kItemGrain - 1) / kItemGrain, 0);
    team.ForBlocks(slots, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t count = 0;
        for (std::size_t s = begin; s < end; ++s) {
            count += firstUse[tri[s]] == s ? 1 : 0;
        }
        blockVertices[begin / kItemGrain] = count;
    });
    mesh.positions.resize(static_cast<std::size_t>(3 * PrefixSums(blockVertices)));
    double* positions = mesh.positions.data();
    std::unique_ptr<std::uint32_t[]> meshVertex = Uninitialised<std::uint32_t>(pointCount);
    team.ForBlocks(slots, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t index = blockVertices[begin / kItemGrain];
        for (std::size_t s = begin; s < end; ++s) {
            if (firstUse[tri[s]] == s) {
                meshVertex[tri[s]] = static_cast<std::uint32_t>(index);
                const double* p = points + 3 * static_cast<std::size_t>(slotPoint[s]);
                std::copy(p, p + 3, positions + 3 * index);
                ++index;
            }
        }
    });
    team.ForBlocks(slots, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t s = begin; s < end; ++s) {
            tri[s] = meshVertex[tri[s]];
        }
    });
}

}  // namespace

int PolygonWelder::Finish(WeldedMesh& mesh, WorkerTeam& team)
{
    mesh.positions.clear();
    mesh.triangles.clear();
    if (!(m_distance > 0.0) || m_streamVertices >= kNone) {
        return 0;
    }
    if (!std::isfinite(m_distance)) {
        return 1;  // every finite vertex is one: no triangle keeps three corners
    }
    try {
        Flush();
        // Every parent is at most its child, so one pass upwards finds every root.
        const std::size_t points = m_points.size() / 3;
        std::vector<std::uint32_t> root(points);
        for (std::size_t k = 0; k < points; ++k) {
            const std::uint32_t p = m_parent[k];
            root[k] = p == k ? p : root[p];
        }
        if (team.Size() > 1) {
            NumberMesh<true>(m_corners.data(), m_counts.data(), m_counts.size(), m_points.data(),
                             root.data(), points, mesh, team);
        } else {
            NumberMesh<false>(m_corners.data(), m_counts.data(), m_counts.size(), m_points.data(),
                              root.data(), points, mesh, team);
        }
        return 1;
    } catch (const std::bad_alloc&) {
    }
    mesh.positions.clear();
    mesh.triangles.clear();
    return 0;
}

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

int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh, WorkerTeam& team)
{
    mesh.positions.clear();
    mesh.triangles.clear();
    if (!(distance > 0.0)) {
        return 0;
    }
    const std::size_t total = stream.coords.size() / 3;
    if (total >= kNone) {
        return 0;
    }
    try {
        PolygonWelder welder(distance);
        std::size_t v = 0;
        for (unsigned char n : stream.counts) {
            if (v + n > total) {
                break;
            }
            double x[4], y[4], z[4];
            for (unsigned i = 0; i < n && i < 4; ++i) {
                x[i] = stream.coords[3 * (v + i)];
                y[i] = stream.coords[3 * (v + i) + 1];
                z[i] = stream.coords[3 * (v + i) + 2];
            }
            welder.Add(x, y, z, n);
            v += n;
        }
        return welder.Finish(mesh, team);
    } catch (const std::bad_alloc&) {
        mesh.positions.clear();
        mesh.triangles.clear();
        return 0;
    }
}

int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh)
{
    WorkerTeam alone(1);
    return WeldPolygons(stream, distance, mesh, alone);
}

namespace {

void Cross(const double* a, const double* b, const double* c, double* n)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
}

// What the function says about each triangle of [begin, end) as wound now: > 0 when its normal
// points to lower values, scaled by the triangle's area; 0 for a triangle without a normal or
// with a vote that is not finite.
void Votes(const std::uint32_t* tri, const double* pos, std::size_t begin, std::size_t end,
           MeshValuesFn values, void* context, double step, double* vote)
{
    float x[2 * kVoteBatch], y[2 * kVoteBatch], z[2 * kVoteBatch], f[2 * kVoteBatch];
    double len[kVoteBatch];
    std::size_t which[kVoteBatch];
    for (std::size_t first = begin; first < end; first += kVoteBatch) {
        const std::size_t last = std::min(end, first + kVoteBatch);
        int n = 0;
        for (std::size_t t = first; t < last; ++t) {
            vote[t] = 0.0;
            const double* a = pos + 3 * static_cast<std::size_t>(tri[3 * t]);
            const double* b = pos + 3 * static_cast<std::size_t>(tri[3 * t + 1]);
            const double* c = pos + 3 * static_cast<std::size_t>(tri[3 * t + 2]);
            double nrm[3];
            Cross(a, b, c, nrm);
            const double l = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
            if (!(l > 0.0) || !std::isfinite(l)) {
                continue;
            }
            double plus[3], minus[3];
            for (int i = 0; i < 3; ++i) {
                const double m = (a[i] + b[i] + c[i]) / 3.0;
                plus[i] = m + step * nrm[i] / l;
                minus[i] = m - step * nrm[i] / l;
            }
            x[2 * n] = static_cast<float>(plus[0]);
            y[2 * n] = static_cast<float>(plus[1]);
            z[2 * n] = static_cast<float>(plus[2]);
            x[2 * n + 1] = static_cast<float>(minus[0]);
            y[2 * n + 1] = static_cast<float>(minus[1]);
            z[2 * n + 1] = static_cast<float>(minus[2]);
            len[n] = l;
            which[n++] = t;
        }
        if (n == 0) {
            continue;
        }
        values(context, x, y, z, 2 * n, f);
        for (int i = 0; i < n; ++i) {
            const double fPlus = f[2 * i];
            const double fMinus = f[2 * i + 1];
            const double d = (fMinus - fPlus) * len[i];
            vote[which[i]] = std::isfinite(d) ? d : 0.0;
        }
    }
}

template <bool kShared>
std::uint64_t CountUp(std::uint64_t& counter)
{
    if constexpr (kShared) {
        return std::atomic_ref<std::uint64_t>(counter).fetch_add(1, std::memory_order_relaxed);
    } else {
        return counter++;
    }
}

template <bool kShared>
int OrientOutwardImpl(WeldedMesh& mesh, MeshValuesFn values, void* const* contexts,
                      WorkerTeam& team, double step)
{
    const std::size_t count = mesh.triangles.size() / 3;
    const std::size_t vertices = mesh.positions.size() / 3;
    std::uint32_t* tri = mesh.triangles.data();
    const double* pos = mesh.positions.data();
    if (count >= kNone) {
        return 0;  // triangle numbers must fit the neighbour lists
    }
    for (std::size_t i = 0; i < 3 * count; ++i) {
        if (tri[i] >= vertices) {
            return 0;
        }
    }

    std::unique_ptr<double[]> vote = Uninitialised<double>(count);
    team.ForBlocks(count, kVoteGrain, [&](int worker, std::size_t begin, std::size_t end) {
        Votes(tri, pos, begin, end, values, contexts[worker], step, vote.get());
    });

    // The triangles at each vertex (each triangle once per distinct corner), as offsets into one
    // list.
    const auto distinctCorner = [tri](std::size_t t, int e) {
        const std::uint32_t v = tri[3 * t + e];
        return (e < 1 || v != tri[3 * t]) && (e < 2 || v != tri[3 * t + 1]);
    };
    std::unique_ptr<std::uint64_t[]> at = Uninitialised<std::uint64_t>(vertices + 1);
    std::fill(at.get(), at.get() + vertices + 1, std::uint64_t{0});
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            for (int e = 0; e < 3; ++e) {
                if (distinctCorner(t, e)) {
                    CountUp<kShared>(at[tri[3 * t + e]]);
                }
            }
        }
    });
    std::uint64_t uses = 0;
    for (std::size_t i = 0; i <= vertices; ++i) {
        const std::uint64_t c = at[i];
        at[i] = uses;
        uses += c;
    }
    std::unique_ptr<std::uint64_t[]> cursor = Uninitialised<std::uint64_t>(vertices);
    std::copy(at.get(), at.get() + vertices, cursor.get());
    std::unique_ptr<std::uint32_t[]> incident = Uninitialised<std::uint32_t>(uses);
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            for (int e = 0; e < 3; ++e) {
                if (distinctCorner(t, e)) {
                    incident[CountUp<kShared>(cursor[tri[3 * t + e]])] =
                        static_cast<std::uint32_t>(t);
                }
            }
        }
    });
    cursor.reset();

    // An edge used by exactly two triangles joins them; the neighbour must run it the other way
    // round. Each triangle lists its neighbours in the order of its edges' (lower, higher)
    // vertex pairs, which fixes the order of the walk below; `same` is 1 when the pair runs the
    // edge the same way.
    std::unique_ptr<std::uint32_t[]> neighbour = Uninitialised<std::uint32_t>(3 * count);
    std::unique_ptr<unsigned char[]> same = Uninitialised<unsigned char>(3 * count);
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            struct Join
            {
                std::uint32_t lo, hi, other;
                unsigned char same;
            };
            Join joins[3];
            int joined = 0;
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t u = tri[3 * t + e];
                const std::uint32_t w = tri[3 * t + (e + 1) % 3];
                const std::uint32_t lo = std::min(u, w), hi = std::max(u, w);
                int edgeUses = 0;
                std::uint32_t other = kNone;
                bool otherForward = false;
                for (std::uint64_t i = at[lo]; i < at[lo + 1] && edgeUses <= 2; ++i) {
                    const std::uint32_t s = incident[i];
                    const std::uint32_t* v = tri + 3 * static_cast<std::size_t>(s);
                    if (v[0] != hi && v[1] != hi && v[2] != hi) {
                        continue;  // the usual case: the edge is not one of this triangle's
                    }
                    for (int f = 0; f < 3; ++f) {
                        const std::uint32_t a = v[f];
                        const std::uint32_t b = v[(f + 1) % 3];
                        if (std::min(a, b) == lo && std::max(a, b) == hi) {
                            ++edgeUses;
                            if (s != t) {
                                other = s;
                                otherForward = a < b;
                            }
                        }
                    }
                }
                if (edgeUses == 2 && other != kNone) {
                    joins[joined++] = {lo, hi, other,
                                       static_cast<unsigned char>((u < w) == otherForward)};
                }
            }
            // At most three: sorted by insertion.
            for (int i = 1; i < joined; ++i) {
                for (int j = i;
                     j > 0 && (joins[j].lo < joins[j - 1].lo ||
                               (joins[j].lo == joins[j - 1].lo && joins[j].hi < joins[j - 1].hi));
                     --j) {
                    std::swap(joins[j], joins[j - 1]);
                }
            }
            for (int e = 0; e < 3; ++e) {
                neighbour[3 * t + e] = e < joined ? joins[e].other : kNone;
                same[3 * t + e] = e < joined ? joins[e].same : 0;
            }
        }
    });
    incident.reset();
    at.reset();

    // Each connected part: consistent flips relative to its first triangle, then the part's vote.
    // One thread: the sum runs in the walk's order, so its rounding is the same every time.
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

// The point callback behind the batch form: context is a PointValues.
struct PointValues
{
    PolygonizerValueFn value;
    void* context;
};

void ValuesPointByPoint(void* context, const float* x, const float* y, const float* z, int n,
                        float* values)
{
    const PointValues& p = *static_cast<const PointValues*>(context);
    for (int i = 0; i < n; ++i) {
        values[i] = p.value(p.context, x[i], y[i], z[i]);
    }
}

}  // namespace

int OrientOutward(WeldedMesh& mesh, MeshValuesFn values, void* const* contexts, WorkerTeam& team,
                  double step)
{
    if (values == nullptr || contexts == nullptr) {
        return 0;
    }
    try {
        // Flips happen only after every allocation, so a failure leaves the mesh as it was.
        return team.Size() > 1 ? OrientOutwardImpl<true>(mesh, values, contexts, team, step)
                               : OrientOutwardImpl<false>(mesh, values, contexts, team, step);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int OrientOutward(WeldedMesh& mesh, PolygonizerValueFn value, void* context, double step)
{
    if (value == nullptr) {
        return 0;
    }
    WorkerTeam alone(1);
    PointValues point{value, context};
    void* const contexts[1] = {&point};
    return OrientOutward(mesh, ValuesPointByPoint, contexts, alone, step);
}

}  // namespace quarvel
