// One object of the model: a private copy of a compiled function, the assignments of its x[],
// a[] and value, and its rendering settings (the value structs of model_settings.h, whose fields
// are reached as members of the object).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lang/compiled_object.h"
#include "model/assign.h"
#include "model/model_settings.h"
#include "model/model_types.h"

namespace quarvel {

class CModelObject;
using CModelObjectPtr = std::unique_ptr<CModelObject>;

class CModelObject : public CObjectRenderSettings, public CObjectTracing
{
public:
    // Builds an object of function (deep-copied) with the default settings: every assignment a
    // constant 0.0, paramAssign sized to aDim, coordAssign to xDim with the default axes
    // (x[1] X, x[2] Y, x[3] Z as far as they exist), valueAssign one entry. nullptr when memory
    // runs out.
    static CModelObjectPtr Create(const std::string& sourcePath, const std::string& objectName,
                                  const CompiledObject& function);

    CModelObject() = default;
    CModelObject(const CModelObject&) = delete;
    CModelObject& operator=(const CModelObject&) = delete;

    // Deep copy of everything but the work buffers (the clone is not prepared); nullptr when
    // memory runs out.
    CModelObjectPtr Clone() const;

    // The settings as values, for copying and comparing them whole.
    CObjectRenderSettings& RenderSettings() { return *this; }
    const CObjectRenderSettings& RenderSettings() const { return *this; }
    CObjectTracing& Tracing() { return *this; }
    const CObjectTracing& Tracing() const { return *this; }

    // Allocates frame and unsetFlags (frameSize + calleeFrameNeed cells each), stores the times in
    // coordAssign and paramAssign and writes the value of every x[] and a[] entry into the frame.
    // Returns 0 when memory runs out; the object is then not prepared.
    int PrepareEvaluation(float t1, float t2, float t3);
    // The same preparation into caller-owned buffers, leaving the object's own buffers (which a
    // render may be using) alone. Returns 0 when memory runs out or the function's frame cannot
    // hold x[] and a[].
    int PrepareFrame(float t1, float t2, float t3, std::vector<float>& frameOut,
                     std::vector<int>& flagsOut);
    // Frees both buffers; harmless when there are none.
    void ReleaseEvaluation();
    bool IsPrepared() const { return frame != nullptr; }
    // Cells of frame and of unsetFlags while prepared, else 0.
    int FrameCells() const { return m_frameCells; }

    // Classification by the assignments of x[] and f (see CModel for what they select).
    // 1 when the three axis indices are set, the kinds at them are at most 3 and pairwise
    // different.
    int IsSolid() const;
    // 1 when exactly one x[] entry has a kind from 1 to 3.
    int HasSingleAxisCoordinate() const;
    // 1 when the value entry has a kind from 1 to 3.
    int ValueOnAxis() const;

    std::string name;  // unique within the model, compared byte for byte
    CompiledObjectPtr function;
    std::string sourcePath;  // source file whose compilation holds the function

    // Work buffers, present only between PrepareEvaluation and ReleaseEvaluation. x[] occupies
    // cells 0 .. xDim-1, a[] the cells from xDim on.
    std::unique_ptr<float[]> frame;
    std::unique_ptr<int[]> unsetFlags;

    CAssignList paramAssign;  // "A params"
    CAssignList coordAssign;  // "X assign"
    CAssignList valueAssign;  // "F assign"
    // The other settings (ownSpace, useOwnSpace, the plot axes, groupValues, transform, the
    // colours, gridLines, and the tracing controls) are the members of the two base structs.

private:
    // Cells the function's frame needs, or 0 when it cannot hold x[] and a[].
    size_t NeededCells() const;
    // Stores the times in coordAssign and paramAssign and writes x[] and a[] into frame.
    void FillFrame(float t1, float t2, float t3, float* frameCells);

    int m_frameCells = 0;
};

}  // namespace quarvel
