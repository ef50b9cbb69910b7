#include "polygonizer/prune_map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

namespace quarvel {

namespace {

// The same margins as the cell sweep: a value above -1e-5 counts as inside (it is moved up when
// within 1e-5 of 0), one at or below -1e-5 as clearly outside.
constexpr double kEps = 1e-5;

// Largest map the run takes (one byte per block): beyond it the grid is swept in full.
constexpr long long kMaxBlocks = 64ll << 20;

struct Builder
{
    const Polygonizer& p;
    int nx, ny, nz;
    const double* xs;
    const double* ys;
    const double* zs;
    int bx, by, bz;
    std::vector<unsigned char>& v;

    // The box of grid points of cells [c0, c1) x [r0, r1) x [k0, k1), its far face included.
    // Float conversion is monotone, so the floats of the end points bound every point between.
    unsigned char Verdict(void* context, int c0, int c1, int r0, int r1, int k0, int k1) const
    {
        const float a[3] = {static_cast<float>(xs[c0]), static_cast<float>(ys[r0]),
                            static_cast<float>(zs[k0])};
        const float b[3] = {static_cast<float>(xs[c1]), static_cast<float>(ys[r1]),
                            static_cast<float>(zs[k1])};
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(a[i], b[i]);
            hi[i] = std::max(a[i], b[i]);
        }
        double vlo = 0.0, vhi = 0.0;
        if (p.box(context, lo, hi, vlo, vhi) == 0 || !(vlo <= vhi)) {
            return PruneMap::kSample;
        }
        if (vlo >= 0.0) {
            return PruneMap::kInside;
        }
        if (vhi < -kEps) {
            return PruneMap::kOutside;
        }
        return PruneMap::kSample;
    }

    void Fill(int c0, int c1, int r0, int r1, int k0, int k1, unsigned char verdict) const
    {
        for (int k = k0; k < k1; k += kPruneBlock) {
            for (int r = r0; r < r1; r += kPruneBlock) {
                for (int c = c0; c < c1; c += kPruneBlock) {
                    v[(static_cast<std::size_t>(k / kPruneBlock) * by + r / kPruneBlock) * bx +
                      c / kPruneBlock] = verdict;
                }
            }
        }
    }

    // A box of size^3 cells at (c0, r0, k0), clipped to the grid: proven whole, or halved.
    void Classify(void* context, int c0, int r0, int k0, int size) const
    {
        const int c1 = std::min(nx, c0 + size);
        const int r1 = std::min(ny, r0 + size);
        const int k1 = std::min(nz, k0 + size);
        const unsigned char verdict = Verdict(context, c0, c1, r0, r1, k0, k1);
        if (verdict != PruneMap::kSample || size <= kPruneBlock) {
            Fill(c0, c1, r0, r1, k0, k1, verdict);
            return;
        }
        const int half = size / 2;
        for (int k = k0; k < k1; k += half) {
            for (int r = r0; r < r1; r += half) {
                for (int c = c0; c < c1; c += half) {
                    Classify(context, c, r, k, half);
                }
            }
        }
    }
};

}  // namespace

void PruneMap::Owners(int i, int blocks, int& before, int& after)
{
    const int b = i / kPruneBlock;
    after = b < blocks ? b : -1;
    before = (i % kPruneBlock == 0 && b > 0) || b >= blocks ? std::min(b, blocks) - 1 : -1;
    if (before == after) {
        before = -1;
    }
}

