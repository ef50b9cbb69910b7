// What a 2D plot shows, read from the model's first object and the model: the plot kind and its
// window title, the ranges and sample counts of the two plot axes, their labelling, the group
// values and the curve colours. Computed afresh for every drawing; nothing here evaluates the
// function.
#pragma once

#include <string>
#include <vector>

#include "model/model_types.h"

namespace quarvel {

class CModel;
class CModelObject;

// The two kinds of plot; the numbers are the render modes that choose them.
enum PlotMode : int {
    kPlotExplicit = 1,  // value = f(variable), one coordinate on a model axis, f along another
    kPlotImplicit = 2,  // f(u, v) = level on the plane of two model axes
};

struct PlotColor
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const PlotColor&) const = default;
};

struct PlotSetup
{
    int mode = kPlotExplicit;
    // Model axes (AssignXAxis .. AssignZAxis) along the plot's horizontal and vertical axes.
    int horizontalAxis = 1;
    int verticalAxis = 2;
    std::string title;  // "y=f(x)", "f(x,y)=0", ...
    double hmin = -10.0;
    double hmax = 10.0;
    double vmin = -10.0;
    double vmax = 10.0;
    int kh = 25;  // gridLines of the horizontal model axis
    int kv = 25;  // gridLines of the vertical model axis
    CPlotAxis horizontal;
    CPlotAxis vertical;
    int showAxes = 1;
    int showLabels = 1;
    int showGrid = 0;
    std::vector<double> groupValues;  // empty when no assignment is of kind Group
    std::vector<PlotColor> colors;    // one per group value; a single blue without groups

    int CurveCount() const
    {
        return groupValues.empty() ? 1 : static_cast<int>(groupValues.size());
    }
    // Curve i is drawn in colour i modulo the number of colours.
    PlotColor CurveColor(int i) const;
};

// The window title of a plot: "<value>=f(<variable>)" for an explicit plot, "f(<h>,<v>)=0" for an
// implicit one, with the model axes' letters in lower case.
std::string PlotTitle(int mode, int horizontalAxis, int verticalAxis);

// Group colours: with count >= 2, colour k is (255k/(count-1), 0, 255 - 255k/(count-1)) in integer
// arithmetic, blue first and red last; with fewer, a single blue.
std::vector<PlotColor> GroupColors(int count);

// The plot axes of an explicit plot of object: horizontal is the axis of the first x[] entry whose
// kind is an axis, vertical the axis of the value assignment. A missing or non-axis one falls
// back to X (horizontal) or Y (vertical), so every object gets a defined plot.
void ExplicitAxes(const CModelObject& object, int& horizontalAxis, int& verticalAxis);
// The plane of an implicit plot: the model axis that the coordinates leave unused is left out
// (X, then Y, then Z tested; a later case that holds wins; X-Y when none holds). "Used" reads the
// kinds found at coordAssign's three axis indices, the same test the plane evaluator makes, so
// the axes shown are the axes the function is evaluated on.
void ImplicitAxes(const CModelObject& object, int& horizontalAxis, int& verticalAxis);

// Fills setup for a plot of mode (kPlotExplicit or kPlotImplicit; any other value counts as
// implicit) of model's first object. Returns 0, setup untouched, when the model has no object.
// The vertical range is the model space's: the explicit plot's estimate of it is made by
// SamplePlot, which evaluates.
int MakePlotSetup(const CModel& model, int mode, PlotSetup& setup);

}  // namespace quarvel
