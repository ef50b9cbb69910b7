/*
 * Turns a model copy into evaluation slots that point straight into buffers owned by the same
 * object. Prepare fills buffer i and slot i together from object i and records the model pointer
 * last, so a half-built state does not count as prepared. Both of its failure exits go through
 * Finish, which drops slots, buffers and pointer together.
 */
#include "model/prepared_model.h"

#include <algorithm>
#include <new>

#include "model/model.h"

namespace quarvel {

namespace {

// An axis index the evaluators may write through: inside both the list and x[], else -1.
int CheckedAxisIndex(int index, const CModelObject& object)
{
    // With five list entries and an xDim of 3 the limit is 3, so index 3 becomes -1 although the
    // list has an entry there.
    const int limit = std::min(object.coordAssign.Count(), object.function->xDim);
    return index >= 0 && index < limit ? index : -1;
}

}  // namespace

int CPreparedModel::Prepare(CModel& snapshot, int frameNumber, float t1, float t2, float t3,
                            const EvalSettings& settings)
{
    Finish();
    if (frameNumber <= 0) {
        t1 = snapshot.defaultT1;
        t2 = snapshot.defaultT2;
        t3 = snapshot.defaultT3;
    }
    const size_t count = snapshot.objects.size();
    try {
        m_buffers.resize(count);
        m_slots.resize(count);
        for (size_t i = 0; i < count; ++i) {
            CModelObject& object = *snapshot.objects[i];
            Buffers& b = m_buffers[i];
            if (!object.PrepareFrame(t1, t2, t3, b.frame, b.flags)) {
                Finish();
                return 0;
            }
            const CompiledObject& function = *object.function;
            const int initialCount = function.xDim + function.aDim;  // fits: checked above
            // Taken after PrepareFrame has filled the frame; with xDim 3 and aDim 2 it copies the
            // first five cells.
            b.initial.assign(b.frame.begin(), b.frame.begin() + initialCount);
            CEvalSlot& slot = m_slots[i];
            // The slot borrows b's storage, so resizing one of b's vectors after this point could
            // leave its pointers dangling.
            slot.frame = b.frame.data();
            slot.unsetFlags = b.flags.data();
            slot.frameCells = static_cast<int>(b.frame.size());
            slot.function = &function;
            slot.xAxisIndex = CheckedAxisIndex(object.coordAssign.xAxisIndex, object);
            slot.yAxisIndex = CheckedAxisIndex(object.coordAssign.yAxisIndex, object);
            slot.zAxisIndex = CheckedAxisIndex(object.coordAssign.zAxisIndex, object);
            slot.initialCells = b.initial.data();
            slot.initialCount = initialCount;
            slot.settings = settings;
        }
    } catch (const std::bad_alloc&) {
        Finish();
        return 0;
    }
    m_model = &snapshot;
    return 1;
}

void CPreparedModel::Finish()
{
    m_slots.clear();
    m_buffers.clear();
    m_model = nullptr;
}

const CEvalSlot& CPreparedModel::Slot(int k) const
{
    // Being static, it can be returned by reference even when no slot exists.
    static const CEvalSlot kNone;  // fails every evaluation; never written
    if (k < 0 || k >= Count()) {
        return kNone;
    }
    return m_slots[static_cast<size_t>(k)];
}

}  // namespace quarvel
