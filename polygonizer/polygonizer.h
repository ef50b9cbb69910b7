// Surface extraction on a regular grid: the zero level of a function, one z slice at a time.
//
// Design: the polygonizer keeps no mesh. It samples the function on two slice planes at a time
// (memory is two slices of doubles, never the whole grid), analyses every cell on its own and hands
// each polygon it finds, a triangle or a quadrilateral, to a callback. Vertices are not shared
// between polygons or cells: neighbouring cells compute their own copies of a shared crossing.
// The order of the emitted polygons and their coordinates are a stable contract (views, exports
// and tests rely on them).
//
// Inside is where f >= 0; the surface sought is f = 0.
#pragma once

#include <atomic>

namespace quarvel {

// Returns the function value at (x, y, z). Called once per grid point, in sweep order when the
// run has one thread.
using PolygonizerValueFn = float (*)(void* context, float x, float y, float z);

// Fills values[0 .. n-1] with the function at (x[i], y, z): one row of a slice plane, the n = nx +
// 1 grid values of x in ascending order (with pruning, those of them still needed). Must
// give what value would give point by point.
using PolygonizerRowFn = void (*)(void* context, const float* x, float y, float z, int n,
                                  float* values);

// Receives one polygon: n (3 or 4) vertices in the three coordinate arrays. The arrays belong to
// the polygonizer and are valid only during the call. The vertex order follows the walk around the
// cell; it is not oriented by the surface normal, so consumers treat polygons as two-sided.
using PolygonizerPolygonFn = void (*)(void* context, const double* x, const double* y,
                                      const double* z, int n);

// Bounds the function over a box of points: every value the value (or row) callback returns at a
// point with lo[i] <= coordinate i <= hi[i] (x, y, z) must lie in [valueLo, valueHi]. Returns 1
// with the bounds, or 0 when it cannot tell; a 0 only costs the sampling of the box.
using PolygonizerBoxFn = int (*)(void* context, const float* lo, const float* hi, double& valueLo,
                                 double& valueHi);

// Told that z slice `slice` (1..nz) is finished. A run is stopped through Polygonizer::stop.
using PolygonizerProgressFn = void (*)(void* context, int slice);

// Two vertices of one polygon closer than this in every coordinate (strictly) count as one.
inline constexpr double kPolygonizerCoincidence = 0.001;

// Largest grid count per axis a run accepts. Counts are typed by users; far below INT_MAX, so the
// slice and chunk arithmetic on counts can never overflow an int.
inline constexpr int kPolygonizerMaxCount = 1 << 24;

// The set-up of one run. Fill it with PolygonizerSetup.
struct Polygonizer
{
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    // Grid counts as given: the X, Y and Z grid counts of the object. countX cells along x, countY
    // along y and nz along z. (The cell sizes divide the x extent by countX and the y extent by
    // countY, so pairing the sweep the same way keeps the grid on the box for unequal counts.)
    int countX = 0, countY = 0, nz = 0;
    PolygonizerPolygonFn polygon = nullptr;
    PolygonizerValueFn value = nullptr;
    PolygonizerProgressFn progress = nullptr;  // may be null
    void* context = nullptr;                   // handed back to all three callbacks

    // Optional. When set, the slice planes are sampled a row at a time through row (value is then
    // not called): same points, same values, fewer calls.
    PolygonizerRowFn row = nullptr;
    // Threads that fill slice planes and analyse cells, in chunks of z slices (with box, in
    // pieces of the blocks left, the box bounds taken on the same threads); 1 runs everything
    // on the caller's thread. More than 1 takes effect only with workerContexts. The polygons,
    // their order, the progress calls (from the caller's thread, once per slice, in order) and the
    // number of points sampled are the same whatever the count.
    int threads = 1;
    // threads sampling contexts, or nullptr: value and row receive workerContexts[w] on worker w
    // (workerContexts[0] when the run has one thread), so that no two threads share one; without
    // them they receive context. polygon and progress always receive context.
    void* const* workerContexts = nullptr;
    // Optional stop request, read once per z slice by every thread of the run. Once it reads
    // true, no further slice is sampled or emitted and Polygonize returns 0; the polygons and
    // progress calls of the slices emitted before stay as they were. Never set, the run is the
    // same as without it.
    const std::atomic<bool>* stop = nullptr;
    // Optional pruning of empty and full space. With box, the blocks of cells the box bounds prove
    // wholly inside (values >= 0) or wholly outside (values below -1e-5) are not sampled, except
    // for the points on their faces that a cell of an unproven block reads. The polygons, their
    // order and the progress calls are those of the full sweep; only fewer points are sampled,
    // and the sampling callbacks no longer see every point (nor the points in sweep order). box
    // receives the sampling context of the thread that asks (as value and row do).
    PolygonizerBoxFn box = nullptr;
    // When given, receives the number of grid points sampled by a complete run.
    long long* sampledPoints = nullptr;
};

// Stores the set-up values. The bounds come as pairs per axis, in the order x, y, z. The optional
// fields (row, threads, workerContexts, stop, box, sampledPoints) are reset; set them after this
// call.
void PolygonizerSetup(Polygonizer& p, double xmin, double xmax, double ymin, double ymax,
                      double zmin, double zmax, int countX, int countY, int nz,
                      PolygonizerPolygonFn polygon, PolygonizerValueFn value,
                      PolygonizerProgressFn progress, void* context);

// Runs the whole grid: (countX + 1)(countY + 1)(nz + 1) points sampled, each once (fewer with box),
// the polygons of every cell (slice by slice, rows of y, then columns of x), and one progress call
// after each slice. Returns 1 after a complete run. Returns 0 without calling any callback when a
// count is below 1 or above kPolygonizerMaxCount, a sampling callback (value or row) or polygon is
// missing, or the slice buffers cannot be allocated; a threaded run that runs out of memory later
// stops and returns 0 after the polygons of the slices finished so far. A stopped run (stop)
// returns 0 too.
int Polygonize(const Polygonizer& p);

}  // namespace quarvel
