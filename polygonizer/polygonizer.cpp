#include "polygonizer/polygonizer.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>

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

// Slice filling. Kept apart from the cell sweep so that it can later be split over rows or
// threads: each call reads only the set-up and writes only the buffers it is given, and the value
// callback sees the points in the order below (rows of y, columns of x within a row).

// First slice: bottom on plane z and top on plane z + dz, interleaved point by point.
void FillFirstSlice(const Polygonizer& p, const Grid& g, double z, double* bottom, double* top)
{
    const float zb = static_cast<float>(z);
    const float zt = static_cast<float>(z + g.dz);
    double y = g.ymin;
    for (int r = 0; r <= g.ny; ++r) {
        double x = g.xmin;
        double* bottomRow = bottom + static_cast<std::size_t>(r) * g.rowStride;
        double* topRow = top + static_cast<std::size_t>(r) * g.rowStride;
        for (int c = 0; c <= g.nx; ++c) {
            const float xf = static_cast<float>(x);
            const float yf = static_cast<float>(y);
            bottomRow[c] = p.value(p.context, xf, yf, zb);
            topRow[c] = p.value(p.context, xf, yf, zt);
            x += g.dx;
        }
        y += g.dy;
    }
}

// Later slices: the new top plane z + dz (the caller has moved the old top into bottom).
void FillTopSlice(const Polygonizer& p, const Grid& g, double z, double* top)
{
    const float zt = static_cast<float>(z + g.dz);
    double y = g.ymin;
    for (int r = 0; r <= g.ny; ++r) {
        double x = g.xmin;
        double* topRow = top + static_cast<std::size_t>(r) * g.rowStride;
        for (int c = 0; c <= g.nx; ++c) {
            topRow[c] = p.value(p.context, static_cast<float>(x), static_cast<float>(y), zt);
            x += g.dx;
        }
        y += g.dy;
    }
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
bool AnalyseCell(const Grid& g, const double* bottom, const double* top, int r, int c, double x,
                 double y, double z, CellTable& cell)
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
void EmitFiltered(const Polygonizer& p, double* x, double* y, double* z)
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
        p.polygon(p.context, x, y, z, 4);
        return;
    }
    const int k = kPairs[found][1];
    if (k != 3) {
        x[k] = x[3];
        y[k] = y[3];
        z[k] = z[3];
    }
    p.polygon(p.context, x, y, z, 3);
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

// Extracts and emits the cell's polygons one by one until none is left or the chain breaks.
void ExtractPolygons(const Polygonizer& p, CellTable& cell)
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
        EmitFiltered(p, vx, vy, vz);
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
}

int Polygonize(const Polygonizer& p)
{
    if (p.countX < 1 || p.countY < 1 || p.nz < 1 || p.value == nullptr || p.polygon == nullptr) {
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
    std::unique_ptr<double[]> bottomBuffer(new (std::nothrow) double[sliceSize]);
    std::unique_ptr<double[]> topBuffer(new (std::nothrow) double[sliceSize]);
    if (!bottomBuffer || !topBuffer) {
        return 0;
    }
    double* bottom = bottomBuffer.get();
    double* top = topBuffer.get();

    CellTable cell;
    double z = p.zmin;
    for (int i = 1; i <= g.nz; ++i) {
        if (i == 1) {
            FillFirstSlice(p, g, z, bottom, top);
        } else {
            std::swap(bottom, top);  // the old top plane becomes the bottom one
            FillTopSlice(p, g, z, top);
        }
        double y = g.ymin;
        for (int j = 1; j <= g.ny; ++j) {
            double x = g.xmin;
            for (int k = 1; k <= g.nx; ++k) {
                if (AnalyseCell(g, bottom, top, j - 1, k - 1, x, y, z, cell)) {
                    ExtractPolygons(p, cell);
                }
                x += g.dx;
            }
            y += g.dy;
        }
        if (p.progress != nullptr) {
            p.progress(p.context, i);
        }
        z += g.dz;
    }
    return 1;
}

}  // namespace quarvel