bool PruneMap::Begin(const Polygonizer& p, int nx, int ny, int nz, const double* xs,
                     const double* ys, const double* zs)
{
    m_active = false;
    m_v.clear();
    m_layers.clear();
    m_proven = 0;
    m_tops = 0;
    if (p.box == nullptr) {
        return false;
    }
    for (const auto& [axis, n] : {std::pair{xs, nx}, std::pair{ys, ny}, std::pair{zs, nz}}) {
        if (!std::isfinite(axis[0]) || !std::isfinite(axis[n])) {
            return false;
        }
    }
    const int bx = (nx + kPruneBlock - 1) / kPruneBlock;
    const int by = (ny + kPruneBlock - 1) / kPruneBlock;
    const int bz = (nz + kPruneBlock - 1) / kPruneBlock;
    if (static_cast<long long>(bx) * by * bz > kMaxBlocks) {
        return false;
    }
    try {
        m_v.assign(static_cast<std::size_t>(bx) * by * bz, kSample);
        m_layers.assign(static_cast<std::size_t>(bz), Layer{});
        m_openStart.assign(static_cast<std::size_t>(bz) * (by + 1), 0);
    } catch (const std::bad_alloc&) {
        m_v.clear();
        m_layers.clear();
        return false;
    }
    m_p = &p;
    m_xs = xs;
    m_ys = ys;
    m_zs = zs;
    m_nx = nx;
    m_ny = ny;
    m_nz = nz;
    m_bx = bx;
    m_by = by;
    m_bz = bz;
    m_tx = (nx + kPruneTopBlock - 1) / kPruneTopBlock;
    m_ty = (ny + kPruneTopBlock - 1) / kPruneTopBlock;
    const int tz = (nz + kPruneTopBlock - 1) / kPruneTopBlock;
    m_tops = static_cast<long long>(m_tx) * m_ty * tz;
    return true;
}

void PruneMap::ClassifyTop(long long t, void* context)
{
    if (ClassifyTopBox(t, context)) {
        for (int child = 0; child < 8; ++child) {
            ClassifyChild(t, child, context);
        }
    }
}

bool PruneMap::ClassifyTopBox(long long t, void* context)
{
    const Builder builder{*m_p, m_nx, m_ny, m_nz, m_xs, m_ys, m_zs, m_bx, m_by, m_bz, m_v};
    const int c0 = static_cast<int>(t % m_tx) * kPruneTopBlock;
    const int r0 = static_cast<int>((t / m_tx) % m_ty) * kPruneTopBlock;
    const int k0 = static_cast<int>(t / (static_cast<long long>(m_tx) * m_ty)) * kPruneTopBlock;
    const int c1 = std::min(m_nx, c0 + kPruneTopBlock);
    const int r1 = std::min(m_ny, r0 + kPruneTopBlock);
    const int k1 = std::min(m_nz, k0 + kPruneTopBlock);
    // As Builder::Classify does for a box of kPruneTopBlock cells, without the halves.
    const unsigned char verdict = builder.Verdict(context, c0, c1, r0, r1, k0, k1);
    if (verdict != kSample) {
        builder.Fill(c0, c1, r0, r1, k0, k1, verdict);
        return false;
    }
    return true;
}

void PruneMap::ClassifyChild(long long t, int child, void* context)
{
    const Builder builder{*m_p, m_nx, m_ny, m_nz, m_xs, m_ys, m_zs, m_bx, m_by, m_bz, m_v};
    constexpr int kHalf = kPruneTopBlock / 2;
    const int c = static_cast<int>(t % m_tx) * kPruneTopBlock + (child & 1) * kHalf;
    const int r = static_cast<int>((t / m_tx) % m_ty) * kPruneTopBlock + ((child >> 1) & 1) * kHalf;
    const int k = static_cast<int>(t / (static_cast<long long>(m_tx) * m_ty)) * kPruneTopBlock +
                  ((child >> 2) & 1) * kHalf;
    if (c < m_nx && r < m_ny && k < m_nz) {
        builder.Classify(context, c, r, k, kHalf);
    }
}

