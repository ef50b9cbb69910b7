/*
 * Turns an object's assignments into numbers in a work frame laid out for its compiled function,
 * and builds and copies such objects. Both ways of preparing take the frame size from NeededCells,
 * where 0 means refusal, and let FillFrame write x[] and a[]; they differ in who owns the buffers.
 * The axis tests at the end read only the assignments, so they need no preparation.
 */
#include "model/model_object.h"

#include <algorithm>
#include <new>

namespace quarvel {

CModelObjectPtr CModelObject::Create(const std::string& sourcePath, const std::string& objectName,
                                     const CompiledObject& function)
{
    try {
        auto object = std::make_unique<CModelObject>();
        object->name = objectName;
        object->sourcePath = sourcePath;
        object->function = CopyCompiledObject(function);
        // The tests stop at the first failure, and returning nullptr destroys the half-built
        // object through its unique_ptr, so a caller gets a complete object or none.
        if (!object->function || !object->paramAssign.Init(function.aDim) ||
            !object->coordAssign.Init(function.xDim) || !object->valueAssign.Init(1)) {
            return nullptr;
        }
        object->coordAssign.DefaultAxes();
        return object;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CModelObjectPtr CModelObject::Clone() const
{
    try {
        auto copy = std::make_unique<CModelObject>();
        copy->name = name;
        // An object without a function can be cloned too; the copy then has none either, and
        // NeededCells gives 0 for both.
        if (function) {
            copy->function = CopyCompiledObject(*function);
            if (!copy->function) {
                return nullptr;
            }
        }
        copy->sourcePath = sourcePath;
        copy->RenderSettings() = RenderSettings();
        copy->Tracing() = Tracing();
        if (!paramAssign.CopyInto(copy->paramAssign) || !coordAssign.CopyInto(copy->coordAssign) ||
            !valueAssign.CopyInto(copy->valueAssign)) {
            return nullptr;
        }
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

size_t CModelObject::NeededCells() const
{
    if (!function) {
        return 0;
    }
    // The sum is made in 64 bits, so two large sizes cannot overflow an int. With frameSize 8,
    // calleeFrameNeed 4, xDim 3 and aDim 2 the need is 12 cells; with frameSize 4 and no callee
    // need, 4 < 5 gives 0.
    const long long need = static_cast<long long>(function->frameSize) + function->calleeFrameNeed;
    const int xDim = function->xDim;
    const int aDim = function->aDim;
    if (xDim < 0 || aDim < 0 || need < static_cast<long long>(xDim) + aDim) {
        return 0;  // a frame that cannot hold x[] and a[]: never run such an object
    }
    // At least one cell, so that a prepared object always has buffers to point at.
    return static_cast<size_t>(std::max(need, 1LL));
}

void CModelObject::FillFrame(float t1, float t2, float t3, float* frameCells)
{
    coordAssign.t1 = paramAssign.t1 = t1;
    coordAssign.t2 = paramAssign.t2 = t2;
    coordAssign.t3 = paramAssign.t3 = t3;
    const int xDim = function->xDim;
    // A list longer than its array (which no operation of the model makes) fills only the array.
    const int nx = std::min(coordAssign.Count(), xDim);
    for (int i = 0; i < nx; ++i) {
        frameCells[i] = coordAssign.EntryValue(i);
    }
    const int na = std::min(paramAssign.Count(), function->aDim);
    for (int j = 0; j < na; ++j) {
        // With xDim 3, a[1] lands in cell 3 and a[2] in cell 4. Cells that neither loop writes
        // keep the zero both callers put there.
        frameCells[xDim + j] = paramAssign.EntryValue(j);
    }
}

int CModelObject::PrepareEvaluation(float t1, float t2, float t3)
{
    // Releasing first means that a failure further down leaves the object unprepared, not holding
    // the frame of an earlier call.
    ReleaseEvaluation();
    const size_t cells = NeededCells();
    if (cells == 0) {
        return 0;
    }
    // The trailing () zeroes the cells, and nothrow yields null instead of an exception, which the
    // test below turns into 0.
    frame.reset(new (std::nothrow) float[cells]());
    unsetFlags.reset(new (std::nothrow) int[cells]);
    if (!frame || !unsetFlags) {
        ReleaseEvaluation();
        return 0;
    }
    std::fill(unsetFlags.get(), unsetFlags.get() + cells, 1);
    m_frameCells = static_cast<int>(cells);
    FillFrame(t1, t2, t3, frame.get());
    return 1;
}

int CModelObject::PrepareFrame(float t1, float t2, float t3, std::vector<float>& frameOut,
                               std::vector<int>& flagsOut)
{
    const size_t cells = NeededCells();
    if (cells == 0) {
        return 0;
    }
    try {
        // assign overwrites old contents as well as resizing, so a caller can pass the same
        // vectors again.
        frameOut.assign(cells, 0.0f);
        flagsOut.assign(cells, 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    FillFrame(t1, t2, t3, frameOut.data());
    return 1;
}

void CModelObject::ReleaseEvaluation()
{
    frame.reset();
    unsetFlags.reset();
    m_frameCells = 0;
}

int CModelObject::IsSolid() const
{
    const int kx = coordAssign.KindAt(coordAssign.xAxisIndex);
    const int ky = coordAssign.KindAt(coordAssign.yAxisIndex);
    const int kz = coordAssign.KindAt(coordAssign.zAxisIndex);
    if (kx == -1 || ky == -1 || kz == -1) {
        return 0;  // an index that is unset or names no entry
    }
    // Kinds 1, 2, 3 pass in any order; 1, 1, 3 fail because two of them are equal.
    return kx <= 3 && ky <= 3 && kz <= 3 && kx != ky && kx != kz && ky != kz ? 1 : 0;
}

int CModelObject::HasSingleAxisCoordinate() const
{
    int n = 0;
    // This counts over the whole list and does not use the axis indices that IsSolid depends on.
    for (const CAssignEntry& e : coordAssign.entries) {
        if (e.kind >= AssignXAxis && e.kind <= AssignZAxis) {
            ++n;
        }
    }
    return n == 1 ? 1 : 0;
}

int CModelObject::ValueOnAxis() const
{
    const int k = valueAssign.KindAt(0);
    return k >= AssignXAxis && k <= AssignZAxis ? 1 : 0;
}

}  // namespace quarvel
