// Which blocks of grid cells a run may leave unsampled: internal to the polygonizer.
//
// The grid is cut into blocks of kPruneBlock^3 cells (smaller at the far ends). A block is
// proven inside when the box callback bounds the function over all its grid points (the points
// on its faces included) at or above 0, outside when it bounds it below -eps; every cell of such
// a block has eight corners on one side and yields nothing, whatever the exact values. A grid
// point is sampled unless every block it belongs to is proven (and all of them the same way):
// the points on the faces of a proven block that a neighbouring unproven block reads are still
// sampled, so every cell that is analysed reads true values. The cells of proven blocks are not
// analysed at all, so the unsampled points need no value.
//
// Blocks are proven top down: boxes of kPruneTopBlock^3 cells first, halved until a box is
// proven or reaches kPruneBlock, so that empty space costs a few interval evaluations.
#pragma once

#include <cstddef>
#include <vector>

#include "polygonizer/polygonizer.h"

namespace quarvel {

inline constexpr int kPruneBlock = 8;
inline constexpr int kPruneTopBlock = 64;
static_assert(kPruneTopBlock / 2 >= kPruneBlock && kPruneTopBlock % (2 * kPruneBlock) == 0);

class PruneMap
{
public:
    static constexpr unsigned char kSample = 0;
    static constexpr unsigned char kInside = 1;
    static constexpr unsigned char kOutside = 2;

    // Classifies the blocks through p.box over the grid axis values xs[0..nx], ys[0..ny],
    // zs[0..nz] (as the sweep computes them), on up to `threads` threads, thread w evaluating
    // with contexts[w]. Leaves the map inactive (every point sampled) when p has no box callback,
    // the grid is too large for a map or the axis values are not finite.
    void Build(const Polygonizer& p, int nx, int ny, int nz, const double* xs, const double* ys,
               const double* zs, int threads, void* const* contexts);

    // The steps of Build, for a caller that runs them on its own threads: Begin, then
    // ClassifyTop for every t in [0, TopBoxes()) (on any threads, each t once), then FinishLayer
    // for every layer in [0, Layers()) (likewise), then Finish. Begin returns false, leaving the
    // map inactive, where Build would; the axis arrays must outlive the steps. Different t (and
    // different layers) write disjoint parts of the map.
    bool Begin(const Polygonizer& p, int nx, int ny, int nz, const double* xs, const double* ys,
               const double* zs);
    long long TopBoxes() const { return m_tops; }
    void ClassifyTop(long long t, void* context);
    // ClassifyTop(t) in two parts: the top box itself, which returns true when its eight halves
    // are still to be classified, then each of them (child 0..7: bit 0 the upper half along x,
    // bit 1 along y, bit 2 along z; halves beyond the grid are skipped), on any threads.
    bool ClassifyTopBox(long long t, void* context);
    void ClassifyChild(long long t, int child, void* context);
    int Layers() const { return m_bz; }
    void FinishLayer(int bz);
    // Returns false when memory ran out in a step (the map stays inactive).
    bool Finish();

    bool Active() const { return m_active; }

    // For grid row r of plane k: the points to sample, as runs of consecutive points, runs[2i] to
    // runs[2i + 1] inclusive, in ascending order; the other points are read by no cell that the
    // sweep analyses. scratch holds ScratchInts() ints, runs 2 * BlocksX(). Returns the number of
    // runs. Costs the number of unproven blocks around the row, not its length. Safe on several
    // threads at once with their own buffers.
    int Row(int k, int r, int* runs, int* scratch) const;
    int BlocksX() const { return m_bx; }
    int ScratchInts() const { return 4 * m_bx; }
    // The x blocks of row (by, bz) that are not proven, in ascending order: count of them at the
    // pointer returned.
    const int* OpenBlocks(int by, int bz, int& count) const
    {
        const int* start = m_openStart.data() + static_cast<std::size_t>(bz) * (m_by + 1) + by;
        count = start[1] - start[0];
        return m_layers[static_cast<std::size_t>(bz)].open.data() + start[0];
    }

    // Blocks proven inside or outside, of all blocks.
    long long Proven() const { return m_proven; }
    long long Blocks() const { return static_cast<long long>(m_v.size()); }

private:
    unsigned char At(int bx, int by, int bz) const
    {
        return m_v[(static_cast<std::size_t>(bz) * m_by + by) * m_bx + bx];
    }
    // The verdict of the blocks containing point index i of an axis of `blocks` blocks: the
    // block before it (or -1) and the one after it (or -1).
    static void Owners(int i, int blocks, int& before, int& after);

    bool m_active = false;
    int m_nx = 0, m_ny = 0, m_nz = 0;
    int m_bx = 0, m_by = 0, m_bz = 0;
    long long m_proven = 0;
    long long m_tops = 0;
    int m_tx = 0, m_ty = 0;
    const Polygonizer* m_p = nullptr;
    const double* m_xs = nullptr;
    const double* m_ys = nullptr;
    const double* m_zs = nullptr;
    std::vector<unsigned char> m_v;
    // Per layer of blocks bz: its unproven blocks, row by row, and how many it proved.
    struct Layer
    {
        std::vector<int> open;
        long long proven = 0;
        bool failed = false;  // memory ran out
    };
    std::vector<Layer> m_layers;
    // Per row of blocks (by, bz), its unproven x blocks: m_layers[bz].open[m_openStart[i] ..
    // m_openStart[i + 1] - 1] for i = bz * (m_by + 1) + by.
    std::vector<int> m_openStart;
};

}  // namespace quarvel
