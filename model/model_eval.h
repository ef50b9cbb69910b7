// Model field evaluation: the value of a model object's function at a point of model space.
//
// The solid evaluator works on a prepared render snapshot (CModel::PrepareRender) through one
// object's CEvalSlot; it allocates nothing and does no assignment work per point. The plot
// evaluators work on the first object of the live model and prepare a private frame per call
// (CModelObject::PrepareFrame): they never touch the object's own buffers, so a plot that paints
// while a render runs cannot disturb the render, even on the same model.
//
// Failed evaluations: when EvaluateObject fails, every evaluator returns kEvalFailureValue, a
// small negative number, so that a polygonizer treats the point as outside and an interpolation
// between a valid and a failed point stays finite. A NaN result is treated the same way, and an
// infinite one is clamped to +-FLT_MAX, so no evaluator ever returns NaN or infinity.
#pragma once

#include <memory>
#include <vector>

#include "lang/compiled_object.h"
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
};

// The solid evaluator: writes x, y, z into the frame through the slot's axis indices (in that
// order) and runs the function. Returns kEvalFailureValue when the slot is not prepared or the
// evaluation fails (ok, when given, receives 1 or 0). Safe on several threads at once as long as
// no two threads share a frame: give each thread its own CEvalWorkspace.
float EvaluateSolidPoint(const CEvalSlot& slot, float x, float y, float z, int* ok = nullptr);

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
    friend void EvaluateSolidRow(CEvalWorkspace&, const float*, float, float, int, float*, int*);
    friend void EvaluateSolidPoints(CEvalWorkspace&, const float*, const float*, const float*, int,
                                    float*);
    std::vector<float> m_frame;
    std::vector<int> m_flags;
    std::vector<float> m_initial;
    CEvalSlot m_slot;
    RowWorkspace m_rows;  // input columns hold the prepared cells; axis columns change per row
};

// The solid evaluator over one row of points (x[i], y, z), i = 0 .. n-1: values[i] (and ok[i],
// when ok is given) are exactly what EvaluateSolidPoint(workspace.Slot(), x[i], y, z) gives, but
// the points are evaluated up to kRowWidth at a time. The polygonizer's row sampler.
void EvaluateSolidRow(CEvalWorkspace& workspace, const float* x, float y, float z, int n,
                      float* values, int* ok = nullptr);

// The same at n points (x[i], y[i], z[i]) that share no axis value, up to kRowWidth at a time:
// exactly what EvaluateSolidPoint(workspace.Slot(), x[i], y[i], z[i]) gives. The mesh
// orientation's probes.
void EvaluateSolidPoints(CEvalWorkspace& workspace, const float* x, const float* y, const float* z,
                         int n, float* values);

// The plot evaluators, on the first object of model (which must have one; with none they
// return kEvalFailureValue). times may be nullptr (an empty time curve). frameNumber is the plot
// window's 1-based position in the time curve: with a non-empty curve the time values are that
// point's, a position outside 1..count taking the nearest end; with an empty curve they are the
// model's defaultT1..T3. groupIndex selects one of the object's group values; an index outside
// them counts as no group values. ok, when given, receives 1, or 0 when the evaluation failed.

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
