// Helpers of the 2D plot tests: a plot set-up without a model, samplers from plain functions and
// views on the primitives of a drawing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot2d/plot_content.h"
#include "plot2d/plot_drawing.h"
#include "plot2d/plot_sampler.h"

namespace quarvel::test {

// The default object's plot of y = f(x) over -10 .. 10 with 25 grid lines.
inline PlotSetup DefaultSetup(int mode = kPlotExplicit)
{
    PlotSetup s;
    s.mode = mode;
    s.title = PlotTitle(mode, 1, 2);
    s.horizontal = CPlotAxis{"X", 2.0f, 1.0f, "%3.1f"};
    s.vertical = CPlotAxis{"Y", 2.0f, 1.0f, "%3.1f"};
    s.colors = GroupColors(0);
    return s;
}

// A sampler from functions of (u, group) and (u, v, group); a NaN result counts as failed.
class FunctionSampler : public IPlotSampler
{
public:
    std::function<double(double, int)> curve = [](double, int) { return 0.0; };
    std::function<double(double, double, int)> plane = [](double, double, int) { return 0.0; };
    long long calls = 0;

    int CurveValue(double u, int group, double& value) override
    {
        ++calls;
        value = curve(u, group);
        return value == value;
    }
    int PlaneValue(double u, double v, int group, double& value) override
    {
        ++calls;
        value = plane(u, v, group);
        return value == value;
    }
};

// The lines of one role as (x0, y0, x1, y1) tuples, in drawing order.
struct Segment
{
    PlotPoint a;
    PlotPoint b;
};
inline std::vector<Segment> LinesOf(const PlotDrawing& d, PlotRole role)
{
    std::vector<Segment> out;
    for (const PlotItem& item : d.items) {
        if (item.kind == PlotItemKind::Lines && item.role == role) {
            for (size_t k = 0; k + 1 < item.points.size(); k += 2) {
                out.push_back({item.points[k], item.points[k + 1]});
            }
        }
    }
    return out;
}

inline std::vector<const PlotItem*> ItemsOf(const PlotDrawing& d, PlotRole role, PlotItemKind kind)
{
    std::vector<const PlotItem*> out;
    for (const PlotItem& item : d.items) {
        if (item.role == role && item.kind == kind) {
            out.push_back(&item);
        }
    }
    return out;
}

inline std::vector<std::string> TextsOf(const PlotDrawing& d, PlotRole role)
{
    std::vector<std::string> out;
    for (const PlotItem* item : ItemsOf(d, role, PlotItemKind::Text)) {
        out.push_back(item->text);
    }
    return out;
}

}  // namespace quarvel::test
