// A render's snapshot prepared for one frame: one evaluation slot per object and the buffers the
// slots point into.
//
// A render runs like this: on the user-interface thread, CModel::Snapshot copies the live model;
// on the render worker, a CPreparedModel prepares that copy for a frame number and its times, the
// worker evaluates each object through Slot(k) (or a CEvalWorkspace initialised from it, one per
// thread), and the CPreparedModel going out of scope frees every buffer. The worker owns the
// CPreparedModel and the live model never holds one, so no frame of a render can be reached from
// the user-interface thread, and no render can forget to free what it prepared.
#pragma once

#include <vector>

#include "model/model_eval.h"

namespace quarvel {

class CModel;

class CPreparedModel
{
public:
    CPreparedModel() = default;
    CPreparedModel(const CPreparedModel&) = delete;
    CPreparedModel& operator=(const CPreparedModel&) = delete;
    // Moving keeps the slots valid: they point into buffers that move with their owner.
    CPreparedModel(CPreparedModel&&) noexcept = default;
    CPreparedModel& operator=(CPreparedModel&&) noexcept = default;
    ~CPreparedModel() = default;

    // Prepares snapshot for a frame, one slot per object in list order, after finishing any
    // earlier preparation. The time values are t1..t3 when frameNumber > 0, else the snapshot's
    // defaultT1..T3; they are also stored in every object's assignment lists (CAssignList::t1..t3).
    // Every slot evaluates with settings (by default the user's Eps and Alpha as they are now), so
    // a later change of the user's settings does not reach this preparation.
    // snapshot is a copy that only this thread touches (CModel::Snapshot); it must live, with its
    // objects unchanged, until Finish or destruction. Returns 0 when an object's buffers cannot be
    // allocated or its frame cannot hold x[] and a[]: nothing is then prepared and the render must
    // not evaluate (it ends without a picture).
    int Prepare(CModel& snapshot, int frameNumber, float t1, float t2, float t3,
                const EvalSettings& settings = CurrentEvalSettings());
    // Frees every slot and buffer; harmless when nothing is prepared. The destructor does the same.
    void Finish();

    // Whether Prepare succeeded since the last Finish (also for a model without objects).
    bool IsPrepared() const { return m_model != nullptr; }
    // The prepared snapshot, or nullptr.
    const CModel* Model() const { return m_model; }
    // Prepared objects, in the snapshot's list order (0 when not prepared).
    int Count() const { return static_cast<int>(m_slots.size()); }
    // The slot of object k; for k outside 0 .. Count()-1 an empty slot, which fails every
    // evaluation.
    const CEvalSlot& Slot(int k) const;
    const std::vector<CEvalSlot>& Slots() const { return m_slots; }

private:
    // One object's frame and flag cells, and the x[] and a[] cells as prepared, which the solid
    // evaluator writes back before every point.
    struct Buffers
    {
        std::vector<float> frame;
        std::vector<int> flags;
        std::vector<float> initial;
    };

    CModel* m_model = nullptr;
    std::vector<Buffers> m_buffers;
    std::vector<CEvalSlot> m_slots;
};

}  // namespace quarvel
