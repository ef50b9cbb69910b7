#include "plot2d/marching_squares.h"

#include <cmath>

namespace quarvel {

namespace {

bool IsCut(double p, double q)
{
    return p != q && ((p <= 0.0 && 0.0 <= q) || (q <= 0.0 && 0.0 <= p));
}

double Length(const CellSegment& g)
{
    return std::hypot(g.p1.s - g.p0.s, g.p1.t - g.p0.t);
}

}  // namespace

int MarchCell(double a, double b, double c, double d, CellSegment out[2])
{
    CellPoint points[4];
    bool cut[4] = {IsCut(a, b), IsCut(b, c), IsCut(d, c), IsCut(a, d)};
    if (cut[0]) {
        points[0] = {0.0, -a / (b - a)};
    }
    if (cut[1]) {
        points[1] = {-b / (c - b), 1.0};
    }
    if (cut[2]) {
        points[2] = {1.0, -d / (c - d)};
    }
    if (cut[3]) {
        points[3] = {-a / (d - a), 0.0};
    }
    const int count = cut[0] + cut[1] + cut[2] + cut[3];
    if (count == 2) {
        int first = -1;
        int second = -1;
        for (int e = 0; e < 4; ++e) {
            if (cut[e]) {
                (first < 0 ? first : second) = e;
            }
        }
        out[0] = {points[first], points[second]};
        return 1;
    }
    if (count != 4) {
        return 0;
    }
    const CellSegment e1e2{points[0], points[1]};
    const CellSegment e3e4{points[2], points[3]};
    const CellSegment e2e3{points[1], points[2]};
    const CellSegment e1e4{points[0], points[3]};
    const double cross = a - b + c - d;
    bool pairE1E2;
    if (std::fabs(cross) < kSaddleCrossEpsilon) {
        // No usable saddle position: the interpolant is (nearly) linear across the cell, so four
        // cuts mean its zero line runs through two opposite corners (a line y = x through a
        // square grid does this in every cell) or the values are all close to 0. The pairing
        // whose segments are longer follows the line through the cell; the other one would
        // shrink to points at the corners and leave a gap. Equal lengths pair E1-E2 and E3-E4.
        pairE1E2 = Length(e1e2) + Length(e3e4) >= Length(e2e3) + Length(e1e4);
    } else {
        const double saddle = -(b - a) / cross;
        pairE1E2 = saddle >= points[1].s;
    }
    if (pairE1E2) {
        out[0] = e1e2;
        out[1] = e3e4;
    } else {
        out[0] = e2e3;
        out[1] = e1e4;
    }
    return 2;
}

void MarchGrid(double umin, double umax, double vmin, double vmax, int cellsU, int cellsV,
               const std::vector<double>& values, const std::vector<int>& valid,
               std::vector<PlaneSegment>& out)
{
    if (cellsU < 1 || cellsV < 1) {
        return;
    }
    const size_t rowLength = static_cast<size_t>(cellsU) + 1;
    const size_t needed = rowLength * (static_cast<size_t>(cellsV) + 1);
    if (values.size() < needed || valid.size() < needed) {
        return;
    }
    const double du = (umax - umin) / cellsU;
    const double dv = (vmax - vmin) / cellsV;
    CellSegment segments[2];
    for (int j = 0; j < cellsV; ++j) {
        const double w0 = vmin + j * dv;
        const double w1 = vmin + (j + 1) * dv;
        for (int i = 0; i < cellsU; ++i) {
            const size_t k00 = static_cast<size_t>(j) * rowLength + static_cast<size_t>(i);
            const size_t k01 = k00 + rowLength;  // (u0, w1)
            const size_t k11 = k01 + 1;          // (u1, w1)
            const size_t k10 = k00 + 1;          // (u1, w0)
            if (!valid[k00] || !valid[k01] || !valid[k11] || !valid[k10]) {
                continue;
            }
            const double a = values[k00];
            const double b = values[k01];
            const double c = values[k11];
            const double d = values[k10];
            if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) {
                continue;
            }
            const double u0 = umin + i * du;
            const double u1 = umin + (i + 1) * du;
            const int n = MarchCell(a, b, c, d, segments);
            for (int g = 0; g < n; ++g) {
                const CellSegment& seg = segments[g];
                out.push_back({u0 + (u1 - u0) * seg.p0.s, w0 + (w1 - w0) * seg.p0.t,
                               u0 + (u1 - u0) * seg.p1.s, w0 + (w1 - w0) * seg.p1.t});
            }
        }
    }
}

}  // namespace quarvel
