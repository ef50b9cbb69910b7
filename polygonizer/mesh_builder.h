// From the polygonizer's polygon stream to an indexed triangle mesh: quadrilaterals split in two,
// coincident vertices welded, triangles oriented outward by asking the function.
//
// The stream keeps every polygon as emitted (vertices are not shared between polygons); welding
// joins the copies that neighbouring cells computed for the same crossing, so a closed surface
// becomes a closed mesh whose every edge has two triangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "polygonizer/polygonizer.h"
#include "polygonizer/worker_team.h"

namespace quarvel {

// Polygons in emission order: counts[i] (3 or 4) vertices each, three doubles (x, y, z) per
// vertex in coords.
struct PolygonStream
{
    std::vector<double> coords;
    std::vector<unsigned char> counts;
    std::size_t triangles = 0;
    std::size_t quads = 0;
};

// Appends one polygon (n is 3 or 4; other counts are ignored). May throw std::bad_alloc.
void AppendPolygon(PolygonStream& stream, const double* x, const double* y, const double* z, int n);

// An indexed triangle mesh: three doubles per vertex, three vertex indices per triangle.
struct WeldedMesh
{
    std::vector<double> positions;
    std::vector<std::uint32_t> triangles;
};

// Splits each quadrilateral (0, 1, 2, 3) into (0, 1, 2) and (0, 2, 3), then joins vertices that
// lie closer than `distance` in every coordinate, transitively (a chain of close vertices becomes
// one vertex, at the position of its first use by a triangle that is kept). Triangles that lose a
// corner to the welding are dropped. Returns 0 (mesh cleared) when the mesh would need more than
// 2^32 - 1 vertices or memory runs out. The same as adding the stream's polygons to a
// PolygonWelder and finishing it.
int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh, WorkerTeam& team);
// The same on the caller's thread alone.
int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh);

// WeldPolygons as the polygons arrive, so that most of the work is done while the polygonizer
// still runs (on the thread that receives its polygons, which otherwise mostly waits): each
// vertex meets its exact copies among the points seen before (most crossings arrive two to four
// times with the same coordinates), and each point seen for the first time meets the earlier
// points closer than the distance, through buckets of a few distances' side, in a union-find
// forest. Finish then only numbers: the kept triangles and the mesh vertices by first use,
// through prefix sums over blocks shared out among a team, so the mesh is the same whatever
// the team. Keeps the distinct points and four point numbers per polygon, not the stream.
class PolygonWelder
{
public:
    explicit PolygonWelder(double distance);
    PolygonWelder(const PolygonWelder&) = delete;
    PolygonWelder& operator=(const PolygonWelder&) = delete;
    PolygonWelder(PolygonWelder&&) noexcept = default;
    PolygonWelder& operator=(PolygonWelder&&) noexcept = default;

    // Adds one polygon: n is 3 or 4 (other counts are ignored); a polygon with a non-finite
    // coordinate counts for the vertex limit but is left out. May throw std::bad_alloc, which
    // leaves the welder fit only to be destroyed or assigned.
    void Add(const double* x, const double* y, const double* z, int n);

    // The mesh of the polygons added, as WeldPolygons makes it; the welder keeps its polygons
    // (more may be added).
    // Returns 0 (mesh cleared) when the distance is not above 0, the mesh would need more than
    // 2^32 - 1 vertices (counting every vertex added) or memory runs out.
    int Finish(WeldedMesh& mesh, WorkerTeam& team);

    // Polygons held back until this many have come, to be welded together.
    static constexpr std::size_t kPendingPolygons = 64;

private:
    struct Pending
    {
        double p[4][3];
        unsigned char n;
    };
    void Flush();
    bool GrowPoints();
    bool GrowBuckets();
    std::uint32_t PointOf(const double* p, std::uint64_t hash, std::uint64_t bucketHash);

    double m_distance;
    double m_inverseSide = 0;              // buckets per unit
    std::size_t m_streamVertices = 0;      // every vertex added, kept or not
    std::vector<double> m_points;          // x, y, z of each distinct point
    std::vector<std::uint32_t> m_parent;   // the forest over points: at most its child
    std::vector<std::uint32_t> m_next;     // the next point of the same bucket list
    std::vector<std::uint32_t> m_corners;  // four point numbers per kept polygon
    std::vector<unsigned char> m_counts;   // and its count, 3 or 4
    // Open addressing, 64-bit words: a 32-bit tag from the hash above a 32-bit point number (the
    // point itself, or the head of the bucket's list); 0 is an empty slot. Sizes are powers of
    // two, kept at most half full.
    std::vector<std::uint64_t> m_pointSlots;
    std::vector<std::uint64_t> m_bucketSlots;
    // One bit per hash (its middle bits) of the buckets that hold points: a clear bit spares
    // the search of an empty bucket its trip to the large table. Small enough to stay in the
    // processor's cache.
    std::vector<std::uint64_t> m_occupied;
    void MarkOccupied(std::uint64_t hash)
    {
        const std::size_t bit = (hash >> 20) & (64 * m_occupied.size() - 1);
        m_occupied[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    bool MaybeOccupied(std::uint64_t hash) const
    {
        const std::size_t bit = (hash >> 20) & (64 * m_occupied.size() - 1);
        return (m_occupied[bit / 64] >> (bit % 64) & 1) != 0;
    }
    std::vector<std::uint64_t> m_recent;  // a cache of recent entries of m_pointSlots
    std::vector<Pending> m_pending;
    int m_pointBits = 0;
    int m_bucketBits = 0;
};

// The welding distance for a polygonized grid: the polygonizer's own coincidence distance, where it
// already merges the vertices of a polygon. Welding closer than that would leave cracks where one
// cell merged two crossings and its neighbour kept both; at the default grids (cells of 0.8 units)
// it is far below the cell size.
inline constexpr double kWeldDistance = kPolygonizerCoincidence;

// Fills values[0 .. n-1] with the function at the points (x[i], y[i], z[i]), n at most 256; must
// give at each point what the point callback (PolygonizerValueFn) gives there.
using MeshValuesFn = void (*)(void* context, const float* x, const float* y, const float* z, int n,
                              float* values);

// Orients the triangles so that their normals (counter-clockwise winding) point to where the
// function is below zero. Triangles joined across edges that have exactly two triangles are made
// consistent with each other; each connected part then takes the orientation that the function
// favours: for each triangle, value at centroid - step * normal minus value at centroid + step *
// normal, weighted by the triangle's area, summed over the part in breadth-first order from its
// lowest-numbered triangle. Two function values per triangle, asked for in batches shared out
// among the team's workers: worker w calls values with contexts[w] (contexts holds team.Size()
// of them, no two shared by threads). The votes, the neighbours and so the flips are the same
// whatever the team. Returns 0 (mesh unchanged) when memory runs out or a triangle names a
// vertex that does not exist.
int OrientOutward(WeldedMesh& mesh, MeshValuesFn values, void* const* contexts, WorkerTeam& team,
                  double step);
// The same on the caller's thread alone, one point at a time, value receiving context.
int OrientOutward(WeldedMesh& mesh, PolygonizerValueFn value, void* context, double step);

}  // namespace quarvel
