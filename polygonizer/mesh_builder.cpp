#include "polygonizer/mesh_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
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
constexpr std::size_t kPolygonGrain = 1024;
constexpr std::size_t kItemGrain = 2048;
constexpr std::size_t kVoteGrain = 512;  // triangles, two function values each
constexpr int kVoteBatch = 128;          // triangles per call for their values

// Buckets of close points have a side of several welding distances: large enough that most
// points lie farther than the distance from every face of their bucket and need no neighbouring
// bucket (7 in 10 at this side), small enough to hold few points at fine grids (at cells of 0.02
// units, about one crossing). Not a round number, so that grid planes at round coordinates do not
// all lie on bucket faces.
constexpr double kBucketScale = 15.7;

// Bucket slots asked for ahead of their use, so that the processor fetches them side by side
// instead of one miss after another.
constexpr std::uint32_t kPrefetch = 16;

template <typename T>
std::unique_ptr<T[]> Uninitialised(std::size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

// Typed arrays carved in turn out of one block of memory, each on cache lines of its own, so that
// memory an earlier step is done with serves a later one instead of new pages (which the system
// maps one at a time as they are first touched). Bytes(n, size) is what an array of n items of
// `size` bytes takes of the block.
class Carving
{
public:
    static constexpr std::size_t Bytes(std::size_t n, std::size_t size) { return n * size + 64; }

    Carving(unsigned char* block, std::size_t bytes) : m_next(block), m_end(block + bytes) {}

    template <typename T>
    T* Take(std::size_t n)
    {
        const std::uintptr_t at =
            (reinterpret_cast<std::uintptr_t>(m_next) + 63) & ~std::uintptr_t{63};
        unsigned char* start = m_next + (at - reinterpret_cast<std::uintptr_t>(m_next));
        if (static_cast<std::size_t>(m_end - start) < n * sizeof(T)) {
            throw std::bad_alloc();  // the block was sized for less: never expected
        }
        m_next = start + n * sizeof(T);
        T* p = reinterpret_cast<T*>(start);
        std::uninitialized_default_construct_n(p, n);  // no code for these types
        return std::launder(p);
    }

private:
    unsigned char* m_next;
    unsigned char* m_end;
};

// Touches a byte of each page of [begin, end), shared out among the workers in stretches of
// 2 MiB: the system maps a page of new memory on its first touch, under a lock per such stretch,
// and threads that touch pages of one stretch at once (as steps that write an array block by
// block, or at random, do) queue on it. The memory holds nothing yet.
void TouchPages(WorkerTeam& team, unsigned char* begin, unsigned char* end)
{
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::uintptr_t kStretch = std::uintptr_t{1} << 21;
    if (team.Size() == 1 || end <= begin) {
        return;  // no one to queue
    }
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(kStretch - 1);
    const std::size_t stretches = static_cast<std::size_t>(
        (reinterpret_cast<std::uintptr_t>(end) - first + kStretch - 1) / kStretch);
    team.ForBlocks(stretches, 1, [&](int, std::size_t i, std::size_t) {
        const std::uintptr_t lo =
            std::max(reinterpret_cast<std::uintptr_t>(begin), first + i * kStretch);
        const std::uintptr_t hi =
            std::min(reinterpret_cast<std::uintptr_t>(end), first + (i + 1) * kStretch);
        for (std::uintptr_t a = lo; a < hi; a = (a | (kPage - 1)) + 1) {
            begin[a - reinterpret_cast<std::uintptr_t>(begin)] = 0;
        }
    });
}

// The scatter of a partitioned step: cursor holds blocks rows of `parts` counts (row b: how many
// items block b sends to each partition). Turns each count into where the block's first item of
// that partition goes, partition after partition and block after block within one, and returns
// where each partition starts (parts + 1 entries, the last the total).
template <typename T>
std::vector<T> PartitionStarts(T* cursor, std::size_t blocks, std::size_t parts)
{
    std::vector<T> start(parts + 1);
    T placed = 0;
    for (std::size_t j = 0; j < parts; ++j) {
        start[j] = placed;
        for (std::size_t b = 0; b < blocks; ++b) {
            const T c = cursor[b * parts + j];
            cursor[b * parts + j] = placed;
            placed += c;
        }
    }
    start[parts] = placed;
    return start;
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

// Three words mixed into one hash: a point's coordinate bits, or a bucket's indices.
std::uint64_t Hash3(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    return Mix(a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full ^ c * 0x165667B19E3779F9ull);
}

// The three coordinates' bits: exact copies are bit for bit the same (a -0 and a +0 are two
// points here, which the distance test then joins, so a vertex keeps the sign it was given).
struct PointKey
{
    std::uint64_t bits[3];
    explicit PointKey(const double* p) { std::memcpy(bits, p, sizeof bits); }
    std::uint64_t Hash() const { return Hash3(bits[0], bits[1], bits[2]); }
    bool Is(const double* p) const { return std::memcmp(bits, p, sizeof bits) == 0; }
};

// Bucket index of a coordinate; clamped so that far-out coordinates stay representable (they
// share a bucket, and the distance test still decides). Monotone in v, which is what makes the
// neighbour search complete.
std::int64_t BucketOf(double v, double inverseSide)
{
    constexpr double kLimit = 4.0e18;
    const double b = v * inverseSide;
    if (!(b > -kLimit))
        return static_cast<std::int64_t>(-kLimit);
    if (!(b < kLimit))
        return static_cast<std::int64_t>(kLimit);
    // floor without a library call: the conversion truncates toward zero.
    const std::int64_t i = static_cast<std::int64_t>(b);
    return static_cast<double>(i) > b ? i - 1 : i;
}

std::uint64_t BucketHash(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return Hash3(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y),
                 static_cast<std::uint64_t>(z));
}

std::uint64_t BucketHashOf(const double* p, double inverseSide)
{
    return BucketHash(BucketOf(p[0], inverseSide), BucketOf(p[1], inverseSide),
                      BucketOf(p[2], inverseSide));
}

// Slot and tag of a hash in a table of 2^bits slots: the slot from the high bits, the tag (never
// 0, so that no entry is an empty slot) from the low ones. An entry is the tag above a 32-bit
// number.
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

// A word that other threads may read and swap at the same time (kShared), or that only one thread
// touches.
template <bool kShared, typename T>
T LoadWord(T& word)
{
    if constexpr (kShared) {
        return std::atomic_ref<T>(word).load(std::memory_order_relaxed);
    } else {
        return word;
    }
}
// Compare-and-swap: on failure, expected gets the word.
template <bool kShared, typename T>
bool SwapWord(T& word, T& expected, T desired, std::memory_order order)
{
    if constexpr (kShared) {
        return std::atomic_ref<T>(word).compare_exchange_strong(expected, desired, order);
    } else {
        if (word != expected) {
            expected = word;
            return false;
        }
        word = desired;
        return true;
    }
}

// A union-find forest over point numbers that many threads join in at once: a root is linked
// under a smaller root by compare-and-swap, and finding halves the path. Every parent is at most
// its child, so no cycle can form, the roots come out in one pass upwards, and the sets are the
// same in whatever order the joins run.
template <bool kShared>
class ConcurrentSets
{
public:
    explicit ConcurrentSets(std::uint32_t* parent) : m_parent(parent) {}

    std::uint32_t Find(std::uint32_t u) const
    {
        for (;;) {
            std::uint32_t p = LoadWord<kShared>(m_parent[u]);
            if (p == u) {
                return u;
            }
            const std::uint32_t g = LoadWord<kShared>(m_parent[p]);
            if (g == p) {
                return p;
            }
            SwapWord<kShared>(m_parent[u], p, g, std::memory_order_relaxed);
            u = g;
        }
    }

    void Join(std::uint32_t a, std::uint32_t b)
    {
        for (;;) {
            a = Find(a);
            b = Find(b);
            if (a == b) {
                return;
            }
            if (a < b) {
                std::swap(a, b);
            }
            std::uint32_t expected = a;
            if (SwapWord<kShared>(m_parent[a], expected, b, std::memory_order_acq_rel)) {
                return;
            }
        }
    }

private:
    std::uint32_t* m_parent;
};

// A forest over triangle numbers with the parity of the flips along each link, joined by many
// threads at once: a word per triangle holds its parent (a lower number, or itself at a root)
// above the parity between the two. Every word always states a true relation to an ancestor,
// so finding may halve paths with a compare-and-swap that is free to fail, and a root is linked
// under a lower root only while it still is one. The sets and parities are the same in
// whatever order the joins run.
template <bool kShared>
class ParitySets
{
public:
    explicit ParitySets(std::uint64_t* words) : m_words(words) {}

    // The root of u; parity gets the parity between u and its root.
    std::uint32_t Find(std::uint32_t u, unsigned& parity) const
    {
        unsigned acc = 0;
        for (;;) {
            std::uint64_t w = LoadWord<kShared>(m_words[u]);
            const std::uint32_t p = static_cast<std::uint32_t>(w >> 1);
            if (p == u) {
                parity = acc;
                return u;
            }
            const std::uint64_t v = LoadWord<kShared>(m_words[p]);
            const std::uint32_t g = static_cast<std::uint32_t>(v >> 1);
            if (g == p) {
                parity = acc ^ static_cast<unsigned>(w & 1);
                return p;
            }
            const unsigned toG = static_cast<unsigned>((w ^ v) & 1);
            SwapWord<kShared>(m_words[u], w, std::uint64_t{g} << 1 | toG,
                              std::memory_order_relaxed);
            acc ^= toG;
            u = g;
        }
    }

    // Records that the flips of a and b differ by `differ` (0 or 1). Returns 0 when a and b were
    // already joined with the other parity.
    int Join(std::uint32_t a, std::uint32_t b, unsigned differ)
    {
        for (;;) {
            unsigned pa = 0, pb = 0;
            std::uint32_t ra = Find(a, pa);
            std::uint32_t rb = Find(b, pb);
            if (ra == rb) {
                return (pa ^ pb) == differ ? 1 : 0;
            }
            if (ra < rb) {
                std::swap(ra, rb);
            }
            std::uint64_t expected = std::uint64_t{ra} << 1;
            if (SwapWord<kShared>(m_words[ra], expected,
                                  std::uint64_t{rb} << 1 | (differ ^ pa ^ pb),
                                  std::memory_order_relaxed)) {
                return 1;
            }
        }
    }

private:
    std::uint64_t* m_words;
};

// The numbering half of the weld. count(p) is the number of corners of polygon p (0 for a
// polygon left out), root(p, i) the number (below `sets`) of the set of joined vertices that its
// corner i belongs to, vertex(p, i) its stream vertex and position(u) the coordinates of stream
// vertex u. Sets numbered much as the stream runs keep each block's first uses on cache lines of
// their own. The arrays of the numbering are carved out of `scratch`, which must hold
// NumberingBytes(slots, sets) for the slots (corners of kept triangles) that come out.
constexpr std::size_t NumberingBytes(std::size_t slots, std::size_t sets)
{
    return Carving::Bytes(slots, sizeof(std::uint32_t)) +
           Carving::Bytes(sets, sizeof(std::uint64_t)) +
           Carving::Bytes(sets, sizeof(std::uint32_t));
}
//
// The first step asks for each root through findRoot(p, i), which may work it out and keep it
// (each polygon is asked for by one worker); the later one through root(p, i).
template <bool kShared, typename Count, typename FindRoot, typename Root, typename Vertex,
          typename Position>
void NumberMesh(std::size_t polygons, const Count& count, const FindRoot& findRoot,
                const Root& root, const Vertex& vertex, std::size_t sets, const Position& position,
                Carving scratch, WeldedMesh& mesh, WorkerTeam& team)
{
    const auto keeps = [](const std::uint32_t* roots, int split) {
        const std::uint32_t a = roots[0], b = roots[1 + split], c = roots[2 + split];
        return a != b && b != c && a != c;  // else collapsed by the welding
    };
    const auto rootsOf = [&](std::size_t p, unsigned n, std::uint32_t* roots) {
        for (unsigned i = 0; i < n; ++i) {
            roots[i] = root(p, i);
        }
    };
    // Kept triangles per block of polygons, then where each block's triangles begin.
    std::vector<std::uint64_t> blockTriangles((polygons + kPolygonGrain - 1) / kPolygonGrain, 0);
    team.ForBlocks(polygons, kPolygonGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t triangles = 0;
        for (std::size_t p = begin; p < end; ++p) {
            const unsigned n = count(p);
            std::uint32_t roots[4];
            for (unsigned i = 0; i < n; ++i) {
                roots[i] = findRoot(p, i);
            }
            for (int split = 0; n != 0 && split < (n == 4 ? 2 : 1); ++split) {
                triangles += keeps(roots, split) ? 1 : 0;
            }
        }
        blockTriangles[begin / kPolygonGrain] = triangles;
    });
    const std::size_t slots = static_cast<std::size_t>(3 * PrefixSums(blockTriangles));

    // Each corner of a kept triangle, in emission order, is a slot: its root goes into the
    // triangle list for now, its point aside, and each root learns its first slot.
    mesh.triangles.resize(slots);
    std::uint32_t* tri = mesh.triangles.data();
    std::uint32_t* slotPoint = scratch.Take<std::uint32_t>(slots);
    std::uint64_t* firstUse = scratch.Take<std::uint64_t>(sets);
    team.ForBlocks(sets, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        std::fill(firstUse + begin, firstUse + end, std::numeric_limits<std::uint64_t>::max());
    });
    team.ForBlocks(polygons, kPolygonGrain, [&](int, std::size_t begin, std::size_t end) {
        std::size_t s = static_cast<std::size_t>(3 * blockTriangles[begin / kPolygonGrain]);
        for (std::size_t p = begin; p < end; ++p) {
            const unsigned n = count(p);
            std::uint32_t roots[4];
            rootsOf(p, n, roots);
            for (int split = 0; n != 0 && split < (n == 4 ? 2 : 1); ++split) {
                if (!keeps(roots, split)) {
                    continue;
                }
                for (unsigned c : {0u, 1u + split, 2u + split}) {
                    tri[s] = roots[c];
                    slotPoint[s] = vertex(p, c);
                    LowerTo<kShared>(firstUse[roots[c]], s);
                    ++s;
                }
            }
        }
    });

    // Mesh vertices in order of first use, each at the position of that use.
    std::vector<std::uint64_t> blockVertices((slots + kItemGrain - 1) / kItemGrain, 0);
    team.ForBlocks(slots, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t firsts = 0;
        for (std::size_t s = begin; s < end; ++s) {
            firsts += firstUse[tri[s]] == s ? 1 : 0;
        }
        blockVertices[begin / kItemGrain] = firsts;
    });
    mesh.positions.resize(static_cast<std::size_t>(3 * PrefixSums(blockVertices)));
    double* positions = mesh.positions.data();
    std::uint32_t* meshVertex = scratch.Take<std::uint32_t>(sets);
    team.ForBlocks(slots, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t index = blockVertices[begin / kItemGrain];
        for (std::size_t s = begin; s < end; ++s) {
            if (firstUse[tri[s]] == s) {
                meshVertex[tri[s]] = static_cast<std::uint32_t>(index);
                const double* p = position(slotPoint[s]);
                positions[3 * index] = p[0];  // three stores, not a call to copy memory
                positions[3 * index + 1] = p[1];
                positions[3 * index + 2] = p[2];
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

// An edge of a triangle in OrientOutward: the key of its (lower, higher) vertex pair, and its
// number h = 3t + e (from corner e of triangle t to the next) with, in bit 63, whether it runs
// from the lower vertex to the higher.
struct HalfEdge
{
    std::uint64_t key, h;
};

// What OrientOutward takes of the team's scratch block for `count` triangles: the votes and the
// forest of parts, the half-edges (whose stretch serves the neighbour lists later), what each
// half-edge learns (whose stretch serves the sums of the parts later).
constexpr std::size_t EdgeStretch(std::size_t count)
{
    return std::max(
        Carving::Bytes(3 * count, sizeof(HalfEdge)),
        Carving::Bytes(3 * count, sizeof(std::uint32_t)) + Carving::Bytes(3 * count, 1));
}
constexpr std::size_t PartStretch(std::size_t count)
{
    return std::max(Carving::Bytes(3 * count, sizeof(std::uint64_t)),
                    Carving::Bytes(count, sizeof(std::uint32_t)) +
                        2 * Carving::Bytes(count, sizeof(double)) + 4 * Carving::Bytes(count, 1));
}
constexpr std::size_t OrientationBytes(std::size_t count)
{
    return 2 * Carving::Bytes(count, sizeof(std::uint64_t)) + Carving::Bytes(count, 1) +
           Carving::Bytes(EdgeStretch(count), 1) + Carving::Bytes(PartStretch(count), 1);
}

// A stream vertex on its way to its partition, with its coordinates, so that each partition
// reads its own side by side rather than all over the stream.
struct Entry
{
    double p[3];
    std::uint32_t u;
};

// The partitions of the weld: their number for a stream of `vertices` vertices, a power of two
// with about 2048 vertices each, so that a partition's tables stay in its worker's cache.
constexpr int kMaxPartitionBits = 12;
constexpr std::size_t kPartitionVertices = 2048;
// At most this many blocks of polygons count and scatter the vertices into the partitions, so that
// the counts (blocks times partitions) stay small.
constexpr std::size_t kScatterBlocks = 64;

int PartitionBits(std::size_t vertices)
{
    int bits = 0;
    while (bits < kMaxPartitionBits && (kPartitionVertices << bits) < vertices) {
        ++bits;
    }
    return bits;
}

// The bits that make a table of at least n slots, at least 2^4.
int TableBits(std::size_t n)
{
    int bits = 4;
    while ((std::size_t{1} << bits) < n) {
        ++bits;
    }
    return bits;
}

// The weld in partitions. Every kept stream vertex goes to the partition that the hash of its
// bucket (a cube of several distances' side) names; exact copies share their bucket and so their
// partition. Each partition is then resolved by one worker in tables of its own, without
// atomics: its vertices meet their exact copies in the worker's table (most crossings arrive two
// to four times with the same coordinates), and its distinct points go into the lists of their
// buckets, in a table of the partition's. Then each point looks for partners closer than the
// distance in the buckets around it, in whichever partitions hold them (the tables are only read
// now), and joins them in a union-find forest. What the mesh is depends only on which vertices
// join, never on which thread found what or how the points fell into partitions.
template <bool kShared>
int WeldPolygonsImpl(const PolygonStream& stream, double distance, WeldedMesh& mesh,
                     WorkerTeam& team)
{
    const std::size_t total = stream.coords.size() / 3;
    // The polygons wholly inside the stream, and where each begins.
    std::vector<std::uint32_t> polygonFirst;
    polygonFirst.reserve(stream.counts.size());
    std::size_t v = 0;
    for (unsigned char n : stream.counts) {
        if (v + n > total) {
            break;
        }
        polygonFirst.push_back(static_cast<std::uint32_t>(v));
        v += n;
    }
    const std::size_t polygons = polygonFirst.size();
    const unsigned char* counts = stream.counts.data();
    const double* coords = stream.coords.data();
    const auto at = [coords](std::uint32_t i) { return coords + 3 * static_cast<std::size_t>(i); };
    if (!std::isfinite(distance)) {
        return 1;  // every finite vertex is one: no triangle keeps three corners
    }
    double inverseSide = 1.0 / (distance * kBucketScale);
    if (!(inverseSide > 0.0)) {
        inverseSide = 1.0 / distance;  // a side too large for a double
    }

    const int partBits = PartitionBits(total);
    const std::size_t parts = std::size_t{1} << partBits;
    const auto partitionOf = [partBits](std::uint64_t bucketHash) {
        return partBits == 0 ? std::size_t{0}
                             : static_cast<std::size_t>(bucketHash >> (64 - partBits));
    };
    const std::size_t scatterGrain =
        std::max(kPolygonGrain, (polygons + kScatterBlocks - 1) / kScatterBlocks);
    const std::size_t scatterBlocks = (polygons + scatterGrain - 1) / scatterGrain;

    // Each kept vertex's partition (a polygon with a non-finite vertex is left out), counted per
    // block of polygons; then where each block's vertices of each partition go, partition after
    // partition and in stream order within each.
    //
    // All the weld's large arrays come out of the team's scratch block: the entries' stretch
    // serves the numbering of the mesh later (at most 3/2 corners of kept triangles per kept
    // vertex), the points' arrays are sized for every kept vertex a point (bucket tables at most
    // four slots a point, or 16 a partition), and the block is large enough for the orientation
    // that usually follows (at most a triangle per two kept vertices), which so finds its pages
    // mapped already.
    const std::size_t regionBytes =
        std::max(Carving::Bytes(total, sizeof(Entry)), NumberingBytes(total / 2 * 3 + 3, total));
    const std::size_t pointBytes = 4 * Carving::Bytes(total, sizeof(std::uint32_t)) +
                                   Carving::Bytes(16 * parts + 4 * total, sizeof(std::uint64_t));
    const std::size_t blockBytes =
        std::max(Carving::Bytes(total, sizeof(std::uint16_t)) +
                     Carving::Bytes(total, sizeof(std::uint32_t)) + Carving::Bytes(regionBytes, 1) +
                     Carving::Bytes(pointBytes, 1),
                 OrientationBytes(total / 2 + 1));
    Carving block(team.Scratch(blockBytes), blockBytes);
    std::uint16_t* const partOf = block.Take<std::uint16_t>(total);
    std::uint32_t* const local = block.Take<std::uint32_t>(total);
    unsigned char* const region = block.Take<unsigned char>(regionBytes);
    Carving pointArrays(block.Take<unsigned char>(pointBytes), pointBytes);
    TouchPages(team, reinterpret_cast<unsigned char*>(partOf), region + total * sizeof(Entry));
    std::vector<unsigned char> kept(polygons);
    std::unique_ptr<std::uint32_t[]> cursor = Uninitialised<std::uint32_t>(scatterBlocks * parts);
    static_assert(kMaxPartitionBits <= 16);
    team.ForBlocks(polygons, scatterGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint32_t* c = cursor.get() + begin / scatterGrain * parts;
        std::fill(c, c + parts, std::uint32_t{0});
        for (std::size_t p = begin; p < end; ++p) {
            const std::uint32_t first = polygonFirst[p];
            bool finite = true;
            for (unsigned i = 0; i < counts[p]; ++i) {
                const double* q = at(first + i);
                finite = finite && Finite(q[0], q[1], q[2]);
            }
            kept[p] = finite ? 1 : 0;
            for (unsigned i = 0; finite && i < counts[p]; ++i) {
                const std::size_t j = partitionOf(BucketHashOf(at(first + i), inverseSide));
                partOf[first + i] = static_cast<std::uint16_t>(j);
                ++c[j];
            }
        }
    });
    const std::vector<std::uint32_t> partStart =
        PartitionStarts(cursor.get(), scatterBlocks, parts);
    const std::uint32_t placed = partStart[parts];
    Entry* const order = Carving(region, regionBytes).Take<Entry>(placed);
    team.ForBlocks(polygons, scatterGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint32_t* c = cursor.get() + begin / scatterGrain * parts;
        for (std::size_t p = begin; p < end; ++p) {
            for (unsigned i = 0; kept[p] && i < counts[p]; ++i) {
                const std::uint32_t u = polygonFirst[p] + i;
                Entry& e = order[c[partOf[u]]++];
                const double* q = at(u);
                e.p[0] = q[0];  // three stores, not a call to copy memory
                e.p[1] = q[1];
                e.p[2] = q[2];
                e.u = u;
            }
        }
    });
    cursor.reset();

    // Exact copies, per partition in the worker's own table: each kept vertex learns the number
    // of its point within the partition (points numbered by first copy), and the partition's
    // points, in that order, take the front of its stretch of order[]. The table is emptied by
    // its worker (touching its pages on that thread), and again after each partition.
    std::vector<std::vector<std::uint64_t>> tables(static_cast<std::size_t>(team.Size()));
    std::vector<std::uint32_t> partPoints(parts + 1);
    team.ForBlocks(parts, 1, [&](int worker, std::size_t j, std::size_t) {
        const std::uint32_t begin = partStart[j], end = partStart[j + 1];
        std::uint32_t points = 0;
        if (begin != end) {
            const int bits = TableBits(2 * std::size_t{end - begin});
            const std::size_t size = std::size_t{1} << bits;
            std::vector<std::uint64_t>& table = tables[static_cast<std::size_t>(worker)];
            if (table.size() < size) {
                table.assign(size, 0);
            }
            std::uint64_t* words = table.data();
            Entry* entries = order + begin;
            for (std::uint32_t i = 0; i < end - begin; ++i) {
                const PointKey key(entries[i].p);
                const std::uint64_t hash = key.Hash();
                const std::uint64_t tag = Tag(hash);
                std::size_t slot = Home(hash, bits);
                for (; words[slot] != 0; slot = (slot + 1) & (size - 1)) {
                    const std::uint64_t word = words[slot];
                    if ((word & kTagMask) == tag &&
                        key.Is(entries[static_cast<std::uint32_t>(word)].p)) {
                        break;
                    }
                }
                if (words[slot] != 0) {
                    local[entries[i].u] = static_cast<std::uint32_t>(words[slot]);
                } else {
                    words[slot] = tag | points;
                    local[entries[i].u] = points;
                    entries[points++] = entries[i];  // at or before i: already read
                }
            }
            std::fill(words, words + size, std::uint64_t{0});
        }
        partPoints[j] = points;
    });
    tables.clear();

    // The points numbered partition after partition: entryOf[] their entry (its coordinates). Each
    // partition's buckets in a table of its own (a stretch of bucketWords, empty when the
    // partition has no point): its points go into the lists of their buckets (the table holds
    // the heads, the lists run through next).
    std::vector<std::uint64_t> bucketStart(parts + 1);
    std::vector<unsigned char> bucketBits(parts);
    std::uint32_t pointCount = 0;
    std::uint64_t bucketSlots = 0;
    for (std::size_t j = 0; j < parts; ++j) {
        const std::uint32_t n = partPoints[j];
        partPoints[j] = pointCount;
        pointCount += n;
        bucketBits[j] = static_cast<unsigned char>(n == 0 ? 0 : TableBits(2 * std::size_t{n}));
        bucketStart[j] = bucketSlots;
        bucketSlots += n == 0 ? 0 : std::uint64_t{1} << bucketBits[j];
    }
    partPoints[parts] = pointCount;
    bucketStart[parts] = bucketSlots;
    std::uint32_t* const entryOf = pointArrays.Take<std::uint32_t>(pointCount);
    std::uint32_t* const next = pointArrays.Take<std::uint32_t>(pointCount);
    std::uint32_t* const parent = pointArrays.Take<std::uint32_t>(pointCount);
    std::uint32_t* const firstCopy = pointArrays.Take<std::uint32_t>(pointCount);
    std::uint64_t* const bucketWords = pointArrays.Take<std::uint64_t>(bucketSlots);
    // The slot of a bucket's hash in partition j's table (the bits below those of the partition).
    const auto bucketHome = [&](std::uint64_t hash, std::size_t j) {
        return static_cast<std::size_t>((hash << partBits) >> (64 - bucketBits[j]));
    };
    team.ForBlocks(parts, 1, [&](int, std::size_t j, std::size_t) {
        const std::uint32_t first = partPoints[j], last = partPoints[j + 1];
        if (first == last) {
            return;
        }
        std::uint64_t* words = bucketWords + bucketStart[j];
        const std::size_t mask = (std::size_t{1} << bucketBits[j]) - 1;
        std::fill(words, words + mask + 1, std::uint64_t{0});
        for (std::uint32_t k = first; k < last; ++k) {
            entryOf[k] = partStart[j] + (k - first);
            const double* q = order[entryOf[k]].p;
            firstCopy[k] = order[entryOf[k]].u;
            parent[k] = k;
            const std::uint64_t hash = BucketHashOf(q, inverseSide);
            const std::uint64_t tag = Tag(hash);
            // Two buckets whose hashes share home and tag share a list, which only adds
            // candidates that the distance test turns down.
            std::size_t slot = bucketHome(hash, j);
            while (words[slot] != 0 && (words[slot] & kTagMask) != tag) {
                slot = (slot + 1) & mask;
            }
            next[k] = words[slot] == 0 ? kNone : static_cast<std::uint32_t>(words[slot]);
            words[slot] = tag | k;
        }
    });
    const auto head = [&](std::uint64_t hash) {
        const std::size_t j = partitionOf(hash);
        if (partPoints[j] == partPoints[j + 1]) {
            return kNone;
        }
        const std::uint64_t* words = bucketWords + bucketStart[j];
        const std::size_t mask = (std::size_t{1} << bucketBits[j]) - 1;
        const std::uint64_t tag = Tag(hash);
        for (std::size_t slot = bucketHome(hash, j);; slot = (slot + 1) & mask) {
            const std::uint64_t word = words[slot];
            if (word == 0) {
                return kNone;
            }
            if ((word & kTagMask) == tag) {
                return static_cast<std::uint32_t>(word);
            }
        }
    };

    // Each pair closer than the distance joins. A partner q of p (|q - p| < distance in every
    // coordinate) lies, per axis, in a bucket between those of p - distance and p + distance,
    // because the bucket index is monotone in the coordinate and so is rounding: one or two
    // buckets per axis, mostly one.
    // A point's own bucket is its own list: the points after it there came before it, and each
    // pair in a list is tried from its later point. The other buckets around it, mostly in other
    // partitions, are gathered for a few points at a time so that their slots are fetched side by
    // side, and each pair across buckets is tried from its lower point.
    ConcurrentSets<kShared> sets(parent);
    team.ForBlocks(parts, 1, [&](int, std::size_t j, std::size_t) {
        struct Search
        {
            std::uint64_t hash;
            std::uint32_t k;
        };
        // At most three buckets per axis (when the side had to be the distance itself).
        Search searches[27 * kPrefetch];
        const std::uint32_t first = partPoints[j], last = partPoints[j + 1];
        for (std::uint32_t k0 = first; k0 < last; k0 += kPrefetch) {
            const std::uint32_t k1 = std::min<std::uint32_t>(last, k0 + kPrefetch);
            int wanted = 0;
            for (std::uint32_t k = k0; k < k1; ++k) {
                const double* q = order[entryOf[k]].p;
                for (std::uint32_t w = next[k]; w != kNone; w = next[w]) {
                    if (Close(q, order[entryOf[w]].p, distance)) {
                        sets.Join(k, w);
                    }
                }
                std::int64_t lo[3], hi[3], own[3];
                for (int a = 0; a < 3; ++a) {
                    lo[a] = BucketOf(q[a] - distance, inverseSide);
                    hi[a] = BucketOf(q[a] + distance, inverseSide);
                    own[a] = BucketOf(q[a], inverseSide);
                }
                if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) {
                    continue;  // the usual case: no bucket but its own
                }
                for (std::int64_t bx = lo[0]; bx <= hi[0]; ++bx) {
                    for (std::int64_t by = lo[1]; by <= hi[1]; ++by) {
                        for (std::int64_t bz = lo[2]; bz <= hi[2]; ++bz) {
                            if (bx == own[0] && by == own[1] && bz == own[2]) {
                                continue;
                            }
                            const std::uint64_t hash = BucketHash(bx, by, bz);
                            const std::size_t jj = partitionOf(hash);
                            if (partPoints[jj] == partPoints[jj + 1]) {
                                continue;
                            }
                            __builtin_prefetch(bucketWords + bucketStart[jj] +
                                               bucketHome(hash, jj));
                            searches[wanted++] = {hash, k};
                        }
                    }
                }
            }
            for (int i = 0; i < wanted; ++i) {
                const std::uint32_t k = searches[i].k;
                const double* q = order[entryOf[k]].p;
                for (std::uint32_t w = head(searches[i].hash); w != kNone; w = next[w]) {
                    if (w > k && Close(q, order[entryOf[w]].p, distance)) {
                        sets.Join(k, w);
                    }
                }
            }
        }
    });

    // Each point's parent becomes its root: an ancestor, as every parent is, so the finds that
    // run at the same time still end at the roots.
    std::uint32_t* root = parent;
    team.ForBlocks(pointCount, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint32_t r = sets.Find(static_cast<std::uint32_t>(k));
            if constexpr (kShared) {
                std::atomic_ref<std::uint32_t>(root[k]).store(r, std::memory_order_relaxed);
            } else {
                root[k] = r;
            }
        }
    });
    // Each set is known to the numbering by its root's first copy in the stream: numbers that
    // run much as the stream does, where partitions mixed them. Each kept vertex's number
    // replaces its number within its partition as the numbering first asks for it.
    NumberMesh<kShared>(
        polygons, [&](std::size_t p) { return kept[p] ? static_cast<unsigned>(counts[p]) : 0u; },
        [&](std::size_t p, unsigned i) {
            const std::uint32_t u = polygonFirst[p] + i;
            return local[u] = firstCopy[root[partPoints[partOf[u]] + local[u]]];
        },
        [&](std::size_t p, unsigned i) { return local[polygonFirst[p] + i]; },
        [&](std::size_t p, unsigned i) { return polygonFirst[p] + i; }, total, at,
        Carving(region, regionBytes), mesh, team);
    return 1;
}

}  // namespace

