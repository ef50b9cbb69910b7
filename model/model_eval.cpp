#include "model/model_eval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "lang/evaluator.h"
#include "model/model.h"

namespace quarvel {

namespace {

// The value handed to a renderer: never NaN or infinite (see the header).
float Sanitize(float v)
{
    if (std::isnan(v)) {
        return kEvalFailureValue;
    }
    return std::clamp(v, -FLT_MAX, FLT_MAX);
}

float Failed(int* ok)
{
    if (ok != nullptr) {
        *ok = 0;
    }
    return kEvalFailureValue;
}

float Succeeded(float v, int* ok)
{
    if (ok != nullptr) {
        *ok = 1;
    }
    return Sanitize(v);
}

// A plot coordinate as a float; values beyond the float range are clamped (NaN stays NaN).
float ToFloat(double d)
{
    return std::isnan(d) ? static_cast<float>(d)
                         : static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX),
                                                         static_cast<double>(FLT_MAX)));
}

// The time values of a plot evaluation.
void ChooseTimes(const CModel& model, const ITimeSource* times, int frameNumber, float& t1,
                 float& t2, float& t3)
{
    const int count = times != nullptr ? times->TimePointCount() : 0;
    if (count <= 0) {
        t1 = model.defaultT1;
        t2 = model.defaultT2;
        t3 = model.defaultT3;
        return;
    }
    // A position past either end shows the nearest point rather than nothing.
    const int position = std::clamp(frameNumber, 1, count);
    double d1 = 0.0, d2 = 0.0, d3 = 0.0;
    times->TimePointValues(position, d1, d2, d3);
    t1 = ToFloat(d1);
    t2 = ToFloat(d2);
    t3 = ToFloat(d3);
}

// The group value for groupIndex, or nullptr when there is none of that index.
const double* GroupValue(const CModelObject& object, int groupIndex)
{
    if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= object.groupValues.size()) {
        return nullptr;
    }
    return &object.groupValues[static_cast<size_t>(groupIndex)];
}

// Every x[] entry of kind Group takes the group value (0.0 without one); the value stays in the
// entry. a[] entries keep their stored value.
void SubstituteGroup(CModelObject& object, int groupIndex)
{
    const double* g = GroupValue(object, groupIndex);
    const float value = g != nullptr ? ToFloat(*g) : 0.0f;
    for (CAssignEntry& e : object.coordAssign.entries) {
        if (e.kind == AssignGroup) {
            e.value = value;
        }
    }
}

// A plot evaluation's private frame: the object's own buffers are left to a render that may be
// using them.
struct PlotFrame
{
    std::vector<float> cells;
    std::vector<int> flags;
};

// Writes a coordinate through an axis index; an index that is -1 or lies outside x[] receives
// nothing.
void WriteAxis(const CModelObject& object, PlotFrame& frame, int index, float value)
{
    const int limit = std::min(object.coordAssign.Count(), object.function->xDim);
    if (index >= 0 && index < limit) {
        frame.cells[static_cast<size_t>(index)] = value;
    }
}

// The first x[] entry at or after start whose kind is an axis; -1 when none.
int NextAxisEntry(const CAssignList& list, int start)
{
    for (int i = std::max(start, 0); i < list.Count(); ++i) {
        const int k = list.entries[static_cast<size_t>(i)].kind;
        if (k >= AssignXAxis && k <= AssignZAxis) {
            return i;
        }
    }
    return -1;
}

int Run(const CModelObject& object, PlotFrame& frame, float& result)
{
    RunError error;
    return EvaluateObject(*object.function, frame.cells.data(), frame.flags.data(), result, error);
}

}  // namespace

float EvaluateSolidPoint(const CEvalSlot& slot, float x, float y, float z, int* ok)
{
    if (slot.frame == nullptr || slot.unsetFlags == nullptr || slot.function == nullptr) {
        return Failed(ok);
    }
    if (slot.initialCount > 0) {
        std::memcpy(slot.frame, slot.initialCells,
                    static_cast<size_t>(slot.initialCount) * sizeof(float));
    }
    if (slot.xAxisIndex >= 0) {
        slot.frame[slot.xAxisIndex] = x;
    }
    if (slot.yAxisIndex >= 0) {
        slot.frame[slot.yAxisIndex] = y;
    }
    if (slot.zAxisIndex >= 0) {
        slot.frame[slot.zAxisIndex] = z;
    }
    float result = 0.0f;
    RunError error;
    if (!EvaluateObject(*slot.function, slot.frame, slot.unsetFlags, result, error)) {
        return Failed(ok);
    }
    return Succeeded(result, ok);
}

