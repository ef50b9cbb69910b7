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

#include "polygonizer/growing_array.h"
#include "polygonizer/polygonizer.h"
#include "polygonizer/worker_team.h"

namespace quarvel {

// Polygons in emission order: counts[i] (3 or 4) vertices each, three doubles (x, y, z) per
// vertex in coords. Grows without copying what it holds (GrowingArray).
struct PolygonStream
{
    GrowingArray<double> coords;
    GrowingArray<unsigned char> counts;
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
// 2^32 - 1 vertices or memory runs out.
//
// The work is shared out among the team: the stream vertices go into partitions by the hash of
// their bucket (a cube of several distances' side), and one worker resolves each partition in
// tables of its own, without atomics: the vertices meet their exact copies (most crossings arrive
// two to four times with the same coordinates), the distinct points go into their buckets' lists.
// Then the points meet those closer than the distance in the buckets around them, whichever
// partitions hold them, in one lock-free union-find forest; the kept triangles and the mesh
// vertices, numbered by first use, come out of prefix sums over blocks. The mesh depends only on
// which vertices join, so it is the same whatever the team. The large arrays come out of the
// team's scratch block (WorkerTeam::Scratch), sized for an orientation of the mesh as well, which
// the team keeps.
int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh, WorkerTeam& team);
// The same on the caller's thread alone.
int WeldPolygons(const PolygonStream& stream, double distance, WeldedMesh& mesh);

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
// whatever the team. Neighbours are found by edge: the triangles' edges, sorted out by the hash of
// their vertex pairs among the workers, each counted in one worker's own table. The large arrays
// come out of the team's scratch block. Returns 0 (mesh unchanged) when memory runs out or a
// triangle names a vertex that does not exist.
int OrientOutward(WeldedMesh& mesh, MeshValuesFn values, void* const* contexts, WorkerTeam& team,
                  double step);
// The same on the caller's thread alone, one point at a time, value receiving context.
int OrientOutward(WeldedMesh& mesh, PolygonizerValueFn value, void* context, double step);

}  // namespace quarvel