void AppendPolygon(PolygonStream& stream, const double* x, const double* y, const double* z, int n)
{
    if (n != 3 && n != 4) {
        return;
    }
    // A failure to grow the counts leaves coordinates without a polygon at the end, which the
    // weld ignores.
    double* out = stream.coords.Extend(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[3 * i] = x[i];
        out[3 * i + 1] = y[i];
        out[3 * i + 2] = z[i];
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
    if (!(distance > 0.0) || stream.coords.size() / 3 >= kNone) {
        return 0;
    }
    try {
        if (team.Size() > 1 ? WeldPolygonsImpl<true>(stream, distance, mesh, team)
                            : WeldPolygonsImpl<false>(stream, distance, mesh, team)) {
            return 1;
        }
    } catch (const std::bad_alloc&) {
    }
    mesh.positions.clear();
    mesh.triangles.clear();
    return 0;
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

    // The edges, as the half-edges h = 3t + e that run from corner e of triangle t to the next:
    // each goes, under the key of its (lower, higher) vertex pair, to the partition that the
    // key's hash names, counted per block of triangles (which also checks the vertices).
    const std::size_t halfEdges = 3 * count;
    const int partBits = PartitionBits(halfEdges);
    const std::size_t parts = std::size_t{1} << partBits;
    const auto partitionOf = [partBits](std::uint64_t hash) {
        return partBits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64 - partBits));
    };
    const auto edgeKey = [tri](std::size_t h) {
        const std::uint32_t u = tri[h];
        const std::uint32_t w = tri[h % 3 == 2 ? h - 2 : h + 1];
        return std::uint64_t{std::min(u, w)} << 32 | std::max(u, w);
    };
    const std::size_t scatterGrain =
        std::max(kItemGrain, (count + kScatterBlocks - 1) / kScatterBlocks);
    const std::size_t scatterBlocks = (count + scatterGrain - 1) / scatterGrain;
    std::unique_ptr<std::uint64_t[]> cursor = Uninitialised<std::uint64_t>(scatterBlocks * parts);
    std::vector<unsigned char> blockBad(scatterBlocks, 0);
    Carving block(team.Scratch(OrientationBytes(count)), OrientationBytes(count));
    std::uint64_t* const link = block.Take<std::uint64_t>(count);
    double* const vote = block.Take<double>(count);
    unsigned char* const disagrees = block.Take<unsigned char>(count);
    unsigned char* const edgeBlock = block.Take<unsigned char>(EdgeStretch(count));
    unsigned char* const partBlock = block.Take<unsigned char>(PartStretch(count));
    TouchPages(team, reinterpret_cast<unsigned char*>(link), partBlock + PartStretch(count));
    team.ForBlocks(count, scatterGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t* c = cursor.get() + begin / scatterGrain * parts;
        std::fill(c, c + parts, std::uint64_t{0});
        for (std::size_t t = begin; t < end; ++t) {
            link[t] = static_cast<std::uint64_t>(t) << 1;
            if (tri[3 * t] >= vertices || tri[3 * t + 1] >= vertices ||
                tri[3 * t + 2] >= vertices) {
                blockBad[begin / scatterGrain] = 1;
                return;
            }
            for (std::size_t h = 3 * t; h < 3 * t + 3; ++h) {
                ++c[partitionOf(Mix(edgeKey(h)))];
            }
        }
    });
    for (unsigned char bad : blockBad) {
        if (bad) {
            return 0;
        }
    }

    team.ForBlocks(count, kVoteGrain, [&](int worker, std::size_t begin, std::size_t end) {
        Votes(tri, pos, begin, end, values, contexts[worker], step, vote);
    });

    // The half-edges with their keys, partition after partition.
    const std::vector<std::uint64_t> partStart =
        PartitionStarts(cursor.get(), scatterBlocks, parts);
    constexpr std::uint64_t kForward = std::uint64_t{1} << 63;
    HalfEdge* const edges = Carving(edgeBlock, EdgeStretch(count)).Take<HalfEdge>(halfEdges);
    team.ForBlocks(count, scatterGrain, [&](int, std::size_t begin, std::size_t end) {
        std::uint64_t* c = cursor.get() + begin / scatterGrain * parts;
        for (std::size_t h = 3 * begin; h < 3 * end; ++h) {
            const std::uint64_t key = edgeKey(h);
            const bool forward = tri[h] < tri[h % 3 == 2 ? h - 2 : h + 1];
            edges[c[partitionOf(Mix(key))]++] = {key, h | (forward ? kForward : 0)};
        }
    });
    cursor.reset();

    // An edge used by exactly two half-edges, of two triangles, joins them; the neighbour must
    // run it the other way round. Each partition counts its edges' uses in its worker's own
    // table, then each half-edge learns its triangle's neighbour across it (or kNone), and
    // `same`, 1 when the two run the edge the same way.
    // across[h]: the neighbour's number above `same`, or kAlone.
    constexpr std::uint64_t kAlone = ~std::uint64_t{0};
    std::uint64_t* const across =
        Carving(partBlock, PartStretch(count)).Take<std::uint64_t>(halfEdges);
    // The first two half-edges of an edge, as indices into the partition: first kNone in an empty
    // slot, second kNone while the edge has one, kMany once it has three or more.
    constexpr std::uint32_t kMany = kNone - 1;
    struct Edge
    {
        std::uint64_t key;
        std::uint32_t first, second;
    };
    struct Scratch
    {
        std::vector<Edge> table;
        std::vector<std::uint32_t> slotOf;
    };
    std::vector<Scratch> scratch(static_cast<std::size_t>(team.Size()));
    team.ForBlocks(parts, 1, [&](int worker, std::size_t j, std::size_t) {
        const std::uint64_t begin = partStart[j], end = partStart[j + 1];
        if (begin == end) {
            return;
        }
        if (end - begin >= kMany) {
            throw std::bad_alloc();  // indices of half-edges must stay below kMany
        }
        const int bits = TableBits(2 * (end - begin));
        const std::size_t size = std::size_t{1} << bits;
        Scratch& own = scratch[static_cast<std::size_t>(worker)];
        if (own.table.size() < size) {
            own.table.assign(size, Edge{0, kNone, kNone});
        }
        own.slotOf.resize(static_cast<std::size_t>(end - begin));
        Edge* table = own.table.data();
        const HalfEdge* part = edges + begin;
        const std::uint32_t n = static_cast<std::uint32_t>(end - begin);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t key = part[i].key;
            std::size_t slot = Home(key * 0x9E3779B97F4A7C15ull, bits);
            while (table[slot].first != kNone && table[slot].key != key) {
                slot = (slot + 1) & (size - 1);
            }
            Edge& edge = table[slot];
            if (edge.first == kNone) {
                edge = {key, i, kNone};
            } else {
                edge.second = edge.second == kNone ? i : kMany;
            }
            own.slotOf[i] = static_cast<std::uint32_t>(slot);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t h = part[i].h & ~kForward;
            const Edge& edge = table[own.slotOf[i]];
            std::uint64_t result = kAlone;
            if (edge.second != kNone && edge.second != kMany) {
                const std::uint64_t other = part[edge.first == i ? edge.second : edge.first].h;
                const std::uint64_t t = (other & ~kForward) / 3;
                if (t != h / 3) {
                    result = t << 1 | ((other ^ part[i].h) & kForward ? 0 : 1);
                }
            }
            across[h] = result;
        }
        std::fill(table, table + size, Edge{0, kNone, kNone});
    });
    scratch.clear();
    Carving lists(edgeBlock, EdgeStretch(count));
    std::uint32_t* const neighbour = lists.Take<std::uint32_t>(halfEdges);
    unsigned char* const same = lists.Take<unsigned char>(halfEdges);

    // Each triangle lists its neighbours in the order of its edges' (lower, higher) vertex
    // pairs, which fixes the order of the walk below.
    //
    // Each connected part: consistent flips relative to its first triangle, then the part's vote.
    // The walk below from the part's lowest-numbered triangle settles each triangle's flip by the
    // first neighbour to reach it and sums the votes in its own order. The parts and their flips
    // are found first by all workers, in a forest of triangles each linked to a lower one with
    // the parity of the flips between them. Where every join of a part agrees with that parity
    // (a consistently orientable part, the usual one) the walk's flips are exactly those
    // parities, and where the part's vote sum, taken in any order, is farther from 0 than the
    // rounding of any order of summing can move it, the walk's sum has the same sign. Only the
    // other parts are walked, on one thread, as they always were. Neighbours name each other
    // with the same `same`, so each pair joins once, from its lower triangle; a disagreeing join
    // marks that triangle, which is of the same part as the other.
    ParitySets<kShared> sets(link);
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            struct Join
            {
                std::uint64_t key;
                std::uint32_t other;
                unsigned char same;
            };
            Join joins[3];
            int joined = 0;
            for (std::size_t h = 3 * t; h < 3 * t + 3; ++h) {
                if (across[h] != kAlone) {
                    joins[joined++] = {edgeKey(h), static_cast<std::uint32_t>(across[h] >> 1),
                                       static_cast<unsigned char>(across[h] & 1)};
                }
            }
            // At most three: sorted by insertion.
            for (int i = 1; i < joined; ++i) {
                for (int k = i; k > 0 && joins[k].key < joins[k - 1].key; --k) {
                    std::swap(joins[k], joins[k - 1]);
                }
            }
            unsigned char bad = 0;
            for (int e = 0; e < 3; ++e) {
                neighbour[3 * t + e] = e < joined ? joins[e].other : kNone;
                same[3 * t + e] = e < joined ? joins[e].same : 0;
                if (e < joined && joins[e].other > t &&
                    !sets.Join(static_cast<std::uint32_t>(t), joins[e].other, joins[e].same)) {
                    bad = 1;
                }
            }
            disagrees[t] = bad;
        }
    });
    Carving partArrays(partBlock, PartStretch(count));
    // Each triangle's part (its lowest triangle) and flip, then each part's sums, block by block
    // as runs of one part: the signed votes and their magnitudes.
    std::uint32_t* const partOf = partArrays.Take<std::uint32_t>(count);
    signed char* const flip = partArrays.Take<signed char>(count);
    struct Run
    {
        std::uint32_t part;
        double sum, magnitude;
        unsigned char disagrees;
    };
    const std::size_t partBlocks = (count + kItemGrain - 1) / kItemGrain;
    std::vector<std::vector<Run>> runs(partBlocks);
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        std::vector<Run>& out = runs[begin / kItemGrain];
        for (std::size_t t = begin; t < end; ++t) {
            unsigned parity = 0;
            const std::uint32_t part = sets.Find(static_cast<std::uint32_t>(t), parity);
            partOf[t] = part;
            flip[t] = static_cast<signed char>(parity);
            if (out.empty() || out.back().part != part) {
                out.push_back({part, 0.0, 0.0, 0});
            }
            Run& run = out.back();
            run.sum += parity ? -vote[t] : vote[t];
            run.magnitude += std::fabs(vote[t]);
            run.disagrees |= disagrees[t];
        }
    });
    // Per part (at its lowest triangle): the sums, and whether a join disagreed; added up in
    // block order on one thread (few runs: a block mostly holds one or two parts).
    double* const partSum = partArrays.Take<double>(count);
    double* const partMagnitude = partArrays.Take<double>(count);
    unsigned char* const partDisagrees = partArrays.Take<unsigned char>(count);
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            if (partOf[t] == t) {
                partSum[t] = 0.0;
                partMagnitude[t] = 0.0;
                partDisagrees[t] = 0;
            }
        }
    });
    for (std::size_t blockIndex = 0; blockIndex < partBlocks; ++blockIndex) {
        for (const Run& run : runs[blockIndex]) {
            partSum[run.part] += run.sum;
            partMagnitude[run.part] += run.magnitude;
            partDisagrees[run.part] |= run.disagrees;
        }
    }
    runs.clear();

    // The parts decided here, and their flips; the others walked.
    signed char* const invert = partArrays.Take<signed char>(count);
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            if (partOf[t] != t) {
                continue;
            }
            invert[t] = -1;  // walked
            const double sum = partSum[t];
            const double magnitude = partMagnitude[t];
            if (partDisagrees[t] || !(magnitude < 1e300)) {
                continue;
            }
            if (magnitude == 0.0) {
                invert[t] = 0;  // every vote 0: so is the walk's sum, which is not below 0
                continue;
            }
            // Any order of summing the part's n votes lands within (n - 1) u of the sum of
            // their magnitudes from the exact sum (u = 2^-53), and so does this one; beyond
            // twice that, with room for the magnitudes' own rounding, the signs agree.
            const double n = static_cast<double>(count);
            if (std::fabs(sum) > (4.0 * n + 16.0) * 0x1p-53 * magnitude) {
                invert[t] = sum < 0.0 ? 1 : 0;
            }
        }
    });
    team.ForBlocks(count, kItemGrain, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const signed char inv = invert[partOf[t]];
            if (inv < 0) {
                flip[t] = -1;  // to be walked
            } else if (flip[t] ^ inv) {
                std::swap(tri[3 * t + 1], tri[3 * t + 2]);
            }
        }
    });

    // The walk, for the parts not decided above. One thread: the sum runs in the walk's order,
    // so its rounding is the same every time.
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
        const signed char inv = sum < 0.0 ? 1 : 0;
        for (std::uint32_t t : part) {
            if (flip[t] ^ inv) {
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