int CEvalWorkspace::Init(const CEvalSlot& prepared)
{
    m_slot = CEvalSlot{};
    if (prepared.frame == nullptr || prepared.unsetFlags == nullptr ||
        prepared.function == nullptr || prepared.frameCells <= 0 ||
        prepared.initialCount > prepared.frameCells) {
        return 0;
    }
    try {
        const size_t cells = static_cast<size_t>(prepared.frameCells);
        m_frame.assign(prepared.frame, prepared.frame + cells);
        m_flags.assign(cells, 1);
        m_initial.assign(prepared.initialCells, prepared.initialCells + prepared.initialCount);
    } catch (const std::bad_alloc&) {
        m_frame.clear();
        m_flags.clear();
        m_initial.clear();
        return 0;
    }
    m_slot = prepared;
    m_slot.frame = m_frame.data();
    m_slot.unsetFlags = m_flags.data();
    m_slot.initialCells = m_initial.data();
    // Rows need every x[] and a[] cell prepared (the per-point path leaves cells beyond
    // initialCount as the last point left them, which a row cannot reproduce).
    const CompiledObject& function = *prepared.function;
    if (prepared.initialCount == function.xDim + function.aDim && m_rows.Init(function)) {
        for (int c = 0; c < prepared.initialCount; ++c) {
            std::fill(m_rows.Input(c), m_rows.Input(c) + kRowWidth, m_initial[c]);
        }
    }
    return 1;
}

void EvaluateSolidRow(CEvalWorkspace& workspace, const float* x, float y, float z, int n,
                      float* values, int* ok)
{
    const CEvalSlot& slot = workspace.m_slot;
    RowWorkspace& rows = workspace.m_rows;
    if (!rows.Ready()) {
        for (int i = 0; i < n; ++i) {
            values[i] = EvaluateSolidPoint(slot, x[i], y, z, ok != nullptr ? ok + i : nullptr);
        }
        return;
    }
    float results[kRowWidth];
    int passed[kRowWidth];
    for (int start = 0; start < n; start += kRowWidth) {
        const int m = std::min(kRowWidth, n - start);
        // The prepared cells stay in the input columns (a row never changes them); only the
        // axis columns are written, in the order x, y, z as for a single point.
        if (slot.xAxisIndex >= 0) {
            std::copy(x + start, x + start + m, rows.Input(slot.xAxisIndex));
        }
        if (slot.yAxisIndex >= 0) {
            std::fill(rows.Input(slot.yAxisIndex), rows.Input(slot.yAxisIndex) + m, y);
        }
        if (slot.zAxisIndex >= 0) {
            std::fill(rows.Input(slot.zAxisIndex), rows.Input(slot.zAxisIndex) + m, z);
        }
        EvaluateObjectRow(rows, m, results, passed, nullptr);
        // As Succeeded and Failed, in a loop without branches.
        for (int i = 0; i < m; ++i) {
            const float v = results[i];
            const float sane = std::isnan(v) ? kEvalFailureValue : std::clamp(v, -FLT_MAX, FLT_MAX);
            values[start + i] = passed[i] != 0 ? sane : kEvalFailureValue;
        }
        if (ok != nullptr) {
            std::copy(passed, passed + m, ok + start);
        }
    }
}

void EvaluateSolidPoints(CEvalWorkspace& workspace, const float* x, const float* y, const float* z,
                         int n, float* values)
{
    const CEvalSlot& slot = workspace.m_slot;
    RowWorkspace& rows = workspace.m_rows;
    if (!rows.Ready()) {
        for (int i = 0; i < n; ++i) {
            values[i] = EvaluateSolidPoint(slot, x[i], y[i], z[i]);
        }
        return;
    }
    float results[kRowWidth];
    int passed[kRowWidth];
    for (int start = 0; start < n; start += kRowWidth) {
        const int m = std::min(kRowWidth, n - start);
        // In the order x, y, z as for a single point, should two axes share a cell.
        for (const auto& [axis, from] :
             {std::pair{slot.xAxisIndex, x}, std::pair{slot.yAxisIndex, y},
              std::pair{slot.zAxisIndex, z}}) {
            if (axis >= 0) {
                std::copy(from + start, from + start + m, rows.Input(axis));
            }
        }
        EvaluateObjectRow(rows, m, results, passed, nullptr);
        for (int i = 0; i < m; ++i) {
            const float v = results[i];
            const float sane = std::isnan(v) ? kEvalFailureValue : std::clamp(v, -FLT_MAX, FLT_MAX);
            values[start + i] = passed[i] != 0 ? sane : kEvalFailureValue;
        }
    }
}

