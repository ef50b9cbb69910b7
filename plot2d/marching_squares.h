// Marching squares for implicit curves f(u, v) = 0 on a regular grid of samples, with the saddle
// rule for cells whose four edges are all cut.
//
// A cell [u0, u1] x [w0, w1] has the corner values a = f(u0, w0), b = f(u0, w1), c = f(u1, w1),
// d = f(u1, w0). Points inside it are given in cell parameters (s along u, t along w, both 0..1).
// An edge between values p and q is cut when p != q and 0 lies between them, ends included; its
// point is found by linear interpolation:
//   E1 (u = u0): a, b -> (0, -a/(b-a))      E2 (w = w1): b, c -> (-b/(c-b), 1)
//   E3 (u = u1): d, c -> (1, -d/(c-d))      E4 (w = w0): a, d -> (-a/(d-a), 0)
// Two cut edges give one segment; four give two, paired by the saddle rule; any other count
// gives none.
#pragma once

#include <functional>
#include <vector>

namespace quarvel {

struct CellPoint
{
    double s = 0.0;
    double t = 0.0;
};

struct CellSegment
{
    CellPoint p0;
    CellPoint p1;
};

// A segment in plot coordinates (u along the horizontal axis, v along the vertical one).
struct PlaneSegment
{
    double u0 = 0.0;
    double v0 = 0.0;
    double u1 = 0.0;
    double v1 = 0.0;
};

// Cross terms a - b + c - d below this magnitude give no usable saddle position.
inline constexpr double kSaddleCrossEpsilon = 1e-8;

// The segments of one cell: writes 0, 1 or 2 segments to out and returns their count. Values must
// be finite (a cell with a failed or non-finite corner is the caller's to skip).
int MarchCell(double a, double b, double c, double d, CellSegment out[2]);

// Marching squares over the rectangle [umin, umax] x [vmin, vmax] divided into cellsU x cellsV
// cells (each at least 1). values holds (cellsU + 1) x (cellsV + 1) samples, row by row:
// values[j * (cellsU + 1) + i] = f(umin + i * (umax - umin) / cellsU, vmin + j * ...);
// valid[k] == 0 marks a sample whose evaluation failed, and every cell touching it is skipped.
// Appends the segments, in plot coordinates, to out.
void MarchGrid(double umin, double umax, double vmin, double vmax, int cellsU, int cellsV,
               const std::vector<double>& values, const std::vector<int>& valid,
               std::vector<PlaneSegment>& out);

}  // namespace quarvel
