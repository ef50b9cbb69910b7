#include "polygonizer/polygonizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "polygonizer/prune_map.h"

namespace quarvel {

namespace {

// The iso level and the tolerance derived from it (|iso| * 1e-5, or 1e-5 for iso 0).
constexpr double kIso = 0.0;
constexpr double kEps = 1e-5;

// Slot value of an edge that crosses the surface but has no link yet. Also the first value out of
// the range of edge numbers 1..12, so a walk that meets it knows the chain is broken.
constexpr int kNoLink = 13;

// Corners 1..8: offsets of the corner from the cell's low corner, in steps of dx, dy, dz.
constexpr int kCornerOffset[9][3] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                     {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};

// Edges 1..12, each directed from its first corner to its second.
constexpr int kEdgeCorners[13][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                     {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};

// Edges in the order they are intersected: for each side d of the bottom square, the bottom edge
// d, the top edge d + 4 and the vertical edge d + 8.
constexpr int kIntersectOrder[12] = {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12};

// The six faces in linking order: their four edges e1..e4 and the four corners p, q, r, s of the
// saddle test, numerator f[p] - f[q] and denominator f[p] + f[r] - f[q] - f[s], whose ratio is
// compared with the crossing parameter of e2.
struct Face
{
    int edges[4];
    int p, q, r, s;
};
constexpr Face kFaces[6] = {
    {{1, 2, 3, 4}, 1, 2, 3, 4},    // z = low
    {{4, 12, 8, 9}, 1, 4, 8, 5},   // y = low
    {{5, 6, 7, 8}, 5, 6, 7, 8},    // z = high
    {{2, 11, 6, 10}, 2, 3, 7, 6},  // y = high
    {{1, 10, 5, 9}, 1, 2, 6, 5},   // x = low
    {{3, 11, 7, 12}, 4, 3, 7, 8},  // x = high
};

// What a run derives from the set-up.
struct Grid
{
    int nx, ny, nz;
    double xmin, ymin, zmin;
    double dx, dy, dz;
    std::size_t rowStride;  // nx + 1
};

// The per-cell tables, indexed 1..12 (index 0 unused). Fixed size: nothing is allocated per cell.
struct CellTable
{
    double f[9];  // corner values 1..8 after the tolerance moves
    double px[13], py[13], pz[13], t[13];
    int slot[13][2];
};

// Slice filling. Kept apart from the cell sweep: each call reads only the set-up and writes only
// the buffers it is given. Point by point, the value callback sees the points in the order below
// (rows of y, columns of x within a row); with a row callback, one call per row and plane.
struct Sampler
{
    const Polygonizer& p;
    void* context;     // the sampling context of this thread
    const float* xs;   // the nx + 1 grid values of x as floats (row sampling)
    float* rowValues;  // nx + 1 floats (row sampling)
};

void SampleRow(const Sampler& s, const Grid& g, float yf, float zf, double* out)
{
    const int n = g.nx + 1;
    s.p.row(s.context, s.xs, yf, zf, n, s.rowValues);
    for (int c = 0; c < n; ++c) {
        out[c] = s.rowValues[c];
    }
}

// First slice: bottom on plane z and top on plane z + dz, interleaved point by point (row by row
// with a row callback).
void FillFirstSlice(const Sampler& s, const Grid& g, double z, double* bottom, double* top)
{
    const Polygonizer& p = s.p;
    const float zb = static_cast<float>(z);
    const float zt = static_cast<float>(z + g.dz);
    double y = g.ymin;
    for (int r = 0; r <= g.ny; ++r) {
        double x = g.xmin;
        double* bottomRow = bottom + static_cast<std::size_t>(r) * g.rowStride;
        double* topRow = top + static_cast<std::size_t>(r) * g.rowStride;
        if (p.row != nullptr) {
            SampleRow(s, g, static_cast<float>(y), zb, bottomRow);
            SampleRow(s, g, static_cast<float>(y), zt, topRow);
        } else {
            for (int c = 0; c <= g.nx; ++c) {
                const float xf = static_cast<float>(x);
                const float yf = static_cast<float>(y);
                bottomRow[c] = p.value(s.context, xf, yf, zb);
                topRow[c] = p.value(s.context, xf, yf, zt);
                x += g.dx;
            }
        }
        y += g.dy;
    }
}

// Later slices: the new top plane z + dz (the caller has moved the old top into bottom).
void FillTopSlice(const Sampler& s, const Grid& g, double z, double* top)
{
    const Polygonizer& p = s.p;
    const float zt = static_cast<float>(z + g.dz);
    double y = g.ymin;
    for (int r = 0; r <= g.ny; ++r) {
        double x = g.xmin;
        double* topRow = top + static_cast<std::size_t>(r) * g.rowStride;
        if (p.row != nullptr) {
            SampleRow(s, g, static_cast<float>(y), zt, topRow);
        } else {
            for (int c = 0; c <= g.nx; ++c) {
                topRow[c] = p.value(s.context, static_cast<float>(x), static_cast<float>(y), zt);
                x += g.dx;
            }
        }
        y += g.dy;
    }
}

// The classification byte of one grid value (see Classify).
inline unsigned char ClassOf(double v);

// Row r of plane k with a prune map: the points the map needs, gathered into one call of the row
// callback (or point by point), then into out with their classification bytes; the other points
// are left as they were. runs is scratch of 2 map.BlocksX() ints, scratch of map.ScratchInts(),
// gx and gv of nx + 1 floats. Returns the number of points sampled.
template <typename T>
long long SamplePrunedRow(const Polygonizer& p, void* context, const PruneMap& map, int k, int r,
                          const float* xf, float yf, float zf, int* runs, int* scratch, float* gx,
                          float* gv, T* out, unsigned char* classes)
{
    const int count = map.Row(k, r, runs, scratch);
    if (count == 0) {
        return 0;
    }
    int m = 0;
    for (int i = 0; i < count; ++i) {
        for (int c = runs[2 * i]; c <= runs[2 * i + 1]; ++c) {
            gx[m++] = xf[c];
        }
    }
    if (p.row != nullptr) {
        p.row(context, gx, yf, zf, m, gv);
    } else {
        for (int i = 0; i < m; ++i) {
            gv[i] = p.value(context, gx[i], yf, zf);
        }
    }
    m = 0;
    for (int i = 0; i < count; ++i) {
        for (int c = runs[2 * i]; c <= runs[2 * i + 1]; ++c) {
            out[c] = gv[m++];
            classes[c] = ClassOf(out[c]);
        }
    }
    return m;
}

// Writes b into a's first free slot, then a into b's first free slot.
void Link(CellTable& cell, int a, int b)
{
    for (int s = 0; s < 2; ++s) {
        if (cell.slot[a][s] == kNoLink) {
            cell.slot[a][s] = b;
            break;
        }
    }
    for (int s = 0; s < 2; ++s) {
        if (cell.slot[b][s] == kNoLink) {
            cell.slot[b][s] = a;
            break;
        }
    }
}

// d / e > t without dividing by zero; for e == 0 it keeps the IEEE reading (d/0 is +inf for d > 0,
// -inf for d < 0, and NaN, never greater, for d == 0).
bool SaddleAbove(double d, double e, double t)
{
    if (e == 0.0) {
        return d > 0.0;
    }
    return d / e > t;
}

// Reads the corners of the cell at column c, row r, intersects its edges and links the crossings
// face by face. Returns false when the cell yields nothing.
template <typename T>
bool AnalyseCell(const Grid& g, const T* bottom, const T* top, int r, int c, double x, double y,
                 double z, CellTable& cell)
{
    const std::size_t i0 = static_cast<std::size_t>(r) * g.rowStride + static_cast<std::size_t>(c);
    const std::size_t i1 = i0 + g.rowStride;  // row r + 1
    double* f = cell.f;
    f[1] = bottom[i0];
    f[2] = bottom[i1];
    f[3] = bottom[i1 + 1];
    f[4] = bottom[i0 + 1];
    f[5] = top[i0];
    f[6] = top[i1];
    f[7] = top[i1 + 1];
    f[8] = top[i0 + 1];

    // No corner may lie on the surface: a value within eps of the iso level moves up by 10 eps,
    // so an exact 0 counts as inside.
    bool allAbove = true;
    bool allBelow = true;
    for (int i = 1; i <= 8; ++i) {
        if (std::fabs(f[i] - kIso) < kEps) {
            f[i] += 10.0 * kEps;
        }
        allAbove = allAbove && f[i] >= kIso;
        allBelow = allBelow && f[i] <= kIso;
    }
    if (allAbove || allBelow) {
        return false;
    }

    for (int e = 1; e <= 12; ++e) {
        cell.slot[e][0] = kNoLink;
        cell.slot[e][1] = kNoLink;
    }

    // The far corner of the cell is its low corner plus the step.
    const double cx[2] = {x, x + g.dx};
    const double cy[2] = {y, y + g.dy};
    const double cz[2] = {z, z + g.dz};
    bool anyCrossing = false;
    for (int e : kIntersectOrder) {
        const int a = kEdgeCorners[e][0];
        const int b = kEdgeCorners[e][1];
        const double fa = f[a];
        const double fb = f[b];
        bool crossing = false;
        if (!(std::fabs(fb - fa) < kEps)) {
            const double t = (kIso - fa) / (fb - fa);
            if (t > 0.0 && t < 1.0) {
                const double ax = cx[kCornerOffset[a][0]];
                const double ay = cy[kCornerOffset[a][1]];
                const double az = cz[kCornerOffset[a][2]];
                const double bx = cx[kCornerOffset[b][0]];
                const double by = cy[kCornerOffset[b][1]];
                const double bz = cz[kCornerOffset[b][2]];
                cell.px[e] = ax + t * (bx - ax);
                cell.py[e] = ay + t * (by - ay);
                cell.pz[e] = az + t * (bz - az);
                cell.t[e] = t;
                crossing = true;
                anyCrossing = true;
            }
        }
        if (!crossing) {
            cell.slot[e][0] = 0;
            cell.slot[e][1] = 0;
        }
    }
    if (!anyCrossing) {
        return false;
    }

    for (const Face& face : kFaces) {
        int crossings[4];
        int count = 0;
        for (int e : face.edges) {
            if (cell.slot[e][0] != 0) {
                crossings[count++] = e;
            }
        }
        if (count == 2) {
            Link(cell, crossings[1], crossings[0]);  // the later-listed edge first
        } else if (count == 4) {
            // Ambiguous face: the saddle of the face's bilinear interpolant decides which pairs
            // of crossings belong together.
            const double d = f[face.p] - f[face.q];
            const double e = f[face.p] + f[face.r] - f[face.q] - f[face.s];
            const int* ed = face.edges;
            if (SaddleAbove(d, e, cell.t[ed[1]])) {
                Link(cell, ed[0], ed[1]);
                Link(cell, ed[2], ed[3]);
            } else {
                Link(cell, ed[1], ed[2]);
                Link(cell, ed[0], ed[3]);
            }
        }
    }
    return true;
}

// Index (0 or 1) of the slot of edge n that points back to edge c, slot 1 first; -1 if none.
int BackSlot(const CellTable& cell, int n, int c)
{
    if (std::abs(cell.slot[n][0]) == c) {
        return 0;
    }
    if (std::abs(cell.slot[n][1]) == c) {
        return 1;
    }
    return -1;
}

bool Coincide(const double* x, const double* y, const double* z, int i, int j)
{
    return std::fabs(x[i] - x[j]) < kPolygonizerCoincidence &&
           std::fabs(y[i] - y[j]) < kPolygonizerCoincidence &&
           std::fabs(z[i] - z[j]) < kPolygonizerCoincidence;
}

// The degenerate-vertex filter on the four stored vertices: no coinciding pair gives the
// quadrilateral, one pair (j, k) a triangle without vertex k, a second pair drops the polygon.
template <typename Emit>
void EmitFiltered(const Emit& emit, double* x, double* y, double* z)
{
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    int found = -1;
    for (int i = 0; i < 6; ++i) {
        if (Coincide(x, y, z, kPairs[i][0], kPairs[i][1])) {
            if (found >= 0) {
                return;
            }
            found = i;
        }
    }
    if (found < 0) {
        emit(x, y, z, 4);
        return;
    }
    const int k = kPairs[found][1];
    if (k != 3) {
        x[k] = x[3];
        y[k] = y[3];
        z[k] = z[3];
    }
    emit(x, y, z, 3);
}

// One step of the walk from edge c through its slot s: returns the next edge and its slot to
// leave through, or false when the chain is broken. Clears the two slots of the link taken.
bool Step(CellTable& cell, int& c, int& s)
{
    const int n = std::abs(cell.slot[c][s]);
    if (n == 0 || n > 12) {
        return false;
    }
    const int back = BackSlot(cell, n, c);
    if (back < 0) {
        return false;
    }
    cell.slot[c][s] = 0;
    cell.slot[n][back] = 0;
    c = n;
    s = 1 - back;
    return true;
}

// Extracts the cell's polygons one by one until none is left or the chain breaks, handing each
// to emit(x, y, z, n).
template <typename Emit>
void ExtractPolygons(const Emit& emit, CellTable& cell)
{
    double vx[4], vy[4], vz[4];
    while (true) {
        int start = 0;
        for (int e = 1; e <= 12; ++e) {
            if (cell.slot[e][0] != 0 || cell.slot[e][1] != 0) {
                start = e;
                break;
            }
        }
        if (start == 0) {
            return;
        }
        const int startSlot = cell.slot[start][0] != 0 ? 0 : 1;
        vx[0] = cell.px[start];
        vy[0] = cell.py[start];
        vz[0] = cell.pz[start];
        int c = start;
        int s = startSlot;
        int stored = 1;
        int backSlot = -1;  // slot of the current edge that pointed back to the previous one
        for (int step = 0; step < 3; ++step) {
            const int n = std::abs(cell.slot[c][s]);
            if (n == 0 || n > 12) {
                return;  // broken chain: drop the cell's remaining links
            }
            if (stored < 4) {
                vx[stored] = cell.px[n];
                vy[stored] = cell.py[n];
                vz[stored] = cell.pz[n];
                ++stored;
            }
            if (!Step(cell, c, s)) {
                return;
            }
            backSlot = 1 - s;
        }
        if (c != start) {
            if (std::abs(cell.slot[c][s]) == start) {
                // The fourth link closes the quadrilateral; no vertex is stored for it.
                if (!Step(cell, c, s)) {
                    return;
                }
            } else {
                // Five or more crossings: emit (start, first, second, current) and leave the
                // shortened loop (start, current, the crossings not yet visited) linked, joined by
                // a split link between start and current.
                cell.slot[start][startSlot] = -c;
                cell.slot[c][backSlot] = -start;
            }
        }
        EmitFiltered(emit, vx, vy, vz);
    }
}

// Per grid point: bit 0 when its value counts as inside (the tolerance move puts it at or above
// the iso level: v > -eps), bit 1 when it lies clearly below (v <= -eps); a NaN has neither. A
// cell whose eight corners share a bit is one that AnalyseCell finds all above or all below, so
// the sweep skips it without analysing it.
inline unsigned char ClassOf(double v)
{
    return static_cast<unsigned char>((v > kIso - kEps ? 1 : 0) | (v <= kIso - kEps ? 2 : 0));
}

template <typename T>
void Classify(const T* plane, std::size_t cells, unsigned char* out)
{
    for (std::size_t i = 0; i < cells; ++i) {
        out[i] = ClassOf(plane[i]);
    }
}

std::uint64_t Load8(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr std::uint64_t kLowBits = 0x0101010101010101ull;

// The cells of rows r0 .. r1 - 1 of one slice, rows of y, then columns of x, between the planes
// bottom and top (with their classifications), the cell's low corner taken from the axis values;
// each polygon goes to emit.
template <typename T, typename Emit>
void SweepSlice(const Grid& g, const T* bottom, const T* top, const unsigned char* bottomClass,
                const unsigned char* topClass, const double* xs, const double* ys, double z,
                const PruneMap* map, int k, CellTable& cell, const Emit& emit, int r0, int r1)
{
    for (int r = r0; r < r1; ++r) {
        const std::size_t row = static_cast<std::size_t>(r) * g.rowStride;
        const unsigned char* b0 = bottomClass + row;
        const unsigned char* b1 = b0 + g.rowStride;
        const unsigned char* t0 = topClass + row;
        const unsigned char* t1 = t0 + g.rowStride;
        const double y = ys[r];
        // Cells c .. end - 1 of the row.
        const auto sweep = [&](int c, int end) {
            while (c < end) {
                // Eight cells at once: their 8 x 8 corner classes ANDed bytewise; when every byte
                // keeps a bit, none of the eight cells is cut.
                if (c + 8 <= end) {
                    const std::uint64_t shared =
                        Load8(b0 + c) & Load8(b0 + c + 1) & Load8(b1 + c) & Load8(b1 + c + 1) &
                        Load8(t0 + c) & Load8(t0 + c + 1) & Load8(t1 + c) & Load8(t1 + c + 1);
                    if (((shared | (shared >> 1)) & kLowBits) == kLowBits) {
                        c += 8;
                        continue;
                    }
                }
                if ((b0[c] & b0[c + 1] & b1[c] & b1[c + 1] & t0[c] & t0[c + 1] & t1[c] &
                     t1[c + 1]) == 0 &&
                    AnalyseCell(g, bottom, top, r, c, xs[c], y, z, cell)) {
                    ExtractPolygons(emit, cell);
                }
                ++c;
            }
        };
        if (map == nullptr) {
            sweep(0, g.nx);
            continue;
        }
        // With a prune map, block by block: the cells of a proven block yield nothing, and the
        // corners of the others are all sampled (the points of proven blocks are not).
        int count = 0;
        const int* open = map->OpenBlocks(r / kPruneBlock, k / kPruneBlock, count);
        for (int i = 0; i < count; ++i) {
            sweep(open[i] * kPruneBlock, std::min(g.nx, (open[i] + 1) * kPruneBlock));
        }
    }
}

}  // namespace

void PolygonizerSetup(Polygonizer& p, double xmin, double xmax, double ymin, double ymax,
                      double zmin, double zmax, int countX, int countY, int nz,
                      PolygonizerPolygonFn polygon, PolygonizerValueFn value,
                      PolygonizerProgressFn progress, void* context)
{
    p.xmin = xmin;
    p.xmax = xmax;
    p.ymin = ymin;
    p.ymax = ymax;
    p.zmin = zmin;
    p.zmax = zmax;
    p.countX = countX;
    p.countY = countY;
    p.nz = nz;
    p.polygon = polygon;
    p.value = value;
    p.progress = progress;
    p.context = context;
    // The optional sampling settings start afresh too: a row callback or worker contexts left
    // from an earlier run would otherwise win over the new value callback.
    p.row = nullptr;
    p.threads = 1;
    p.workerContexts = nullptr;
    p.stop = nullptr;
    p.box = nullptr;
    p.sampledPoints = nullptr;
}

namespace {

// The sampling context of worker w (0 on a run with one thread).
void* SamplingContext(const Polygonizer& p, int w)
{
    return p.workerContexts != nullptr ? p.workerContexts[w] : p.context;
}

bool StopRequested(const Polygonizer& p)
{
    return p.stop != nullptr && p.stop->load(std::memory_order_relaxed);
}

// The grid values of each axis: the running coordinate advanced by repeated addition of the step
// from the minimum, as the sweep does, so that a chunk starting anywhere sees the same numbers.
std::vector<double> AxisValues(double min, double step, int cells)
{
    std::vector<double> v(static_cast<std::size_t>(cells) + 1);
    double t = min;
    for (int i = 0; i <= cells; ++i) {
        v[static_cast<std::size_t>(i)] = t;
        t += step;
    }
    return v;
}

// One thread: two slice planes of doubles, the bottom one refilled from the top one.
int PolygonizeSerial(const Polygonizer& p, const Grid& g, std::size_t sliceSize,
                     const PruneMap& map)
{
    std::unique_ptr<double[]> bottomBuffer(new (std::nothrow) double[sliceSize]);
    std::unique_ptr<double[]> topBuffer(new (std::nothrow) double[sliceSize]);
    std::unique_ptr<unsigned char[]> bottomClassBuffer(new (std::nothrow) unsigned char[sliceSize]);
    std::unique_ptr<unsigned char[]> topClassBuffer(new (std::nothrow) unsigned char[sliceSize]);
    if (!bottomBuffer || !topBuffer || !bottomClassBuffer || !topClassBuffer) {
        return 0;
    }
    std::vector<double> xs, ys, zs;
    std::vector<float> xf;
    std::vector<float> rowValues;
    std::vector<int> runs;
    std::vector<int> blockScratch;
    std::vector<float> gather;
    try {
        xs = AxisValues(g.xmin, g.dx, g.nx);
        ys = AxisValues(g.ymin, g.dy, g.ny);
        if (map.Active()) {
            zs = AxisValues(g.zmin, g.dz, g.nz);
        }
        if (p.row != nullptr || map.Active()) {
            for (double x : xs) {
                xf.push_back(static_cast<float>(x));
            }
            rowValues.resize(xs.size());
        }
        if (map.Active()) {
            runs.resize(2 * static_cast<std::size_t>(map.BlocksX()));
            gather.resize(xs.size());
            blockScratch.resize(static_cast<std::size_t>(map.ScratchInts()));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    long long sampled = 0;
    // Plane k into out and its classes with the prune map: only the points it needs.
    const auto fillPruned = [&](int k, double* out, unsigned char* classes) {
        const float zf = static_cast<float>(zs[static_cast<std::size_t>(k)]);
        for (int r = 0; r <= g.ny; ++r) {
            const std::size_t row = static_cast<std::size_t>(r) * g.rowStride;
            sampled += SamplePrunedRow(p, SamplingContext(p, 0), map, k, r, xf.data(),
                                       static_cast<float>(ys[static_cast<std::size_t>(r)]), zf,
                                       runs.data(), blockScratch.data(), gather.data(),
                                       rowValues.data(), out + row, classes + row);
        }
    };
    const PruneMap* const sweepMap = map.Active() ? &map : nullptr;
    const Sampler sampler{p, SamplingContext(p, 0), xf.data(), rowValues.data()};
    double* bottom = bottomBuffer.get();
    double* top = topBuffer.get();
    unsigned char* bottomClass = bottomClassBuffer.get();
    unsigned char* topClass = topClassBuffer.get();

    CellTable cell;
    const auto emit = [&p](const double* x, const double* y, const double* z, int n) {
        p.polygon(p.context, x, y, z, n);
    };
    double z = p.zmin;
    for (int i = 1; i <= g.nz; ++i) {
        if (StopRequested(p)) {
            return 0;
        }
        if (i == 1) {
            if (map.Active()) {
                fillPruned(0, bottom, bottomClass);
                fillPruned(1, top, topClass);
            } else {
                FillFirstSlice(sampler, g, z, bottom, top);
                Classify(bottom, sliceSize, bottomClass);
                Classify(top, sliceSize, topClass);
            }
        } else {
            std::swap(bottom, top);  // the old top plane becomes the bottom one
            std::swap(bottomClass, topClass);
            if (map.Active()) {
                fillPruned(i, top, topClass);
            } else {
                FillTopSlice(sampler, g, z, top);
                Classify(top, sliceSize, topClass);
            }
        }
        SweepSlice(g, bottom, top, bottomClass, topClass, xs.data(), ys.data(), z, sweepMap, i - 1,
                   cell, emit, 0, g.ny);
        if (p.progress != nullptr) {
            p.progress(p.context, i);
        }
        z += g.dz;
    }
    if (p.sampledPoints != nullptr) {
        *p.sampledPoints = map.Active() ? sampled : static_cast<long long>(sliceSize) * (g.nz + 1);
    }
    return 1;
}

// A polygon held until the caller's thread emits it.
struct HeldPolygon
{
    double x[4], y[4], z[4];
    int n;
};

// Memory the planes of the chunks in flight may take together (at least two chunks always run).
constexpr std::size_t kInFlightPlaneBytes = std::size_t(128) << 20;

// Several threads. The z slices (0-based: slice k lies between planes k and k + 1) are cut into
// chunks of `span` slices. Chunk c, slices [k0, k1), samples planes k0 .. k1 - 1 (the last chunk
// also plane nz), each exactly once, into buffers from a pool; it analyses each slice whose two
// planes it holds as soon as it has them, and its last slice, which needs the next chunk's first
// plane, is analysed by whichever of the two chunks gets there second. A plane goes back to the
// pool once both slices that read it are analysed. Workers take chunks in order, at most `window`
// beyond the oldest chunk not yet emitted, so memory is bounded by the window, not by the grid.
// The caller's thread emits each slice's polygons and its progress call in slice order.
class ParallelRun
{
public:
    ParallelRun(const Polygonizer& p, const Grid& g, const PruneMap& map, int threads, int span,
                int window)
        : m_p(p), m_g(g), m_map(map), m_threads(threads), m_span(span), m_window(window)
    {
        m_chunks = (g.nz + span - 1) / span;
        m_plane = (static_cast<std::size_t>(g.ny) + 1) * g.rowStride;
    }

    // Allocates the slots and the axis values; false when memory runs out.
    bool Prepare()
    {
        try {
            m_xs = AxisValues(m_g.xmin, m_g.dx, m_g.nx);
            m_ys = AxisValues(m_g.ymin, m_g.dy, m_g.ny);
            m_zs = AxisValues(m_g.zmin, m_g.dz, m_g.nz);
            for (double x : m_xs) {
                m_xf.push_back(static_cast<float>(x));
            }
            for (double y : m_ys) {
                m_yf.push_back(static_cast<float>(y));
            }
            m_slots = std::vector<Slot>(static_cast<std::size_t>(m_window));
            for (Slot& slot : m_slots) {
                slot.slices.resize(static_cast<std::size_t>(m_span));
            }
            m_done.assign(static_cast<std::size_t>(m_g.nz), 0);
            // Planes come from a pool and go back as soon as both slices that read them are
            // analysed; the chunks in flight never hold more than this many.
            m_pool.resize(static_cast<std::size_t>(m_window) * (m_span + 1) + 1);
            // One block for all of them, taken here on the caller's thread; its pages are only
            // touched (and so only cost memory) as buffers come into use.
            m_values.reset(new float[m_pool.size() * m_plane]);
            m_classes.reset(new unsigned char[m_pool.size() * m_plane]);
            for (std::size_t i = 0; i < m_pool.size(); ++i) {
                m_pool[i].values = m_values.get() + i * m_plane;
                m_pool[i].classes = m_classes.get() + i * m_plane;
            }
            m_free.reserve(m_pool.size());

            m_planeOf.assign(static_cast<std::size_t>(m_g.nz) + 1, -1);
            m_uses.reset(new std::atomic<int>[static_cast<std::size_t>(m_g.nz) + 1]);
            for (int plane = 0; plane <= m_g.nz; ++plane) {
                m_uses[static_cast<std::size_t>(plane)].store(plane == 0 || plane == m_g.nz ? 1 : 2,
                                                              std::memory_order_relaxed);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Starts the workers, emits, joins. Returns -1 when not one worker could be started (nothing
    // was called back yet), 0 when memory ran out during the run, 1 after a complete run.
    int Run()
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < m_threads; ++w) {
            try {
                workers.emplace_back([this, w] { Work(w); });
            } catch (const std::system_error&) {
                break;  // fewer threads than asked: the run goes on with those it has
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        if (workers.empty()) {
            return -1;
        }
        const bool complete = Emit();
        if (!complete) {
            Stop();
        }
        for (std::thread& t : workers) {
            t.join();
        }
        if (complete && m_p.sampledPoints != nullptr) {
            *m_p.sampledPoints = m_sampled.load();
        }
        return complete ? 1 : 0;
    }

private:
    // Thrown inside a worker when the stop request is seen; caught in Work.
    struct Stopped
    {
    };

    struct Slot
    {
        std::vector<std::vector<HeldPolygon>> slices;  // the polygons of slices k0 .. k1 - 1
        std::atomic<int> boundary{0};  // arrivals still awaited before the chunk's last slice
    };

    // One sampled plane: its values and their classification.
    struct PlaneBuffer
    {
        float* values;
        unsigned char* classes;
    };

    int First(int chunk) const { return chunk * m_span; }
    int End(int chunk) const { return std::min(m_g.nz, (chunk + 1) * m_span); }
    Slot& SlotOf(int chunk) { return m_slots[static_cast<std::size_t>(chunk % m_window)]; }

    PlaneBuffer& BufferOf(int plane)
    {
        return m_pool[static_cast<std::size_t>(m_planeOf[static_cast<std::size_t>(plane)])];
    }
    float* Plane(int plane) { return BufferOf(plane).values; }
    unsigned char* Classes(int plane) { return BufferOf(plane).classes; }

    // A buffer for plane from the pool: a free one, else one not used yet; may throw
    // std::bad_alloc.
    void AcquirePlane(int plane)
    {
        int index = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                index = m_free.back();
                m_free.pop_back();
            } else if (m_created < static_cast<int>(m_pool.size())) {
                index = m_created++;
            }
        }
        if (index < 0) {
            throw std::bad_alloc();  // more planes alive than the chunks in flight can hold
        }
        m_planeOf[static_cast<std::size_t>(plane)] = index;
    }

    // One of the slices that read plane is done with it; the last one returns it to the pool.
    void ReleasePlane(int plane)
    {
        if (m_uses[static_cast<std::size_t>(plane)].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(m_planeOf[static_cast<std::size_t>(plane)]);
        }
    }

    void FillPlane(int plane, void* context)
    {
        AcquirePlane(plane);
        float* out = Plane(plane);
        const float zf = static_cast<float>(m_zs[static_cast<std::size_t>(plane)]);
        const int n = m_g.nx + 1;
        if (m_map.Active()) {
            std::vector<int> runs(2 * static_cast<std::size_t>(m_map.BlocksX()));
            std::vector<int> scratch(static_cast<std::size_t>(m_map.ScratchInts()));
            std::vector<float> gx(static_cast<std::size_t>(n)), gv(static_cast<std::size_t>(n));
            unsigned char* classes = Classes(plane);
            long long sampled = 0;
            for (int r = 0; r <= m_g.ny; ++r) {
                const std::size_t row = static_cast<std::size_t>(r) * m_g.rowStride;
                sampled +=
                    SamplePrunedRow(m_p, context, m_map, plane, r, m_xf.data(),
                                    m_yf[static_cast<std::size_t>(r)], zf, runs.data(),
                                    scratch.data(), gx.data(), gv.data(), out + row, classes + row);
            }
            m_sampled.fetch_add(sampled, std::memory_order_relaxed);
            return;
        }
        m_sampled.fetch_add(static_cast<long long>(m_plane), std::memory_order_relaxed);
        for (int r = 0; r <= m_g.ny; ++r) {
            float* row = out + static_cast<std::size_t>(r) * m_g.rowStride;
            const float yf = m_yf[static_cast<std::size_t>(r)];
            if (m_p.row != nullptr) {
                m_p.row(context, m_xf.data(), yf, zf, n, row);
            } else {
                for (int c = 0; c < n; ++c) {
                    row[c] = m_p.value(context, m_xf[static_cast<std::size_t>(c)], yf, zf);
                }
            }
        }
        Classify(out, m_plane, Classes(plane));
    }

    // The cells of slice k into the held polygons of its chunk; may throw std::bad_alloc.
    void AnalyseSlice(int k, CellTable& cell)
    {
        const int chunk = k / m_span;
        std::vector<HeldPolygon>& held =
            SlotOf(chunk).slices[static_cast<std::size_t>(k - First(chunk))];
        const float* bottom = Plane(k);
        const float* top = Plane(k + 1);
        const double zLow = m_zs[static_cast<std::size_t>(k)];
        const auto emit = [&held](const double* x, const double* y, const double* z, int n) {
            HeldPolygon h;
            std::copy(x, x + 4, h.x);
            std::copy(y, y + 4, h.y);
            std::copy(z, z + 4, h.z);
            h.n = n;
            held.push_back(h);
        };
        SweepSlice(m_g, bottom, top, Classes(k), Classes(k + 1), m_xs.data(), m_ys.data(), zLow,
                   m_map.Active() ? &m_map : nullptr, k, cell, emit, 0, m_g.ny);
        ReleasePlane(k);
        ReleasePlane(k + 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done[static_cast<std::size_t>(k)] = 1;
        }
        m_doneCv.notify_one();
    }

    // One of the two arrivals the last slice of chunk waits for; the second one analyses it.
    void Arrive(int chunk, CellTable& cell)
    {
        if (SlotOf(chunk).boundary.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            AnalyseSlice(End(chunk) - 1, cell);
        }
    }

    void ProcessChunk(int chunk, void* context, CellTable& cell)
    {
        const int k0 = First(chunk);
        const int k1 = End(chunk);
        const bool last = chunk == m_chunks - 1;
        FillPlane(k0, context);  // first: the previous chunk's last slice needs it
        if (chunk > 0) {
            Arrive(chunk - 1, cell);
        }
        // Each slice right after its top plane, while both planes are still in the cache.
        for (int plane = k0 + 1; plane < k1; ++plane) {
            if (StopRequested(m_p)) {
                throw Stopped();
            }
            FillPlane(plane, context);
            AnalyseSlice(plane - 1, cell);
        }
        if (last) {
            FillPlane(m_g.nz, context);
            AnalyseSlice(k1 - 1, cell);
        } else {
            Arrive(chunk, cell);
        }
    }

    void Work(int w)
    {
        void* const context = SamplingContext(m_p, w);
        CellTable cell;
        try {
            for (;;) {
                int chunk = 0;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_workCv.wait(lock, [this] {
                        return m_stop || m_next >= m_chunks || m_next < m_emitted + m_window;
                    });
                    if (m_stop || m_next >= m_chunks) {
                        return;
                    }
                    chunk = m_next++;
                    // Set before any later chunk can arrive at it: they are handed out after.
                    Slot& slot = SlotOf(chunk);
                    slot.boundary.store(chunk == m_chunks - 1 ? 0 : 2, std::memory_order_relaxed);
                    for (std::vector<HeldPolygon>& held : slot.slices) {
                        held.clear();
                    }
                }
                if (StopRequested(m_p)) {
                    throw Stopped();
                }
                ProcessChunk(chunk, context, cell);
            }
        } catch (const std::bad_alloc&) {
            Stop();
        } catch (const Stopped&) {
            Stop();
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_workCv.notify_all();
        m_doneCv.notify_all();
    }

    // On the caller's thread: each slice's polygons and its progress call, in slice order.
    bool Emit()
    {
        for (int k = 0; k < m_g.nz; ++k) {
            if (StopRequested(m_p)) {
                return false;
            }
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_doneCv.wait(lock, [this, k] { return m_stop || m_done[k] != 0; });
                if (m_done[static_cast<std::size_t>(k)] == 0) {
                    return false;
                }
            }
            const int chunk = k / m_span;
            for (const HeldPolygon& h :
                 SlotOf(chunk).slices[static_cast<std::size_t>(k - First(chunk))]) {
                m_p.polygon(m_p.context, h.x, h.y, h.z, h.n);
            }
            if (m_p.progress != nullptr) {
                m_p.progress(m_p.context, k + 1);
            }
            if (k == End(chunk) - 1) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_emitted = chunk + 1;  // its slot may now take a later chunk
                }
                m_workCv.notify_all();
            }
        }
        return true;
    }

    const Polygonizer& m_p;
    const Grid& m_g;
    const PruneMap& m_map;
    const int m_threads;
    const int m_span;
    const int m_window;
    int m_chunks = 0;
    std::size_t m_plane = 0;  // cells of one plane
    std::vector<double> m_xs, m_ys, m_zs;
    std::vector<float> m_xf, m_yf;
    std::vector<Slot> m_slots;
    std::unique_ptr<float[]> m_values;
    std::unique_ptr<unsigned char[]> m_classes;
    std::vector<PlaneBuffer> m_pool;             // buffers in m_values and m_classes
    std::vector<int> m_planeOf;                  // per plane 0 .. nz: its buffer in the pool
    std::unique_ptr<std::atomic<int>[]> m_uses;  // per plane: slices still to read it
    std::atomic<long long> m_sampled{0};

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;
    int m_next = 0;     // the next chunk to hand out
    int m_emitted = 0;  // chunks whose slices have all been emitted
    bool m_stop = false;
    std::vector<char> m_done;  // per slice: analysed
    std::vector<int> m_free;   // pool buffers not holding a plane in use
    int m_created = 0;         // pool buffers used so far
};

// Several threads with a prune map, distributed by the blocks left rather than by z slices, so
// that a thin shell keeps every thread busy. The map is built on the run's own threads first
// (top boxes, their halves, then the open lists of each layer of blocks). Then the grid goes by
// slabs of kPruneBlock slices, one per layer of blocks: slab s samples the points of planes 8s + 1
// .. 8s + 8 that the map keeps (slab 0 also plane 0), and analyses slices 8s .. 8s + 7, each step
// cut into pieces of rows of about equal open blocks. Every point is sampled by one piece only, and
// every piece of an analysis writes the polygons of its rows slice by slice, so the caller's
// thread emits a slab's polygons in the sweep's order by walking its pieces once per slice.
// Pieces are handed out in the order S(0), S(1), A(0), S(2), A(1), ... (S sampling, A analysis),
// so sampling the next slab overlaps analysing this one. Plane k lives in buffer k mod (8R + 1)
// and the polygons of slab s in slot s mod R: S(s) waits until slab s - R, the last to read the
// buffers it overwrites, is analysed, A(s) until its planes are sampled and slab s - R is
// emitted. A slab with no open block in its layer or the next has no pieces and waits for
// nothing. Grids whose planes are too large for such a ring go by z slices (ParallelRun).
class PrunedRun
{
public:
    PrunedRun(const Polygonizer& p, const Grid& g, int threads) : m_p(p), m_g(g), m_threads(threads)
    {
        m_plane = (static_cast<std::size_t>(g.ny) + 1) * g.rowStride;
        m_slabs = (g.nz + kPruneBlock - 1) / kPruneBlock;
    }

    // Allocates the buffers and starts the map; false when the map cannot be had or the ring
    // of planes does not fit the memory bound (the caller then runs another way).
    bool Prepare()
    {
        try {
            m_xs = AxisValues(m_g.xmin, m_g.dx, m_g.nx);
            m_ys = AxisValues(m_g.ymin, m_g.dy, m_g.ny);
            m_zs = AxisValues(m_g.zmin, m_g.dz, m_g.nz);
            for (double x : m_xs) {
                m_xf.push_back(static_cast<float>(x));
            }
            for (double y : m_ys) {
                m_yf.push_back(static_cast<float>(y));
            }
            // With one slab in flight sampling and analysis only alternate; two let them overlap,
            // more let a slow piece hold up no one for a while.
            const std::size_t planeBytes = m_plane * (sizeof(float) + 1);
            const std::size_t fit = kInFlightPlaneBytes / planeBytes;
            m_ring = static_cast<int>(std::min<std::size_t>(
                {fit > 0 ? (fit - 1) / kPruneBlock : 0, 4, static_cast<std::size_t>(m_slabs)}));
            if (m_ring < std::min(2, m_slabs)) {
                return false;  // planes this large go by z slices, in less memory
            }
            if (!m_map.Begin(m_p, m_g.nx, m_g.ny, m_g.nz, m_xs.data(), m_ys.data(), m_zs.data())) {
                return false;
            }
            const std::size_t buffers = static_cast<std::size_t>(kPruneBlock) * m_ring + 1;
            m_buffers = buffers;
            m_values.reset(new float[buffers * m_plane]);
            m_classes.reset(new unsigned char[buffers * m_plane]);
            m_slots.resize(static_cast<std::size_t>(m_ring));
            for (SlabSlot& slot : m_slots) {
                slot.pieces.resize(static_cast<std::size_t>(MaxPieces()));
            }
            m_sampledDone.assign(static_cast<std::size_t>(m_slabs), 0);
            m_analysedDone.assign(static_cast<std::size_t>(m_slabs), 0);
            m_groups.resize(static_cast<std::size_t>(m_slabs));
            m_mapItems = static_cast<int>(
                std::min<long long>(m_map.TopBoxes(), 16ll * std::max(1, m_threads)));
            m_refine.assign(static_cast<std::size_t>(m_map.TopBoxes()), 0);
            m_childItems = static_cast<int>(
                std::min<long long>(8 * m_map.TopBoxes(), 16ll * std::max(1, m_threads)));
            m_steps = 4 + 2 * m_slabs;
            m_itemsDone.assign(static_cast<std::size_t>(m_steps), 0);
            m_itemsOf.assign(static_cast<std::size_t>(m_steps), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Starts the workers, emits, joins. Returns -1 when not one worker could be started (nothing
    // was called back yet), 0 when the run stopped or memory ran out, 1 after a complete run.
    int Run()
    {
        try {
            m_workers.resize(static_cast<std::size_t>(m_threads));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (!Start(0)) {
            return -1;
        }
        const bool complete = Emit();
        if (!complete) {
            Stop();
        }
        // A worker's thread object is written by its parent (w - 1) / 2, joined before it.
        for (std::thread& t : m_workers) {
            if (t.joinable()) {
                t.join();
            }
        }
        if (complete && m_p.sampledPoints != nullptr) {
            *m_p.sampledPoints = m_sampled.load();
        }
        return complete ? 1 : 0;
    }

private:
    // Starts worker w, which first starts workers 2w + 1 and 2w + 2: the threads start as a
    // tree, in a few thread starts' time rather than one per thread in turn. A thread the system
    // refuses leaves its part of the tree out; the run goes on with the workers it has.
    bool Start(int w)
    {
        try {
            m_workers[static_cast<std::size_t>(w)] = std::thread([this, w] {
                for (int child : {2 * w + 1, 2 * w + 2}) {
                    if (child < m_threads) {
                        Start(child);
                    }
                }
                Work(w);
            });
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Thrown inside a worker when the stop request is seen; caught in Work.
    struct Stopped
    {
    };

    // The polygons one analysis piece found, slice after slice: those of slice j of the slab are
    // polygons[start[j] .. start[j + 1] - 1].
    struct Piece
    {
        std::vector<HeldPolygon> polygons;
        int start[kPruneBlock + 1] = {};
    };
    struct SlabSlot
    {
        std::vector<Piece> pieces;
    };

    enum class Kind { kMap, kMapChildren, kFinish, kSetup, kSample, kAnalyse };

    // Step q: the map's top boxes, the halves of those not proven (so that a grid of a few top
    // boxes still keeps the threads busy), its layers, the set-up of the pieces, then the slabs'
    // sampling and analysis in the order S(0), S(1), A(0), S(2), A(1), ..., A(last).
    Kind KindOf(int q, int& slab) const
    {
        slab = 0;
        if (q < 4) {
            constexpr Kind kFirst[4] = {Kind::kMap, Kind::kMapChildren, Kind::kFinish,
                                        Kind::kSetup};
            return kFirst[q];
        }
        const int j = q - 4;
        if (j == 0) {
            return Kind::kSample;
        }
        if (j % 2 == 1 && (j + 1) / 2 < m_slabs) {
            slab = (j + 1) / 2;
            return Kind::kSample;
        }
        slab = j % 2 == 1 ? m_slabs - 1 : j / 2 - 1;
        return Kind::kAnalyse;
    }

    // Under the lock: whether step q may start.
    bool Ready(int q) const
    {
        int s = 0;
        switch (KindOf(q, s)) {
            case Kind::kMap:
                return true;
            case Kind::kMapChildren:
                return m_itemsDone[0] == m_itemsOf[0];
            case Kind::kFinish:
                return m_itemsDone[1] == m_itemsOf[1];
            case Kind::kSetup:
                return m_itemsDone[2] == m_itemsOf[2];
            case Kind::kSample:
                // Its buffers were last read by slab s - R (and before); a slab without pieces
                // writes none.
                return m_setupDone && (m_groups[static_cast<std::size_t>(s)].size() < 2 ||
                                       m_analysedPrefix >= s - m_ring + 1);
            case Kind::kAnalyse:
                // A slab without pieces reads no plane and writes no slot.
                return m_setupDone &&
                       (m_groups[static_cast<std::size_t>(s)].size() < 2 ||
                        (m_sampledPrefix >= s + 1 && m_emittedPrefix >= s - m_ring + 1));
        }
        return false;
    }

    // Under the lock, once step q is ready: its number of pieces.
    int ItemsOf(int q) const
    {
        int s = 0;
        switch (KindOf(q, s)) {
            case Kind::kMap:
                return m_mapItems;
            case Kind::kMapChildren:
                return m_childItems;
            case Kind::kFinish:
                return m_map.Layers();
            case Kind::kSetup:
                return 1;
            case Kind::kSample:
            case Kind::kAnalyse:
                return static_cast<int>(m_groups[static_cast<std::size_t>(s)].size()) - 1;
        }
        return 1;
    }

    int MaxPieces() const { return 2 * std::max(1, m_threads); }

    std::size_t BufferOf(int plane) const
    {
        return static_cast<std::size_t>(plane) % m_buffers * m_plane;
    }

    // The rows of each slab cut into pieces of about equal work: a row of cells weighs the open
    // blocks around it (its slab's, eight planes of them, and the next slab's, for the top plane)
    // and one for its own cost.
    void Setup()
    {
        if (!m_map.Finish()) {
            throw std::bad_alloc();
        }
        const int pieces = MaxPieces();
        std::vector<long long> weight(static_cast<std::size_t>(m_g.ny));
        for (int s = 0; s < m_slabs; ++s) {
            long long total = 0;
            long long open = 0;
            for (int r = 0; r < m_g.ny; ++r) {
                int here = 0, next = 0;
                m_map.OpenBlocks(r / kPruneBlock, s, here);
                if (s + 1 < m_slabs) {
                    m_map.OpenBlocks(r / kPruneBlock, s + 1, next);
                }
                weight[static_cast<std::size_t>(r)] = 1 + kPruneBlock * here + next;
                total += weight[static_cast<std::size_t>(r)];
                open += here + next;
            }
            std::vector<int>& bounds = m_groups[static_cast<std::size_t>(s)];
            bounds.assign(1, 0);
            if (open == 0) {
                continue;  // nothing to sample or analyse: no pieces
            }
            // A piece of fewer than about 8 open blocks' rows is not worth a hand-over.
            const long long count =
                std::clamp<long long>(total / (kPruneBlock * kPruneBlock * 8), 1, pieces);
            long long sum = 0;
            for (int r = 0; r < m_g.ny; ++r) {
                sum += weight[static_cast<std::size_t>(r)];
                if (sum * count >= total * static_cast<long long>(bounds.size()) &&
                    static_cast<long long>(bounds.size()) < count) {
                    bounds.push_back(r + 1);
                }
            }
            if (bounds.back() != m_g.ny) {
                bounds.push_back(m_g.ny);
            }
        }
    }

    // Planes of slab s: from 8s + 1 (slab 0: from 0) to 8s + 8, clipped to the grid.
    void Sample(int s, int piece, void* context, std::vector<int>& runs, std::vector<int>& scratch,
                std::vector<float>& gx, std::vector<float>& gv)
    {
        const std::vector<int>& bounds = m_groups[static_cast<std::size_t>(s)];
        const int r0 = bounds[static_cast<std::size_t>(piece)];
        const int r1 = piece + 2 == static_cast<int>(bounds.size())
                           ? m_g.ny + 1
                           : bounds[static_cast<std::size_t>(piece) + 1];
        const int k0 = s == 0 ? 0 : kPruneBlock * s + 1;
        const int k1 = std::min(m_g.nz, kPruneBlock * s + kPruneBlock);
        long long sampled = 0;
        for (int k = k0; k <= k1; ++k) {
            const std::size_t base = BufferOf(k);
            float* out = m_values.get() + base;
            unsigned char* classes = m_classes.get() + base;
            const float zf = static_cast<float>(m_zs[static_cast<std::size_t>(k)]);
            for (int r = r0; r < r1; ++r) {
                const std::size_t row = static_cast<std::size_t>(r) * m_g.rowStride;
                sampled += SamplePrunedRow(
                    m_p, context, m_map, k, r, m_xf.data(), m_yf[static_cast<std::size_t>(r)], zf,
                    runs.data(), scratch.data(), gx.data(), gv.data(), out + row, classes + row);
            }
        }
        m_sampled.fetch_add(sampled, std::memory_order_relaxed);
    }

    void Analyse(int s, int piece, CellTable& cell)
    {
        const std::vector<int>& bounds = m_groups[static_cast<std::size_t>(s)];
        const int r0 = bounds[static_cast<std::size_t>(piece)];
        const int r1 = bounds[static_cast<std::size_t>(piece) + 1];
        Piece& out =
            m_slots[static_cast<std::size_t>(s % m_ring)].pieces[static_cast<std::size_t>(piece)];
        out.polygons.clear();
        std::vector<HeldPolygon>& held = out.polygons;
        const auto emit = [&held](const double* x, const double* y, const double* z, int n) {
            HeldPolygon h;
            std::copy(x, x + 4, h.x);
            std::copy(y, y + 4, h.y);
            std::copy(z, z + 4, h.z);
            h.n = n;
            held.push_back(h);
        };
        const int k0 = kPruneBlock * s;
        const int k1 = std::min(m_g.nz, k0 + kPruneBlock);
        for (int k = k0; k < k1; ++k) {
            out.start[k - k0] = static_cast<int>(held.size());
            const std::size_t b = BufferOf(k);
            const std::size_t t = BufferOf(k + 1);
            SweepSlice(m_g, m_values.get() + b, m_values.get() + t, m_classes.get() + b,
                       m_classes.get() + t, m_xs.data(), m_ys.data(),
                       m_zs[static_cast<std::size_t>(k)], &m_map, k, cell, emit, r0, r1);
        }
        for (int j = k1 - k0; j <= kPruneBlock; ++j) {
            out.start[j] = static_cast<int>(held.size());
        }
    }

    // Under the lock: the bookkeeping of a finished step.
    void StepDone(int q)
    {
        int s = 0;
        switch (KindOf(q, s)) {
            case Kind::kSetup:
                m_setupDone = true;
                break;
            case Kind::kSample:
                m_sampledDone[static_cast<std::size_t>(s)] = 1;
                while (m_sampledPrefix < m_slabs &&
                       m_sampledDone[static_cast<std::size_t>(m_sampledPrefix)] != 0) {
                    ++m_sampledPrefix;
                }
                break;
            case Kind::kAnalyse:
                m_analysedDone[static_cast<std::size_t>(s)] = 1;
                while (m_analysedPrefix < m_slabs &&
                       m_analysedDone[static_cast<std::size_t>(m_analysedPrefix)] != 0) {
                    ++m_analysedPrefix;
                }
                break;
            default:
                break;
        }
    }

    void Work(int w)
    {
        void* const context = SamplingContext(m_p, w);
        CellTable cell;
        try {
            const std::size_t n = m_g.rowStride;
            std::vector<int> runs(2 * static_cast<std::size_t>(m_map.BlocksX()));
            std::vector<int> scratch(static_cast<std::size_t>(m_map.ScratchInts()));
            std::vector<float> gx(n), gv(n);
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                if (m_stop || m_step >= m_steps) {
                    return;
                }
                const int q = m_step;
                if (!m_opened) {
                    if (!Ready(q)) {
                        // Every earlier piece is taken, so waiting for this step holds up no
                        // one; another worker may open it meanwhile.
                        ++m_waiting;
                        m_cv.wait(lock);
                        --m_waiting;
                        continue;
                    }
                    m_itemsOf[static_cast<std::size_t>(q)] = ItemsOf(q);
                    m_nextItem = 0;
                    if (m_itemsOf[static_cast<std::size_t>(q)] == 0) {
                        ++m_step;  // an empty slab: done as soon as it may start
                        StepDone(q);
                        Notify(q);
                        continue;
                    }
                    m_opened = true;
                }
                const int item = m_nextItem++;
                if (m_nextItem >= m_itemsOf[static_cast<std::size_t>(q)]) {
                    ++m_step;
                    m_opened = false;
                }
                lock.unlock();
                if (StopRequested(m_p)) {
                    throw Stopped();
                }
                int s = 0;
                switch (KindOf(q, s)) {
                    case Kind::kMap: {
                        const long long tops = m_map.TopBoxes();
                        const long long t0 = tops * item / m_mapItems;
                        const long long t1 = tops * (item + 1) / m_mapItems;
                        for (long long t = t0; t < t1; ++t) {
                            m_refine[static_cast<std::size_t>(t)] =
                                m_map.ClassifyTopBox(t, context) ? 1 : 0;
                        }
                        break;
                    }
                    case Kind::kMapChildren: {
                        const long long children = 8 * m_map.TopBoxes();
                        const long long i0 = children * item / m_childItems;
                        const long long i1 = children * (item + 1) / m_childItems;
                        for (long long i = i0; i < i1; ++i) {
                            if (m_refine[static_cast<std::size_t>(i / 8)] != 0) {
                                m_map.ClassifyChild(i / 8, static_cast<int>(i % 8), context);
                            }
                        }
                        break;
                    }
                    case Kind::kFinish:
                        m_map.FinishLayer(item);
                        break;
                    case Kind::kSetup:
                        Setup();
                        break;
                    case Kind::kSample:
                        Sample(s, item, context, runs, scratch, gx, gv);
                        break;
                    case Kind::kAnalyse:
                        Analyse(s, item, cell);
                        break;
                }
                lock.lock();
                if (++m_itemsDone[static_cast<std::size_t>(q)] ==
                    m_itemsOf[static_cast<std::size_t>(q)]) {
                    StepDone(q);
                    Notify(q);
                }
            }
        } catch (const std::bad_alloc&) {
            Stop();
        } catch (const Stopped&) {
            Stop();
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_emitCv.notify_all();
    }

    // Under the lock, after step q is done: wakes the workers waiting for a step, and the
    // caller's thread when it waits for this slab.
    void Notify(int q)
    {
        if (m_waiting > 0) {
            m_cv.notify_all();
        }
        int s = 0;
        if (KindOf(q, s) == Kind::kAnalyse && s == m_emitting) {
            m_emitCv.notify_one();
        }
    }

    // On the caller's thread: each slice's polygons and its progress call, in slice order.
    bool Emit()
    {
        for (int s = 0; s < m_slabs; ++s) {
            int pieces = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_emitting = s;
                m_emitCv.wait(lock, [this, s] {
                    return m_stop || m_analysedDone[static_cast<std::size_t>(s)] != 0;
                });
                if (m_analysedDone[static_cast<std::size_t>(s)] == 0) {
                    return false;
                }
                pieces = static_cast<int>(m_groups[static_cast<std::size_t>(s)].size()) - 1;
            }
            const SlabSlot& slot = m_slots[static_cast<std::size_t>(s % m_ring)];
            const int k0 = kPruneBlock * s;
            const int k1 = std::min(m_g.nz, k0 + kPruneBlock);
            for (int k = k0; k < k1; ++k) {
                if (StopRequested(m_p)) {
                    return false;
                }
                for (int i = 0; i < pieces; ++i) {
                    const Piece& piece = slot.pieces[static_cast<std::size_t>(i)];
                    for (int h = piece.start[k - k0]; h < piece.start[k - k0 + 1]; ++h) {
                        const HeldPolygon& held = piece.polygons[static_cast<std::size_t>(h)];
                        m_p.polygon(m_p.context, held.x, held.y, held.z, held.n);
                    }
                }
                if (m_p.progress != nullptr) {
                    m_p.progress(m_p.context, k + 1);
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_emittedPrefix = s + 1;  // its slot may now take a later slab
                if (m_waiting > 0) {
                    m_cv.notify_all();
                }
            }
        }
        return true;
    }

    const Polygonizer& m_p;
    const Grid& m_g;
    const int m_threads;
    std::vector<std::thread> m_workers;
    int m_slabs = 0;
    int m_ring = 0;
    int m_mapItems = 1;
    int m_childItems = 1;
    std::vector<char> m_refine;  // per top box: its halves are to be classified
    int m_steps = 0;
    std::size_t m_plane = 0;  // points of one plane
    std::size_t m_buffers = 1;
    std::vector<double> m_xs, m_ys, m_zs;
    std::vector<float> m_xf, m_yf;
    PruneMap m_map;
    std::unique_ptr<float[]> m_values;
    std::unique_ptr<unsigned char[]> m_classes;
    std::vector<SlabSlot> m_slots;
    std::vector<std::vector<int>> m_groups;  // per slab: the pieces' first rows, and ny
    std::atomic<long long> m_sampled{0};

    std::mutex m_mutex;                // guards everything below
    std::condition_variable m_cv;      // workers waiting for the next step
    std::condition_variable m_emitCv;  // the caller's thread waiting for slab m_emitting
    int m_waiting = 0;
    int m_emitting = -1;
    bool m_stop = false;
    int m_step = 0;  // the step whose pieces are handed out now
    bool m_opened = false;
    int m_nextItem = 0;
    std::vector<int> m_itemsOf, m_itemsDone;  // per step
    bool m_setupDone = false;
    std::vector<char> m_sampledDone, m_analysedDone;  // per slab
    int m_sampledPrefix = 0, m_analysedPrefix = 0, m_emittedPrefix = 0;
};

}  // namespace

int Polygonize(const Polygonizer& p)
{
    if (p.countX < 1 || p.countY < 1 || p.nz < 1 || p.countX > kPolygonizerMaxCount ||
        p.countY > kPolygonizerMaxCount || p.nz > kPolygonizerMaxCount ||
        (p.value == nullptr && p.row == nullptr) || p.polygon == nullptr) {
        return 0;
    }
    Grid g;
    g.nx = p.countX;
    g.ny = p.countY;
    g.nz = p.nz;
    g.xmin = p.xmin;
    g.ymin = p.ymin;
    g.zmin = p.zmin;
    g.dx = (p.xmax - p.xmin) / g.nx;
    g.dy = (p.ymax - p.ymin) / g.ny;
    g.dz = (p.zmax - p.zmin) / g.nz;
    g.rowStride = static_cast<std::size_t>(g.nx) + 1;

    const std::size_t rows = static_cast<std::size_t>(g.ny) + 1;
    if (rows > std::numeric_limits<std::size_t>::max() / sizeof(double) / g.rowStride) {
        return 0;
    }
    const std::size_t sliceSize = rows * g.rowStride;

    const bool threaded = p.threads > 1 && p.workerContexts != nullptr && g.nz > 1;
    if (p.box != nullptr && threaded) {
        // Pruned on several threads: by the blocks left, with the map built on the same threads.
        // Even a small pruned run goes on every thread: one that sends a thin shell to a single
        // thread loses to the plain sweep on all of them (the reference torus and ball at 128^3
        // on 15 threads: about 3 ms pruned, 4 ms plain, 8 ms pruned on one thread).
        PrunedRun run(p, g, p.threads);
        if (run.Prepare()) {
            const int result = run.Run();
            if (result >= 0) {
                return result;
            }
        }
    }

    // The prune map for the runs by z slices, on all the run's threads (the sweep below may use
    // fewer, for memory).
    PruneMap map;
    if (p.box != nullptr) {
        try {
            const std::vector<double> xs = AxisValues(g.xmin, g.dx, g.nx);
            const std::vector<double> ys = AxisValues(g.ymin, g.dy, g.ny);
            const std::vector<double> zs = AxisValues(g.zmin, g.dz, g.nz);
            map.Build(p, g.nx, g.ny, g.nz, xs.data(), ys.data(), zs.data(),
                      p.workerContexts != nullptr ? std::max(1, p.threads) : 1, p.workerContexts);
        } catch (const std::bad_alloc&) {
            map = PruneMap();  // no map: every point is sampled
        }
    }

    if (threaded) {
        // Chunks of a few slices, several per thread so that a slow chunk does not hold up the
        // others; a window of up to four chunks per thread, as far as the memory bound allows,
        // so that a worker the machine puts aside for a while does not stop the others at once.
        int threads = std::min(p.threads, g.nz);
        int span = std::clamp(g.nz / (4 * threads), 1, 8);
        const std::size_t planeBytes = sliceSize * (sizeof(float) + 1);
        while (span > 1 &&
               (static_cast<std::size_t>(span) + 1) * 2 * planeBytes > kInFlightPlaneBytes) {
            span /= 2;  // large planes: shorter chunks, so that at least two fit the bound
        }
        while (span > 1 &&
               kInFlightPlaneBytes / ((static_cast<std::size_t>(span) + 1) * planeBytes) <
                   static_cast<std::size_t>(threads)) {
            span /= 2;  // and so that a chunk in flight for every thread fits it, where it can
        }
        const int chunks = (g.nz + span - 1) / span;
        const std::size_t chunkBytes = (static_cast<std::size_t>(span) + 1) * planeBytes;
        const std::size_t fit = std::max<std::size_t>(2, kInFlightPlaneBytes / chunkBytes);
        const int window = static_cast<int>(std::min<std::size_t>(
            {fit, std::size_t(4) * threads, static_cast<std::size_t>(chunks)}));
        threads = std::min(threads, window);
        if (threads > 1) {
            ParallelRun run(p, g, map, threads, span, window);
            if (run.Prepare()) {
                const int result = run.Run();
                if (result >= 0) {
                    return result;
                }
            }
            // Not enough memory or no thread to be had: the run goes on one thread.
        }
    }
    return PolygonizeSerial(p, g, sliceSize, map);
}

}  // namespace quarvel