float EvaluatePlanePoint(CModel& model, const ITimeSource* times, int frameNumber, float u, float v,
                         int groupIndex, int* ok)
{
    CModelObject* object = model.FirstObject();
    if (object == nullptr || !object->function) {
        return Failed(ok);
    }
    float t1, t2, t3;
    ChooseTimes(model, times, frameNumber, t1, t2, t3);
    CAssignList& coord = object->coordAssign;
    const int kX = coord.KindAt(coord.xAxisIndex);
    const int kY = coord.KindAt(coord.yAxisIndex);
    const int kZ = coord.KindAt(coord.zAxisIndex);
    SubstituteGroup(*object, groupIndex);
    PlotFrame frame;
    if (!object->PrepareFrame(t1, t2, t3, frame.cells, frame.flags)) {
        return Failed(ok);
    }
    // Each rule that holds is applied, in this order.
    if (kX != AssignXAxis && kY != AssignXAxis && kZ != AssignXAxis) {  // the Y-Z plane
        WriteAxis(*object, frame, coord.yAxisIndex, u);
        WriteAxis(*object, frame, coord.zAxisIndex, v);
    }
    if (kX != AssignYAxis && kY != AssignYAxis && kZ != AssignYAxis) {  // the X-Z plane
        WriteAxis(*object, frame, coord.xAxisIndex, u);
        WriteAxis(*object, frame, coord.zAxisIndex, v);
    }
    if (kX != AssignZAxis && kY != AssignZAxis && kZ != AssignZAxis) {  // the X-Y plane
        WriteAxis(*object, frame, coord.xAxisIndex, u);
        WriteAxis(*object, frame, coord.yAxisIndex, v);
    }
    float f = 0.0f;
    if (!Run(*object, frame, f)) {
        return Failed(ok);
    }
    // The curve lies where f equals the level named by the value assignment.
    const CAssignList& value = object->valueAssign;
    switch (value.KindAt(0)) {
        case AssignConstant:
            f -= value.entries[0].value;
            break;
        case AssignT1:
            f -= t1;
            break;
        case AssignT2:
            f -= t2;
            break;
        case AssignT3:
            f -= t3;
            break;
        case AssignGroup:
            if (const double* g = GroupValue(*object, groupIndex)) {
                f -= ToFloat(*g);
            }
            break;
        default:
            break;
    }
    return Succeeded(f, ok);
}

float EvaluateCurvePoint(CModel& model, const ITimeSource* times, int frameNumber, double u,
                         int groupIndex, int* ok)
{
    CModelObject* object = model.FirstObject();
    if (object == nullptr || !object->function) {
        return Failed(ok);
    }
    float t1, t2, t3;
    ChooseTimes(model, times, frameNumber, t1, t2, t3);
    CAssignList& coord = object->coordAssign;
    const int entry = NextAxisEntry(coord, 0);
    const int k = coord.KindAt(entry);
    SubstituteGroup(*object, groupIndex);
    PlotFrame frame;
    if (!object->PrepareFrame(t1, t2, t3, frame.cells, frame.flags)) {
        return Failed(ok);
    }
    WriteAxis(*object, frame, coord.AxisIndexOfKind(k), ToFloat(u));
    float f = 0.0f;
    if (!Run(*object, frame, f)) {
        return Failed(ok);
    }
    return Succeeded(f, ok);
}

float EvaluateSurfacePoint(CModel& model, const ITimeSource* times, int frameNumber, double u,
                           double v, int* ok)
{
    CModelObject* object = model.FirstObject();
    if (object == nullptr || !object->function) {
        return Failed(ok);
    }
    float t1, t2, t3;
    ChooseTimes(model, times, frameNumber, t1, t2, t3);
    CAssignList& coord = object->coordAssign;
    const int first = NextAxisEntry(coord, 0);
    const int second = first >= 0 ? NextAxisEntry(coord, first + 1) : -1;
    const int k1 = coord.KindAt(first);
    const int k2 = coord.KindAt(second);
    PlotFrame frame;
    if (!object->PrepareFrame(t1, t2, t3, frame.cells, frame.flags)) {
        return Failed(ok);
    }
    WriteAxis(*object, frame, coord.AxisIndexOfKind(k1), ToFloat(u));
    WriteAxis(*object, frame, coord.AxisIndexOfKind(k2), ToFloat(v));
    float f = 0.0f;
    if (!Run(*object, frame, f)) {
        return Failed(ok);
    }
    return Succeeded(f, ok);
}

}  // namespace quarvel
