/*
 * Decides which two model axes span the base plane and which carries the function, wraps the
 * model's evaluator as callable functions, and finds the range and steps of the function axis.
 * SetUpGraph3D runs these steps on a local set-up and hands it over only on success. The order
 * matters: the axis choice fixes the argument swap that the functions capture, and the base ranges
 * must exist before the function can be sampled over them.
 */
#include "graph3d/graph3d_setup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "model/model.h"

namespace quarvel {

namespace {

void SetBaseAxis(CGraph3DAxis& axis, int modelAxis, const CModel& model, const CModelObject& object)
{
    const CSpaceBox& space = model.defaultSpace;
    axis.modelAxis = modelAxis;
    switch (modelAxis) {
        case AssignXAxis:
            axis.name = "x";
            axis.min = space.xmin;
            axis.max = space.xmax;
            break;
        case AssignYAxis:
            axis.name = "y";
            axis.min = space.ymin;
            axis.max = space.ymax;
            break;
        default:
            axis.name = "z";
            axis.min = space.zmin;
            axis.max = space.zmax;
            break;
    }
    // The kind doubles as a one-based index: kind 1 reads the first entry.
    axis.gridCount = object.gridLines[modelAxis - 1];
}

void SpaceRange(const CSpaceBox& space, int modelAxis, double& min, double& max)
{
    switch (modelAxis) {
        case AssignXAxis:
            min = space.xmin;
            max = space.xmax;
            break;
        case AssignYAxis:
            min = space.ymin;
            max = space.ymax;
            break;
        default:
            min = space.zmin;
            max = space.zmax;
            break;
    }
}

const char* NameOf(int modelAxis)
{
    return modelAxis == AssignXAxis ? "x" : modelAxis == AssignYAxis ? "y" : "z";
}

// Returns 0 so that callers can fail in one statement; message may be null, and otherwise receives
// a pointer to a constant string that nobody has to free.
int Fail(const char** message)
{
    if (message != nullptr) {
        *message = kZeroRangeMessage;
    }
    return 0;
}

}  // namespace

int EffectiveGridCount(int gridCount)
{
    // A typed 0 becomes 1 and 5000 becomes 256, which limits the surface to 512 x 512 points.
    return std::clamp(gridCount, 1, kMaxGraphGridCount);
}

int IsDrawableValue(float v, int ok)
{
    return ok != 0 && std::isfinite(v) && std::fabs(v) < FLT_MAX;
}

int ChooseGraph3DAxes(const CModel& model, CGraph3DSetup& setup)
{
    const CModelObject* object = model.FirstObject();
    if (object == nullptr) {
        return 0;
    }
    const CAssignList& coord = object->coordAssign;
    const int kinds[3] = {coord.KindAt(coord.xAxisIndex), coord.KindAt(coord.yAxisIndex),
                          coord.KindAt(coord.zAxisIndex)};
    auto unused = [&kinds](int axis) {
        return kinds[0] != axis && kinds[1] != axis && kinds[2] != axis;
    };
    // Axis 1, axis 2, function axis; a later case that holds replaces an earlier one.
    int chosen[3] = {AssignXAxis, AssignYAxis, AssignZAxis};
    // Each case is a cyclic turn of x, y, z, which keeps the handedness of the axes. With
    // coordinates bound to x and z, y is unused: z runs along axis 1, x along axis 2. With only z
    // bound, x and y are both unused and the later test makes x the function axis.
    if (unused(AssignYAxis)) {
        chosen[0] = AssignZAxis;
        chosen[1] = AssignXAxis;
        chosen[2] = AssignYAxis;
    }
    if (unused(AssignXAxis)) {
        chosen[0] = AssignYAxis;
        chosen[1] = AssignZAxis;
        chosen[2] = AssignXAxis;
    }

    CGraph3DSetup s;
    SetBaseAxis(s.axes[0], chosen[0], model, *object);
    SetBaseAxis(s.axes[1], chosen[1], model, *object);
    // Only the identity of axis 3 is known here; its range and steps wait for
    // CompleteGraph3DSetup.
    s.axes[2].modelAxis = chosen[2];
    s.axes[2].name = NameOf(chosen[2]);
    s.axes[0].longStep = object->horizontalAxis.longStep;
    s.axes[0].shortStep = object->horizontalAxis.shortStep;
    s.axes[1].longStep = object->verticalAxis.longStep;
    s.axes[1].shortStep = object->verticalAxis.shortStep;
    for (CGraph3DAxis& axis : s.axes) {
        axis.format = object->horizontalAxis.format;
    }
    s.showAxes = object->showAxes;
    s.showLabels = object->showLabels;
    s.showGrid = object->showGrid;

    // The surface evaluator's first argument goes to the first coordinate bound to an axis.
    int first = -1;
    int second = -1;
    for (int i = 0; i < coord.Count(); ++i) {
        const int kind = coord.KindAt(i);
        // Coordinates bound to anything but an axis are passed over, and the search ends at the
        // second one found; second stays -1 when there is just one.
        if (kind >= AssignXAxis && kind <= AssignZAxis) {
            if (first < 0) {
                first = kind;
            } else {
                second = kind;
                break;
            }
        }
    }
    const int m1 = chosen[0];
    const int m2 = chosen[1];
    // For f(x, z), axis 1 is z and axis 2 is x, so first = x equals m2 and the arguments are
    // swapped. For f(x, y), first equals m1 and they are not. Two coordinates bound to the same
    // axis meet neither condition.
    s.swapArguments = (first == m2 && second != m2) || (second == m1 && first != m1);
    setup = std::move(s);
    return 1;
}

SurfaceFunctions ModelSurfaceFunctions(CModel& model, const CGraph3DSetup& setup,
                                       const ITimeSource* times, int frameNumber)
{
    const bool swap = setup.swapArguments != 0;
    // Prepared once for the drawing; the functions are copied around, the evaluator is shared.
    auto evaluator = std::make_shared<CPlotEvaluator>();
    evaluator->Prepare(model, kPlotSurface, times, frameNumber, 0);
    SurfaceFunctions f;
    // The captured shared pointer keeps the evaluator alive as long as any copy of either function
    // exists.
    f.point = [evaluator, swap](double a1, double a2, int& ok) {
        const float u = PlotCoordinate(swap ? a2 : a1);
        const float v = PlotCoordinate(swap ? a1 : a2);
        return evaluator->Evaluate(u, v, &ok);
    };
    f.row = [evaluator, swap](double a1, const double* a2, int n, float* values, int* ok) {
        const float fixed = PlotCoordinate(a1);
        float line[kRowWidth];
        // Works in pieces of at most kRowWidth, the size of the local buffers; the last piece
        // takes the remainder, and n = 0 evaluates nothing.
        for (int start = 0; start < n; start += kRowWidth) {
            const int m = std::min(kRowWidth, n - start);
            for (int j = 0; j < m; ++j) {
                line[j] = PlotCoordinate(a2[start + j]);
            }
            // Here a1 is fixed and a2 varies. Swapped, the varying coordinate is the evaluator's
            // first argument, which is the form EvaluateRow takes; otherwise the first argument is
            // the fixed one, so it is repeated in an array and passed point by point.
            if (swap) {
                evaluator->EvaluateRow(line, fixed, m, values + start, ok + start);
            } else {
                float same[kRowWidth];
                std::fill(same, same + m, fixed);
                evaluator->EvaluatePoints(same, line, m, values + start, ok + start);
            }
        }
    };
    return f;
}

SurfaceFunction ModelSurfaceFunction(CModel& model, const CGraph3DSetup& setup,
                                     const ITimeSource* times, int frameNumber)
{
    return ModelSurfaceFunctions(model, setup, times, frameNumber).point;
}

int EstimateFunctionRange(const CGraph3DSetup& setup, const SurfaceFunction& f, double& min,
                          double& max)
{
    const CGraph3DAxis& axis1 = setup.axes[0];
    const CGraph3DAxis& axis2 = setup.axes[1];
    const int k1 = EffectiveGridCount(axis1.gridCount);
    const int k2 = EffectiveGridCount(axis2.gridCount);
    // Dividing by k rather than k - 1 leaves out the far end: from -10 to 10 with k = 10 the
    // samples are -10, -8, .. 8.
    const double step1 = axis1.Range() / k1;
    const double step2 = axis2.Range() / k2;
    int found = 0;
    double low = 0.0;
    double high = 0.0;
    // i and j count the samples, so that rounding of the coordinates cannot add one at the far
    // end of an axis.
    for (int i = 0; i < k1; ++i) {
        const double a1 = axis1.min + i * step1;
        for (int j = 0; j < k2; ++j) {
            const double a2 = axis2.min + j * step2;
            int ok = 0;
            const float v = f(a1, a2, ok);
            if (!IsDrawableValue(v, ok)) {
                continue;
            }
            if (!found) {
                // The first drawable value starts both bounds, so the initial zeros never widen
                // the range of, say, a function between 5 and 9.
                low = high = v;
                found = 1;
            } else {
                low = std::min(low, static_cast<double>(v));
                high = std::max(high, static_cast<double>(v));
            }
        }
    }
    if (!found) {
        return 0;
    }
    min = low;
    max = high;
    return 1;
}

int HasDrawableRanges(const CGraph3DSetup& setup)
{
    for (const CGraph3DAxis& axis : setup.axes) {
        if (!std::isfinite(axis.min) || !std::isfinite(axis.max) || !(axis.min < axis.max)) {
            return 0;
        }
    }
    return 1;
}

int CompleteGraph3DSetup(int autoEstimate, const CSpaceBox& space, const SurfaceFunction& f,
                         CGraph3DSetup& setup, const char** message)
{
    CGraph3DAxis& axis3 = setup.axes[2];
    if (autoEstimate) {
        // Sampling an axis with no extent is pointless: refuse it before evaluating anything.
        for (int a = 0; a < 2; ++a) {
            const CGraph3DAxis& axis = setup.axes[a];
            if (!std::isfinite(axis.min) || !std::isfinite(axis.max) || !(axis.min < axis.max)) {
                return Fail(message);
            }
        }
        // Writes the range straight into setup, where it stays even if the check below fails;
        // callers that need the old set-up must pass a copy, as SetUpGraph3D does.
        if (!EstimateFunctionRange(setup, f, axis3.min, axis3.max)) {
            return Fail(message);
        }
    } else {
        SpaceRange(space, axis3.modelAxis, axis3.min, axis3.max);
    }
    // Still needed after an estimate: a constant function, or a single drawable sample, gives min
    // equal to max and is refused here.
    if (!HasDrawableRanges(setup)) {
        return Fail(message);
    }
    // A range of 20 gives steps of 4 and 2, so six major ticks from end to end. The ratio of 2
    // lies above the 1.5 limit in GraphTickRules, so this axis does not cost the others their
    // minor ticks.
    axis3.longStep = 0.2 * axis3.Range();
    axis3.shortStep = 0.1 * axis3.Range();
    return 1;
}

int SetUpGraph3D(CModel& model, const ITimeSource* times, int frameNumber, CGraph3DSetup& setup,
                 const char** message)
{
    CGraph3DSetup s;
    if (!ChooseGraph3DAxes(model, s)) {
        return Fail(message);
    }
    // Must follow the axis choice, because the swap flag is read when the function is made, not
    // when it is called.
    const SurfaceFunction f = ModelSurfaceFunction(model, s, times, frameNumber);
    if (!CompleteGraph3DSetup(model.autoEstimate2D, model.defaultSpace, f, s, message)) {
        return 0;
    }
    setup = std::move(s);
    return 1;
}

}  // namespace quarvel