void PruneMap::FinishLayer(int zi)
{
    Layer& layer = m_layers[static_cast<std::size_t>(zi)];
    int* start = m_openStart.data() + static_cast<std::size_t>(zi) * (m_by + 1);
    try {
        layer.open.clear();
        layer.proven = 0;
        for (int yi = 0; yi < m_by; ++yi) {
            for (int xi = 0; xi < m_bx; ++xi) {
                if (At(xi, yi, zi) == kSample) {
                    layer.open.push_back(xi);
                } else {
                    ++layer.proven;
                }
            }
            start[yi + 1] = static_cast<int>(layer.open.size());
        }
    } catch (const std::bad_alloc&) {
        layer.failed = true;
    }
}

bool PruneMap::Finish()
{
    m_proven = 0;
    for (const Layer& layer : m_layers) {
        if (layer.failed) {
            m_v.clear();
            m_layers.clear();
            m_proven = 0;
            return false;
        }
        m_proven += layer.proven;
    }
    m_active = m_proven > 0;
    return true;
}

void PruneMap::Build(const Polygonizer& p, int nx, int ny, int nz, const double* xs,
                     const double* ys, const double* zs, int threads, void* const* contexts)
{
    if (!Begin(p, nx, ny, nz, xs, ys, zs)) {
        return;
    }
    const long long tops = m_tops;
    // Top boxes go to the threads in turn; the blocks of two top boxes never overlap, so the
    // threads write disjoint bytes of the map.
    std::atomic<long long> next{0};
    std::atomic<bool> stopped{false};
    const auto work = [&](void* context) {
        for (long long t; (t = next.fetch_add(1, std::memory_order_relaxed)) < tops;) {
            if (p.stop != nullptr && p.stop->load(std::memory_order_relaxed)) {
                stopped = true;  // the run stops at its first slice; the map is not used
                return;
            }
            ClassifyTop(t, context);
        }
    };
    const auto contextOf = [&](int w) { return contexts != nullptr ? contexts[w] : p.context; };
    std::vector<std::thread> helpers;
    const int wanted =
        contexts != nullptr ? static_cast<int>(std::min<long long>(threads, tops)) : 1;
    for (int w = 1; w < wanted; ++w) {
        try {
            helpers.emplace_back([&work, &contextOf, w] { work(contextOf(w)); });
        } catch (const std::system_error&) {
            break;  // the caller's thread does what the others do not
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    work(contextOf(0));
    for (std::thread& t : helpers) {
        t.join();
    }
    if (stopped) {
        m_v.clear();
        m_layers.clear();
        return;
    }
    for (int zi = 0; zi < m_bz; ++zi) {
        FinishLayer(zi);
    }
    Finish();
}

int PruneMap::Row(int k, int r, int* runs, int* scratch) const
{
    int zb[2], yb[2];
    Owners(k, m_bz, zb[0], zb[1]);
    Owners(r, m_by, yb[0], yb[1]);
    // The x blocks open in any row of blocks that owns the row: cells that are analysed read
    // their points 8 bx .. 8 bx + 8 (the far face included).
    int n = 0;
    int lists = 0;
    for (int zi : zb) {
        for (int yi : yb) {
            if (zi >= 0 && yi >= 0) {
                int count = 0;
                const int* open = OpenBlocks(yi, zi, count);
                std::copy(open, open + count, scratch + n);
                n += count;
                lists += count > 0 ? 1 : 0;
            }
        }
    }
    if (n == 0) {
        return 0;
    }
    if (lists > 1) {  // one list is ascending already (most rows: those inside a block)
        std::sort(scratch, scratch + n);
        n = static_cast<int>(std::unique(scratch, scratch + n) - scratch);
    }
    int runsCount = 0;
    int i = 0;
    while (i < n) {
        int j = i + 1;
        while (j < n && scratch[j] == scratch[j - 1] + 1) {
            ++j;
        }
        runs[2 * runsCount] = scratch[i] * kPruneBlock;
        runs[2 * runsCount + 1] = std::min(m_nx, (scratch[j - 1] + 1) * kPruneBlock);
        ++runsCount;
        i = j;
    }
    return runsCount;
}

}  // namespace quarvel
