/*
 * Gathers what a plot needs to know from a model's first object and the model's space, without
 * evaluating anything. MakePlotSetup picks the two axes first, because the title, ranges and grid
 * counts all follow from them, then copies the display options and lastly derives the colours from
 * the group values. The axis helpers return valid axis kinds even for incomplete assignments,
 * which the later lookups rely on.
 */
#include "plot2d/plot_setup.h"

#include "model/assign.h"
#include "model/model.h"

namespace quarvel {

namespace {

bool IsAxisKind(int kind)
{
    return kind >= AssignXAxis && kind <= AssignZAxis;
}

char AxisLetter(int axis)
{
    switch (axis) {
        case AssignXAxis:
            return 'x';
        case AssignYAxis:
            return 'y';
        case AssignZAxis:
            return 'z';
        default:
            return '?';
    }
}

void AxisRange(const CSpaceBox& box, int axis, double& lo, double& hi)
{
    switch (axis) {
        case AssignYAxis:
            lo = box.ymin;
            hi = box.ymax;
            return;
        case AssignZAxis:
            lo = box.zmin;
            hi = box.zmax;
            return;
        default:
            lo = box.xmin;
            hi = box.xmax;
            return;
    }
}

bool HasGroupEntry(const CAssignList& list)
{
    for (const CAssignEntry& e : list.entries) {
        if (e.kind == AssignGroup) {
            return true;
        }
    }
    return false;
}

}  // namespace

PlotColor PlotSetup::CurveColor(int i) const
{
    if (colors.empty()) {
        return PlotColor{0, 0, 255};
    }
    const int n = static_cast<int>(colors.size());
    // The second modulo brings negative indices into range as well: i = -1 with 3 colours gives
    // (-1 + 3) % 3 = 2.
    return colors[static_cast<size_t>(((i % n) + n) % n)];
}

std::string PlotTitle(int mode, int horizontalAxis, int verticalAxis)
{
    const std::string h(1, AxisLetter(horizontalAxis));
    const std::string v(1, AxisLetter(verticalAxis));
    if (mode == kPlotExplicit) {
        return v + "=f(" + h + ")";
    }
    return "f(" + h + "," + v + ")=0";
}

std::vector<PlotColor> GroupColors(int count)
{
    // Also keeps count - 1 below from being zero.
    if (count < 2) {
        return {PlotColor{0, 0, 255}};
    }
    std::vector<PlotColor> colors;
    colors.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // In long long so that 255 * k cannot overflow, however many groups there are.
        const int red = static_cast<int>(255LL * k / (count - 1));
        // Red and blue add up to 255: with 3 groups the middle colour has red 255 / 2 = 127 and
        // blue 128.
        colors.push_back(PlotColor{red, 0, 255 - red});
    }
    return colors;
}

void ExplicitAxes(const CModelObject& object, int& horizontalAxis, int& verticalAxis)
{
    horizontalAxis = AssignXAxis;
    for (const CAssignEntry& e : object.coordAssign.entries) {
        if (IsAxisKind(e.kind)) {
            horizontalAxis = e.kind;
            break;
        }
    }
    const int valueKind = object.valueAssign.KindAt(0);
    verticalAxis = IsAxisKind(valueKind) ? valueKind : static_cast<int>(AssignYAxis);
}

void ImplicitAxes(const CModelObject& object, int& horizontalAxis, int& verticalAxis)
{
    const CAssignList& coord = object.coordAssign;
    const int kinds[3] = {coord.KindAt(coord.xAxisIndex), coord.KindAt(coord.yAxisIndex),
                          coord.KindAt(coord.zAxisIndex)};
    auto used = [&kinds](int axis) {
        return kinds[0] == axis || kinds[1] == axis || kinds[2] == axis;
    };
    horizontalAxis = AssignXAxis;
    verticalAxis = AssignYAxis;
    // These are separate tests, not an else chain, so the last one that holds decides. With X and
    // Z used only the second holds and gives X-Z; with X alone used the second and third both
    // hold, and X-Y wins.
    if (!used(AssignXAxis)) {
        horizontalAxis = AssignYAxis;
        verticalAxis = AssignZAxis;
    }
    if (!used(AssignYAxis)) {
        horizontalAxis = AssignXAxis;
        verticalAxis = AssignZAxis;
    }
    if (!used(AssignZAxis)) {
        horizontalAxis = AssignXAxis;
        verticalAxis = AssignYAxis;
    }
}

int MakePlotSetup(const CModel& model, int mode, PlotSetup& setup)
{
    const CModelObject* object = model.FirstObject();
    if (object == nullptr) {
        return 0;
    }
    // Filled locally and moved out at the end, so a failure on the way leaves the caller's setup
    // as it was.
    PlotSetup s;
    s.mode = mode == kPlotExplicit ? kPlotExplicit : kPlotImplicit;
    if (s.mode == kPlotExplicit) {
        ExplicitAxes(*object, s.horizontalAxis, s.verticalAxis);
    } else {
        ImplicitAxes(*object, s.horizontalAxis, s.verticalAxis);
    }
    s.title = PlotTitle(s.mode, s.horizontalAxis, s.verticalAxis);
    AxisRange(model.defaultSpace, s.horizontalAxis, s.hmin, s.hmax);
    AxisRange(model.defaultSpace, s.verticalAxis, s.vmin, s.vmax);
    // Axis kinds count from 1 and the array from 0.
    s.kh = object->gridLines[s.horizontalAxis - 1];
    s.kv = object->gridLines[s.verticalAxis - 1];
    s.horizontal = object->horizontalAxis;
    s.vertical = object->verticalAxis;
    s.showAxes = object->showAxes;
    s.showLabels = object->showLabels;
    s.showGrid = object->showGrid;
    // Without a Group entry the object's values are ignored and the list stays empty, so
    // CurveCount() gives 1 and GroupColors(0) a single blue.
    if (HasGroupEntry(object->coordAssign) || HasGroupEntry(object->valueAssign)) {
        s.groupValues = object->groupValues;
    }
    s.colors = GroupColors(static_cast<int>(s.groupValues.size()));
    setup = std::move(s);
    return 1;
}

}  // namespace quarvel
