// Model field evaluation: the value of a model object's function at a point of model space.
//
// The solid evaluator works on a prepared render snapshot (CPreparedModel, prepared_model.h)
// through one object's CEvalSlot; it allocates nothing and does no assignment work per point. The
// plot evaluators work on the first object of the live model; a CPlotEvaluator prepares a private
// frame once for a whole drawing (CModelObject::PrepareFrame): they never touch the object's own
// buffers, so a plot that paints while a render runs cannot disturb the render, even on the same
// model.
//
// Every evaluation runs with the Eps and Alpha copied into its slot or plot evaluator when it was
// prepared (lang/eval_context.h, EvalSettings), never with the process-wide values of the moment.
//
// Failed evaluations: when EvaluateObject fails, and when its result is NaN (which no renderer
// can place), every evaluator reports a failure (ok 0) and returns kEvalFailureValue, a small
// negative number, so that a polygonizer treats the point as outside and an interpolation
// between a valid and a failed point stays finite. An infinite result is clamped to +-FLT_MAX
// and counts as evaluated, so no evaluator ever returns NaN or infinity.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "lang/compiled_object.h"
#include "lang/evaluator.h"
#include "lang/row_evaluator.h"

namespace quarvel {

class CModel;

inline constexpr float kEvalFailureValue = -1.0f;

// The time curve as the plot evaluators see it: points at 1-based positions 1 .. count.
class ITimeSource
{
public:
    virtual ~ITimeSource() = default;
    virtual int TimePointCount() const = 0;
    // The time values of the point at position (1 .. TimePointCount()).
    virtual void TimePointValues(int position, double& t1, double& t2, double& t3) const = 0;
};

// What the solid evaluator needs of one prepared object. Points into buffers owned by the object
// (or by a CEvalWorkspace); valid while they live.
struct CEvalSlot
{
    float* frame = nullptr;  // nullptr: not prepared, every evaluation fails
    int* unsetFlags = nullptr;
    int frameCells = 0;  // cells of frame and of unsetFlags
    const CompiledObject* function = nullptr;
    int xAxisIndex = -1;  // checked to lie inside x[] when the slot is made; -1 receives nothing
    int yAxisIndex = -1;
    int zAxisIndex = -1;
    // The prepared x[] and a[] cells, written back before every point, because built-ins that
    // receive x or a as an array argument may change them.
    const float* initialCells = nullptr;
    int initialCount = 0;
    // The Eps and Alpha of the run, copied from the user's settings when it was prepared.
    EvalSettings settings;
};

// The solid evaluator: writes x, y, z into the frame through the slot's axis indices (in that
// order) and runs the function with the slot's settings. Returns kEvalFailureValue when the slot
// is not prepared, the evaluation fails or its result is NaN (ok, when given, receives 1 or 0).
// endless, when given, receives 1 when the evaluation failed because the statement budget ran out
// (a loop that does not end), else 0. Safe on several threads at once as long as no two threads
// share a frame: give each thread its own CEvalWorkspace.
float EvaluateSolidPoint(const CEvalSlot& slot, float x, float y, float z, int* ok = nullptr,
                         int* endless = nullptr);

// A private frame and flag buffer for one thread, initialised from a prepared slot, and the
// buffers for evaluating rows of points (lang/row_evaluator.h).
class CEvalWorkspace
{
public:
    // Copies the slot's prepared cells into own buffers. Returns 0 when memory runs out or the
    // slot is not prepared (the workspace's slot then fails every evaluation). The row buffers
    // are optional: when they cannot be had, EvaluateSolidRow goes point by point.
    int Init(const CEvalSlot& prepared);
    const CEvalSlot& Slot() const { return m_slot; }
    bool HasRows() const { return m_rows.Ready(); }

private:
    friend void EvaluateSolidRow(CEvalWorkspace&, const float*, float, float, int, float*, int*,
                                 int*);
    friend void EvaluateSolidPoints(CEvalWorkspace&, const float*, const float*, const float*, int,
                                    float*, int*);
    std::vector<float> m_frame;
    std::vector<int> m_flags;
    std::vector<float> m_initial;
    CEvalSlot m_slot;
    RowWorkspace m_rows;  // input columns hold the prepared cells; axis columns change per row
};

// The solid evaluator over one row of points (x[i], y, z), i = 0 .. n-1: values[i] (and ok[i],
// when ok is given) are exactly what EvaluateSolidPoint(workspace.Slot(), x[i], y, z) gives, but
// the points are evaluated up to kRowWidth at a time, and so are endless[i] when given. The
// polygonizer's row sampler.
void EvaluateSolidRow(CEvalWorkspace& workspace, const float* x, float y, float z, int n,
                      float* values, int* ok = nullptr, int* endless = nullptr);

// The same over n points of their own, (x[i], y[i], z[i]): values[i] (and ok[i]) are exactly what
// EvaluateSolidPoint(workspace.Slot(), x[i], y[i], z[i]) gives. The ray tracer's batches.
void EvaluateSolidPoints(CEvalWorkspace& workspace, const float* x, const float* y, const float* z,
                         int n, float* values, int* ok = nullptr);

// A plot coordinate as the evaluators take it: a float, values beyond the float range clamped to
// it (a plain conversion would be undefined); NaN stays NaN.
inline float PlotCoordinate(double d)
{
    return std::isnan(d) ? static_cast<float>(d)
                         : static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX),
                                                         static_cast<double>(FLT_MAX)));
}

