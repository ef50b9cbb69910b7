// The evaluated part of a 2D plot, in plot coordinates (u along the horizontal axis, v along the
// vertical one): the explicit curves as runs of samples, the implicit curves as marching-squares
// segments, one entry per curve. It is what a plot window keeps between paints (CPlotList) and
// lays out anew for any size (plot_drawing.h), so a repaint or a resize evaluates nothing.
#pragma once

#include <vector>

#include "plot2d/marching_squares.h"
#include "plot2d/plot_setup.h"

namespace quarvel {

class IPlotSampler;

struct CurvePoint
{
    double u = 0.0;
    double v = 0.0;
};

struct CurveGeometry
{
    // Explicit: consecutive successful samples; a failed sample ends a run.
    std::vector<std::vector<CurvePoint>> runs;
    // Implicit: segments of the curve f(u, v) = 0.
    std::vector<PlaneSegment> segments;
};

struct PlotContent
{
    // The set-up the curves were sampled with; for an explicit plot with autoEstimate2D its
    // vertical range is the estimate.
    PlotSetup setup;
    std::vector<CurveGeometry> curves;  // one per curve (group), in group order
    long long samples = 0;              // evaluations made
    long long failedSamples = 0;        // of them, failed ones
    // 0 when the ranges cannot be drawn (not finite): no curves were sampled.
    int drawable = 1;
};

// Bounds that keep every plot finite in time and memory. Explicit curves take at most
// kMaxCurveSamples samples; implicit plots at most kMaxCellsPerAxis cells along each axis, which
// is already finer than the pixels of any plot window a screen holds. A larger grid count is
// reduced to these.
inline constexpr int kMaxCurveSamples = 65536;
inline constexpr int kMaxCellsPerAxis = 1023;

// Samples of an explicit curve for a grid count: kh, kept within 1 .. kMaxCurveSamples.
int ExplicitSampleCount(int gridLines);
// Cells of an implicit plot along an axis of grid count k: 2k - 1, within 1 .. kMaxCellsPerAxis.
int ImplicitCellCount(int gridLines);

// Makes a range drawable: returns 0 when an end is not finite. A reversed range is swapped, and a
// range of (nearly) zero width, such as the estimate of a constant function, is widened around
// its centre by max(1, |centre| / 100) on each side, so that the scale and the tick count never
// divide by zero and a constant curve shows as a line across the middle.
int UsableRange(double& lo, double& hi);

// Samples the curves of setup through sampler into content (content.setup is setup, with the
// ranges made usable and, for an explicit plot with estimate set, the vertical range replaced by
// the minimum and maximum of the successful samples of all curves).
//
// Explicit curve i: with step = (hmax - hmin) / kh, the samples u = hmin + j * step for
// j = 0 .. kh-1, so the curve stops one step short of hmax. The estimate uses these same samples.
// Implicit curve i: marching squares on ImplicitCellCount(kh) x ImplicitCellCount(kv) cells over
// the ranges; each grid point is evaluated once and shared by its cells.
void SamplePlot(const PlotSetup& setup, int estimate, IPlotSampler& sampler, PlotContent& content);

// MakePlotSetup and SamplePlot for model's first object (estimate from model.autoEstimate2D).
// Returns 0, content untouched, when the model has no object.
int BuildPlotContent(const CModel& model, int mode, IPlotSampler& sampler, PlotContent& content);

// The finished plot of a window, kept from the first paint until dropped (new time values for an
// animation frame, or a model that changed), so later paints evaluate nothing.
class CPlotList
{
public:
    bool Empty() const { return !m_built; }
    // The kept content; builds it first when there is none. Returns nullptr when the model has
    // no object (nothing is kept then).
    const PlotContent* Get(const CModel& model, int mode, IPlotSampler& sampler);
    void Drop();

private:
    PlotContent m_content;
    bool m_built = false;
};

}  // namespace quarvel
