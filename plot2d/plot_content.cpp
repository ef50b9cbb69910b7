/*
 * Turns a plot's set-up into curve geometry by evaluating its functions through an IPlotSampler.
 * SamplePlot first makes the ranges usable, then hands over to SampleExplicit, which collects runs
 * of points, or SampleImplicit, which fills a grid and passes it to MarchGrid. Both work on the
 * set-up stored inside the content, so the ranges kept there are the ones used. CPlotList holds
 * one finished result until it is dropped.
 */
#include "plot2d/plot_content.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "model/model.h"
#include "plot2d/plot_sampler.h"

namespace quarvel {

// The lower limit of 1 also keeps the step division in SampleExplicit away from zero.
int ExplicitSampleCount(int gridLines)
{
    return std::clamp(gridLines, 1, kMaxCurveSamples);
}

int ImplicitCellCount(int gridLines)
{
    // 2k - 1 computed in long long: a grid count near INT_MAX must not overflow.
    const long long cells = 2LL * gridLines - 1;
    // A count of 5 gives 9 cells, 0 gives -1 and is raised to 1, and 600 gives 1199 and is cut to
    // 1023.
    return static_cast<int>(std::clamp<long long>(cells, 1, kMaxCellsPerAxis));
}

// Changes lo and hi in place. The range 3..3 becomes 2..4, and 500..500 becomes 495..505.
int UsableRange(double& lo, double& hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return 0;
    }
    if (lo > hi) {
        std::swap(lo, hi);
    }
    const double magnitude = std::max({1.0, std::fabs(lo), std::fabs(hi)});
    // The tolerance grows with the values, because a fixed one would fall below the rounding of
    // doubles for large ends.
    if (hi - lo <= 1e-12 * magnitude) {
        // Halving before adding keeps the sum of two huge ends from overflowing.
        const double centre = lo / 2 + hi / 2;
        const double half = std::max(1.0, std::fabs(centre) / 100);
        lo = centre - half;
        hi = centre + half;
    }
    // Two finite ends can still be too far apart: -1e308 to 1e308 has an infinite width.
    return std::isfinite(lo) && std::isfinite(hi) && std::isfinite(hi - lo) ? 1 : 0;
}

namespace {

// Samples all curves over the horizontal range, tracking one lowest and highest value across them
// for the estimate.
void SampleExplicit(PlotContent& content, int estimate, IPlotSampler& sampler)
{
    PlotSetup& s = content.setup;
    const int n = ExplicitSampleCount(s.kh);
    const double step = (s.hmax - s.hmin) / n;
    bool found = false;
    double lowest = 0.0;
    double highest = 0.0;
    for (int i = 0; i < s.CurveCount(); ++i) {
        CurveGeometry& curve = content.curves[static_cast<size_t>(i)];
        std::vector<CurvePoint> run;
        for (int j = 0; j < n; ++j) {
            const double u = s.hmin + j * step;
            double v = 0.0;
            ++content.samples;
            if (!sampler.CurveValue(u, i, v) || !std::isfinite(v)) {
                ++content.failedSamples;
                // A failed or non-finite sample closes the current run, so no line is drawn across
                // the gap. Clearing after the move puts the vector back into a known empty state.
                if (!run.empty()) {
                    curve.runs.push_back(std::move(run));
                    run.clear();
                }
                continue;
            }
            run.push_back({u, v});
            // The first good value sets both limits; starting from the initial 0 would wrongly
            // pull 0 into a range such as 5..8.
            if (!found) {
                lowest = highest = v;
                found = true;
            } else {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        }
        if (!run.empty()) {
            curve.runs.push_back(std::move(run));
        }
    }
    // Without a single good sample, or with an unusable estimate, the set-up's own vertical range
    // stays.
    if (estimate && found) {
        double lo = lowest;
        double hi = highest;
        if (UsableRange(lo, hi)) {
            s.vmin = lo;
            s.vmax = hi;
        }
    }
}

void SampleImplicit(PlotContent& content, IPlotSampler& sampler)
{
    const PlotSetup& s = content.setup;
    const int cellsU = ImplicitCellCount(s.kh);
    const int cellsV = ImplicitCellCount(s.kv);
    const size_t rowLength = static_cast<size_t>(cellsU) + 1;
    const size_t points = rowLength * (static_cast<size_t>(cellsV) + 1);
    // These buffers are reused for all curves; PlaneRow refills them row by row before each
    // MarchGrid call.
    std::vector<double> us(rowLength);
    std::vector<double> values(points);
    std::vector<int> valid(points);
    const double du = (s.hmax - s.hmin) / cellsU;
    const double dv = (s.vmax - s.vmin) / cellsV;
    for (int i = 0; i <= cellsU; ++i) {
        us[static_cast<size_t>(i)] = s.hmin + i * du;
    }
    for (int g = 0; g < s.CurveCount(); ++g) {
        for (int j = 0; j <= cellsV; ++j) {
            const size_t row = static_cast<size_t>(j) * rowLength;
            sampler.PlaneRow(us.data(), s.vmin + j * dv, cellsU + 1, g, values.data() + row,
                             valid.data() + row);
        }
        // Non-finite values are marked invalid as well, so each bad grid point is counted once,
        // however many cells share it.
        for (size_t k = 0; k < points; ++k) {
            if (!valid[k] || !std::isfinite(values[k])) {
                valid[k] = 0;
                ++content.failedSamples;
            }
        }
        content.samples += static_cast<long long>(points);
        MarchGrid(s.hmin, s.hmax, s.vmin, s.vmax, cellsU, cellsV, values, valid,
                  content.curves[static_cast<size_t>(g)].segments);
    }
}

}  // namespace

void SamplePlot(const PlotSetup& setup, int estimate, IPlotSampler& sampler, PlotContent& content)
{
    // Resetting first keeps curves and counters of an earlier plot from mixing with the new ones.
    content = PlotContent{};
    content.setup = setup;
    PlotSetup& s = content.setup;
    if (!UsableRange(s.hmin, s.hmax) || !UsableRange(s.vmin, s.vmax)) {
        content.drawable = 0;
        return;
    }
    try {
        content.curves.resize(static_cast<size_t>(s.CurveCount()));
        if (s.mode == kPlotExplicit) {
            SampleExplicit(content, estimate, sampler);
        } else {
            SampleImplicit(content, sampler);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for the samples or the segments: a plot without curves.
        content.curves.clear();
        // With drawable at 0 and the curves cleared, no half-sampled plot remains.
        content.drawable = 0;
    }
}

int BuildPlotContent(const CModel& model, int mode, IPlotSampler& sampler, PlotContent& content)
{
    PlotSetup setup;
    if (!MakePlotSetup(model, mode, setup)) {
        return 0;
    }
    SamplePlot(setup, model.autoEstimate2D, sampler, content);
    return 1;
}

// The model, mode and sampler matter only while nothing is kept; afterwards they are ignored until
// Drop. The pointer refers to the list's own member, so a later Drop or rebuild changes what it
// shows.
const PlotContent* CPlotList::Get(const CModel& model, int mode, IPlotSampler& sampler)
{
    if (!m_built) {
        if (!BuildPlotContent(model, mode, sampler, m_content)) {
            return nullptr;
        }
        // Set only after a successful build, so a model without an object is tried again on the
        // next call. Content that is not drawable counts as built.
        m_built = true;
    }
    return &m_content;
}

void CPlotList::Drop()
{
    // Assigning a fresh object also releases the curves; the next Get evaluates everything again.
    m_content = PlotContent{};
    m_built = false;
}

}  // namespace quarvel