// What a plot evaluator computes.
enum PlotEvalKind : int {
    kPlotPlane = 0,    // the implicit curve f(u, v) = level on the plot plane: f minus the level
    kPlotCurve = 1,    // the explicit curve value = f(u)
    kPlotSurface = 2,  // the surface value = f(u, v) over its base plane
};

// A plot evaluator prepared once for a drawing, on the first object of the live model: the time
// values, the group substitution, the frame with x[] and a[], the cells the plot coordinates go
// to, the level and the Eps and Alpha are settled by Prepare, so that each point only writes its
// coordinates and runs the function. Every point gives exactly what the one-point evaluators
// below give for it. One per thread; the model's first object must not change while it is used.
class CPlotEvaluator
{
public:
    // Prepares model's first object for kind. times may be nullptr (an empty time curve).
    // frameNumber is the plot window's 1-based position in the time curve: with a non-empty curve
    // the time values are that point's, a position outside 1..count taking the nearest end; with
    // an empty curve they are the model's defaultT1..T3. groupIndex selects one of the object's
    // group values (plane and curve; an index outside them counts as no group values): every x[]
    // entry of kind Group takes that value, which stays in the entry. Returns 0 when the model has
    // no first object or memory runs out; every evaluation then fails.
    int Prepare(CModel& model, PlotEvalKind kind, const ITimeSource* times, int frameNumber,
                int groupIndex, const EvalSettings& settings = CurrentEvalSettings());
    bool IsPrepared() const { return m_function != nullptr; }
    int GroupIndex() const { return m_groupIndex; }

    // The value at (u, v); a curve ignores v. ok, when given, receives 1, or 0 when the
    // evaluation failed or gave NaN (the value is then kEvalFailureValue).
    float Evaluate(float u, float v, int* ok = nullptr);
    // Evaluate(u[i], v) for i = 0 .. n-1 into values[i] and ok[i] (ok may be nullptr), through
    // the row evaluator when it could be prepared.
    void EvaluateRow(const float* u, float v, int n, float* values, int* ok);
    // The same for the points (u[i], v[i]).
    void EvaluatePoints(const float* u, const float* v, int n, float* values, int* ok);

private:
    // Points (u[i * uStep], v[i * vStep]): a step of 0 repeats the first value.
    void Rows(const float* u, int uStep, const float* v, int vStep, int n, float* values, int* ok);
    // A plot coordinate's cell: u (false) or v (true) goes to x[index], in list order.
    struct Write
    {
        int index;
        bool takesV;
    };
    float Finish(float f, int evaluated, int* ok) const;

    const CompiledObject* m_function = nullptr;
    std::vector<float> m_frame;
    std::vector<int> m_flags;
    std::vector<float> m_initial;  // x[] and a[] as prepared, written back before every point
    Write m_writes[6] = {};
    int m_writeCount = 0;
    bool m_subtractLevel = false;
    float m_level = 0.0f;
    int m_groupIndex = 0;
    EvalSettings m_settings;
    bool m_rowsTried = false;
    RowWorkspace m_rows;  // input columns hold the prepared cells; the plot columns change per row
};

// One-point forms of the plot evaluators, each preparing a CPlotEvaluator for the one call (a
// drawing prepares one and reuses it). The arguments are those of CPlotEvaluator::Prepare; ok,
// when given, receives 1, or 0 when the evaluation failed or gave NaN.

// The implicit curve f(u, v) = level on the plot plane; returns f minus the level.
float EvaluatePlanePoint(CModel& model, const ITimeSource* times, int frameNumber, float u, float v,
                         int groupIndex, int* ok = nullptr);
// The explicit curve value = f(u).
float EvaluateCurvePoint(CModel& model, const ITimeSource* times, int frameNumber, double u,
                         int groupIndex, int* ok = nullptr);
// The surface value = f(u, v) over its base plane.
float EvaluateSurfacePoint(CModel& model, const ITimeSource* times, int frameNumber, double u,
                           double v, int* ok = nullptr);

}  // namespace quarvel
