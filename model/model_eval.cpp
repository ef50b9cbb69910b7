#include "model/model_eval.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "lang/eval_ops.h"
#include "lang/evaluator.h"
#include "model/model.h"

namespace quarvel {

namespace {

float Failed(int* ok)
{
    if (ok != nullptr) {
        *ok = 0;
    }
    return kEvalFailureValue;
}

// Whether a run error is the statement budget running out.
int IsEndless(const RunError& error)
{
    return error.message != nullptr && std::strcmp(error.message, evalops::kMsgBudget) == 0;
}

// The value handed to a renderer for an evaluated result: a NaN is a failure, an infinity is
// clamped (see the header).
float Succeeded(float v, int* ok)
{
    if (std::isnan(v)) {
        return Failed(ok);
    }
    if (ok != nullptr) {
        *ok = 1;
    }
    return std::clamp(v, -FLT_MAX, FLT_MAX);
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
    t1 = PlotCoordinate(d1);
    t2 = PlotCoordinate(d2);
    t3 = PlotCoordinate(d3);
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
    const float value = g != nullptr ? PlotCoordinate(*g) : 0.0f;
    for (CAssignEntry& e : object.coordAssign.entries) {
        if (e.kind == AssignGroup) {
            e.value = value;
        }
    }
}

// Whether an axis index may be written: inside both the list and x[].
bool WritableAxis(const CModelObject& object, int index)
{
    const int limit = std::min(object.coordAssign.Count(), object.function->xDim);
    return index >= 0 && index < limit;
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

}  // namespace

float EvaluateSolidPoint(const CEvalSlot& slot, float x, float y, float z, int* ok, int* endless)
{
    if (endless != nullptr) {
        *endless = 0;
    }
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
    if (!EvaluateObject(*slot.function, slot.frame, slot.unsetFlags, slot.settings, result,
                        error)) {
        if (endless != nullptr) {
            *endless = IsEndless(error);
        }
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

namespace {

// The body EvaluateSolidRow and EvaluateSolidPoints share: rows of up to kRowWidth points through
// the row evaluator, axes(start, m) writing the axis columns of points start .. start + m - 1 (in
// the order x, y, z, as for a single point; the prepared cells stay in the input columns, which
// a row never changes), or point(i) for each point where the object does not run in rows.
template <typename Axes, typename Point>
void EvaluateSolidBatch(const CEvalSlot& slot, RowWorkspace& rows, int n, Axes axes, Point point,
                        float* values, int* ok, int* endless)
{
    if (!rows.Ready()) {
        for (int i = 0; i < n; ++i) {
            values[i] = point(i, ok != nullptr ? ok + i : nullptr,
                              endless != nullptr ? endless + i : nullptr);
        }
        return;
    }
    float results[kRowWidth];
    int passed[kRowWidth];
    // Made only when the caller asks which points ran out of statements: a row's worth of errors
    // would otherwise be cleared at every call.
    std::optional<std::array<RunError, kRowWidth>> rowErrors;
    if (endless != nullptr) {
        rowErrors.emplace();
    }
    RunError* const errors = rowErrors ? rowErrors->data() : nullptr;
    for (int start = 0; start < n; start += kRowWidth) {
        const int m = std::min(kRowWidth, n - start);
        axes(start, m);
        EvaluateObjectRow(rows, m, slot.settings, results, passed, errors);
        // Before a NaN result turns into a failure below: only a failed run has an error.
        if (endless != nullptr) {
            for (int i = 0; i < m; ++i) {
                endless[start + i] = passed[i] == 0 && IsEndless(errors[i]);
            }
        }
        // As Succeeded and Failed, in a loop without branches.
        for (int i = 0; i < m; ++i) {
            const float v = results[i];
            const int good = passed[i] != 0 && !std::isnan(v);
            values[start + i] = good ? std::clamp(v, -FLT_MAX, FLT_MAX) : kEvalFailureValue;
            passed[i] = good;
        }
        if (ok != nullptr) {
            std::copy(passed, passed + m, ok + start);
        }
    }
}

}  // namespace

void EvaluateSolidRow(CEvalWorkspace& workspace, const float* x, float y, float z, int n,
                      float* values, int* ok, int* endless)
{
    const CEvalSlot& slot = workspace.m_slot;
    RowWorkspace& rows = workspace.m_rows;
    EvaluateSolidBatch(
        slot, rows, n,
        [&](int start, int m) {
            if (slot.xAxisIndex >= 0) {
                std::copy(x + start, x + start + m, rows.Input(slot.xAxisIndex));
            }
            if (slot.yAxisIndex >= 0) {
                std::fill(rows.Input(slot.yAxisIndex), rows.Input(slot.yAxisIndex) + m, y);
            }
            if (slot.zAxisIndex >= 0) {
                std::fill(rows.Input(slot.zAxisIndex), rows.Input(slot.zAxisIndex) + m, z);
            }
        },
        [&](int i, int* pointOk, int* pointEndless) {
            return EvaluateSolidPoint(slot, x[i], y, z, pointOk, pointEndless);
        },
        values, ok, endless);
}

void EvaluateSolidPoints(CEvalWorkspace& workspace, const float* x, const float* y, const float* z,
                         int n, float* values, int* ok, int* endless)
{
    const CEvalSlot& slot = workspace.m_slot;
    RowWorkspace& rows = workspace.m_rows;
    EvaluateSolidBatch(
        slot, rows, n,
        [&](int start, int m) {
            if (slot.xAxisIndex >= 0) {
                std::copy(x + start, x + start + m, rows.Input(slot.xAxisIndex));
            }
            if (slot.yAxisIndex >= 0) {
                std::copy(y + start, y + start + m, rows.Input(slot.yAxisIndex));
            }
            if (slot.zAxisIndex >= 0) {
                std::copy(z + start, z + start + m, rows.Input(slot.zAxisIndex));
            }
        },
        [&](int i, int* pointOk, int* pointEndless) {
            return EvaluateSolidPoint(slot, x[i], y[i], z[i], pointOk, pointEndless);
        },
        values, ok, endless);
}

int CPlotEvaluator::Prepare(CModel& model, PlotEvalKind kind, const ITimeSource* times,
                            int frameNumber, int groupIndex, const EvalSettings& settings)
{
    m_function = nullptr;
    m_rowsTried = false;
    m_writeCount = 0;
    m_subtractLevel = false;
    m_level = 0.0f;
    m_groupIndex = groupIndex;
    m_settings = settings;
    CModelObject* object = model.FirstObject();
    if (object == nullptr || !object->function) {
        return 0;
    }
    float t1, t2, t3;
    ChooseTimes(model, times, frameNumber, t1, t2, t3);
    CAssignList& coord = object->coordAssign;
    if (kind != kPlotSurface) {
        SubstituteGroup(*object, groupIndex);  // a surface keeps the stored Group values
    }
    if (!object->PrepareFrame(t1, t2, t3, m_frame, m_flags)) {
        return 0;
    }
    const CompiledObject& function = *object->function;
    const int initialCount = function.xDim + function.aDim;  // fits: checked by PrepareFrame
    try {
        m_initial.assign(m_frame.begin(), m_frame.begin() + initialCount);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto write = [&](int index, bool takesV) {
        if (WritableAxis(*object, index)) {
            m_writes[m_writeCount++] = Write{index, takesV};
        }
    };
    if (kind == kPlotPlane) {
        const int kX = coord.KindAt(coord.xAxisIndex);
        const int kY = coord.KindAt(coord.yAxisIndex);
        const int kZ = coord.KindAt(coord.zAxisIndex);
        // Each rule that holds is applied, in this order.
        if (kX != AssignXAxis && kY != AssignXAxis && kZ != AssignXAxis) {  // the Y-Z plane
            write(coord.yAxisIndex, false);
            write(coord.zAxisIndex, true);
        }
        if (kX != AssignYAxis && kY != AssignYAxis && kZ != AssignYAxis) {  // the X-Z plane
            write(coord.xAxisIndex, false);
            write(coord.zAxisIndex, true);
        }
        if (kX != AssignZAxis && kY != AssignZAxis && kZ != AssignZAxis) {  // the X-Y plane
            write(coord.xAxisIndex, false);
            write(coord.yAxisIndex, true);
        }
        // The curve lies where f equals the level named by the value assignment.
        const CAssignList& value = object->valueAssign;
        m_subtractLevel = true;
        switch (value.KindAt(0)) {
            case AssignConstant:
                m_level = value.entries[0].value;
                break;
            case AssignT1:
                m_level = t1;
                break;
            case AssignT2:
                m_level = t2;
                break;
            case AssignT3:
                m_level = t3;
                break;
            case AssignGroup:
                if (const double* g = GroupValue(*object, groupIndex)) {
                    m_level = PlotCoordinate(*g);
                } else {
                    m_subtractLevel = false;
                }
                break;
            default:
                m_subtractLevel = false;
                break;
        }
    } else {
        // The first x[] entry bound to an axis takes u; for a surface the next one takes v.
        const int first = NextAxisEntry(coord, 0);
        write(coord.AxisIndexOfKind(coord.KindAt(first)), false);
        if (kind == kPlotSurface) {
            const int second = first >= 0 ? NextAxisEntry(coord, first + 1) : -1;
            write(coord.AxisIndexOfKind(coord.KindAt(second)), true);
        }
    }
    m_rowsTried = false;
    m_function = &function;
    return 1;
}

float CPlotEvaluator::Finish(float f, int evaluated, int* ok) const
{
    if (!evaluated) {
        return Failed(ok);
    }
    if (m_subtractLevel) {
        f -= m_level;
    }
    return Succeeded(f, ok);
}

float CPlotEvaluator::Evaluate(float u, float v, int* ok)
{
    if (m_function == nullptr) {
        return Failed(ok);
    }
    std::copy(m_initial.begin(), m_initial.end(), m_frame.begin());
    for (int w = 0; w < m_writeCount; ++w) {
        m_frame[static_cast<size_t>(m_writes[w].index)] = m_writes[w].takesV ? v : u;
    }
    float f = 0.0f;
    RunError error;
    const int evaluated =
        EvaluateObject(*m_function, m_frame.data(), m_flags.data(), m_settings, f, error);
    return Finish(f, evaluated, ok);
}

void CPlotEvaluator::EvaluateRow(const float* u, float v, int n, float* values, int* ok)
{
    Rows(u, 1, &v, 0, n, values, ok);
}

void CPlotEvaluator::EvaluatePoints(const float* u, const float* v, int n, float* values, int* ok)
{
    Rows(u, 1, v, 1, n, values, ok);
}

void CPlotEvaluator::Rows(const float* u, int uStep, const float* v, int vStep, int n,
                          float* values, int* ok)
{
    // The row buffers are made on the first row (one-point evaluations never need them); without
    // them the points go one by one.
    if (m_function != nullptr && !m_rowsTried) {
        m_rowsTried = true;
        if (m_rows.Init(*m_function)) {
            for (size_t c = 0; c < m_initial.size(); ++c) {
                const int cell = static_cast<int>(c);
                std::fill(m_rows.Input(cell), m_rows.Input(cell) + kRowWidth, m_initial[c]);
            }
        }
    }
    if (m_function == nullptr || !m_rows.Ready()) {
        for (int i = 0; i < n; ++i) {
            values[i] = Evaluate(u[i * uStep], v[i * vStep], ok != nullptr ? ok + i : nullptr);
        }
        return;
    }
    float results[kRowWidth];
    int passed[kRowWidth];
    for (int start = 0; start < n; start += kRowWidth) {
        const int m = std::min(kRowWidth, n - start);
        // In list order, as for one point, so that a later write to the same cell wins.
        for (int w = 0; w < m_writeCount; ++w) {
            float* column = m_rows.Input(m_writes[w].index);
            const float* from = m_writes[w].takesV ? v : u;
            const int step = m_writes[w].takesV ? vStep : uStep;
            if (step == 0) {
                std::fill(column, column + m, from[0]);
            } else {
                std::copy(from + start, from + start + m, column);
            }
        }
        EvaluateObjectRow(m_rows, m, m_settings, results, passed, nullptr);
        for (int i = 0; i < m; ++i) {
            int good = 0;
            values[start + i] = Finish(results[i], passed[i], &good);
            if (ok != nullptr) {
                ok[start + i] = good;
            }
        }
    }
}

float EvaluatePlanePoint(CModel& model, const ITimeSource* times, int frameNumber, float u, float v,
                         int groupIndex, int* ok)
{
    CPlotEvaluator evaluator;
    evaluator.Prepare(model, kPlotPlane, times, frameNumber, groupIndex);
    return evaluator.Evaluate(u, v, ok);
}

float EvaluateCurvePoint(CModel& model, const ITimeSource* times, int frameNumber, double u,
                         int groupIndex, int* ok)
{
    CPlotEvaluator evaluator;
    evaluator.Prepare(model, kPlotCurve, times, frameNumber, groupIndex);
    return evaluator.Evaluate(PlotCoordinate(u), 0.0f, ok);
}

float EvaluateSurfacePoint(CModel& model, const ITimeSource* times, int frameNumber, double u,
                           double v, int* ok)
{
    CPlotEvaluator evaluator;
    evaluator.Prepare(model, kPlotSurface, times, frameNumber, 0);
    return evaluator.Evaluate(PlotCoordinate(u), PlotCoordinate(v), ok);
}

}  // namespace quarvel
