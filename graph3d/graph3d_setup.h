// The set-up of a 3D function graph z = f(x, y): which model axes span the base plane, their
// ranges and grid counts, the range of the function values along the third axis, and the
// labelling of the three axes. Computed once when the graph window is created, from the first
// object of the live model.
//
// Axis 1 runs along OpenGL x, axis 2 along y, and the function values (axis 3) along z.
#pragma once

#include <functional>
#include <string>

#include "model/assign.h"
#include "model/model_eval.h"
#include "model/model_types.h"

namespace quarvel {

class CModel;

// Shown (with kGraphErrorCaption and an error icon) instead of the graph when an axis has no
// extent; the window is then not created.
inline constexpr char kZeroRangeMessage[] =
    "Bounding Box has same min and max values for one of axes";
inline constexpr char kGraphErrorCaption[] = "Error";

// Grid counts are clamped to 1 .. kMaxGraphGridCount before they are used, both for the samples of
// the function range and for the surface. Below 1 there is no grid to speak of (and a count of 0
// would divide by zero); above the maximum a window shows no more detail, while every paint
// evaluates (2k)^2 points, which grows into minutes for the several thousand a user can type.
inline constexpr int kMaxGraphGridCount = 256;
int EffectiveGridCount(int gridCount);

struct CGraph3DAxis
{
    int modelAxis = 0;  // AssignXAxis, AssignYAxis or AssignZAxis: the model axis shown here
    std::string name;   // "x", "y" or "z", drawn after the last tick
    double min = 0.0;
    double max = 0.0;
    int gridCount = 0;  // axes 1 and 2: the object's gridLines of the model axis, as stored
    double longStep = 0.0;
    double shortStep = 0.0;
    std::string format;  // tick label format, used only when IsSafeTickFormat accepts it

    double Range() const { return max - min; }
};

struct CGraph3DSetup
{
    CGraph3DAxis axes[3];
    int showAxes = 1;
    int showLabels = 1;
    int showGrid = 0;
    // The model's surface evaluator writes its first argument into the first coordinate that is
    // bound to an axis and its second into the next one, whatever axes they are bound to. When
    // that first coordinate is bound to the model axis of axis 2 (say f(x, z) with x[1] "X axis"
    // and x[2] "Z axis", drawn with z along axis 1), the arguments are handed over swapped, so
    // every value is drawn above the point whose labelled coordinates produced it.
    int swapArguments = 0;
};

// The drawn function: its value above the base point (a1, a2), the coordinates along axes 1 and 2.
// ok receives 1, or 0 when there is no value to draw there.
using SurfaceFunction = std::function<float(double a1, double a2, int& ok)>;
// The same along a line of the base plane: values[j] and ok[j] at (a1, a2[j]), j = 0 .. n-1.
using SurfaceRowFunction =
    std::function<void(double a1, const double* a2, int n, float* values, int* ok)>;

// A drawn function by points and by lines; row may be empty (then points only).
struct SurfaceFunctions
{
    SurfaceFunction point;
    SurfaceRowFunction row;
};

// Whether a value can be drawn: evaluated (ok) and finite, with |v| below FLT_MAX, which is what
// an infinite result is clamped to.
int IsDrawableValue(float v, int ok);

// The axes of the first object of model: the model axis that no coordinate is bound to (the
// kinds at coordAssign's three axis indices) carries the function; the cases Z, Y, X unused are
// tested in this order and a later one replaces an earlier one. Fills every field but the range
// of axis 3 and its steps. Ranges come from the model's defaultSpace, axis 1's steps and every
// format from horizontalAxis, axis 2's steps from verticalAxis. Returns 0 (setup untouched) when
// the model has no first object.
int ChooseGraph3DAxes(const CModel& model, CGraph3DSetup& setup);

// f over the model's first object as EvaluateSurfacePoint gives it, at the time values of frame
// frameNumber of times (nullptr: an empty time curve, the model's default times), with the
// user's Eps and Alpha as they are now. Both functions share one plot evaluator prepared here,
// once for the drawing; the row function goes through the row evaluator. Valid while model's
// first object is unchanged.
SurfaceFunctions ModelSurfaceFunctions(CModel& model, const CGraph3DSetup& setup,
                                       const ITimeSource* times, int frameNumber);
// The point function of ModelSurfaceFunctions.
SurfaceFunction ModelSurfaceFunction(CModel& model, const CGraph3DSetup& setup,
                                     const ITimeSource* times, int frameNumber);

// The least and greatest drawable value of f over the samples a1 = min1 + i * r1 / k1,
// a2 = min2 + j * r2 / k2 for i, j = 0 .. k - 1 (k the effective grid counts, r the ranges).
// Returns 0 (min and max untouched) when no sample is drawable.
int EstimateFunctionRange(const CGraph3DSetup& setup, const SurfaceFunction& f, double& min,
                          double& max);

// Whether every axis has a finite range with min < max. A minimum above the maximum (which the
// model space accepts) is refused like an empty range: nothing between them could be drawn.
int HasDrawableRanges(const CGraph3DSetup& setup);

// Completes a set-up whose axes are chosen: the function range estimated from f when
// autoEstimate is set, else the range of the function's model axis in space; axis 3's steps 0.2
// and 0.1 of its range. Returns 0, with *message (when given) set to kZeroRangeMessage, when an
// axis has no drawable range, or the range is estimated and no sample is drawable (a function
// that fails everywhere).
int CompleteGraph3DSetup(int autoEstimate, const CSpaceBox& space, const SurfaceFunction& f,
                         CGraph3DSetup& setup, const char** message);

// The whole set-up for model's first object, evaluated at frame frameNumber of times, as the
// window makes it when it is created. Returns 0 with *message set as CompleteGraph3DSetup does
// (kZeroRangeMessage also when the model has no object).
int SetUpGraph3D(CModel& model, const ITimeSource* times, int frameNumber, CGraph3DSetup& setup,
                 const char** message);

}  // namespace quarvel
