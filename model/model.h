// The model: what is rendered and how. One live instance for the whole run, edited on the
// user-interface thread only; each background render works on a deep copy (Snapshot), so it never
// sees later edits and the live model needs no lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model_eval.h"
#include "model/model_object.h"
#include "model/model_types.h"

namespace quarvel {

class SourceCache;
class CModel;
using CModelPtr = std::unique_ptr<CModel>;

class CModel
{
public:
    CModel() = default;
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    int Count() const { return static_cast<int>(objects.size()); }
    CModelObject* FirstObject() const { return objects.empty() ? nullptr : objects.front().get(); }

    // Gets the compiled source of sourcePath from cache (which may load and compile it), looks up
    // functionName among its objects and appends a new object with the default settings, named
    // objectName (the function name when empty). Returns nullptr, changing nothing, when the
    // source cannot be read or has an error, the function is absent, the name is taken or memory
    // runs out. currentObject is not changed.
    CModelObject* AddObject(SourceCache& cache, const std::string& objectName,
                            const std::string& functionName, const std::string& sourcePath);
    // Appends a new object of function with the default settings (the way to build a model
    // without a source cache). nullptr, changing nothing, when the name is taken or memory runs
    // out.
    CModelObject* AddCompiledObject(const std::string& objectName, const std::string& sourcePath,
                                    const CompiledObject& function);
    // Appends object (which must not be in a model yet); nullptr, destroying it, when its name is
    // taken.
    CModelObject* AppendObject(CModelObjectPtr object);

    // The first object whose name equals name byte for byte, or nullptr.
    CModelObject* FindObject(const std::string& name) const;
    // Destroys object; clears currentObject when it is that object. An object of another model
    // is left alone.
    void RemoveObject(CModelObject* object);
    // Destroys every object and clears currentObject.
    void RemoveAllObjects();
    // Replaces all objects by clones of edited, in order, and makes the clone of selected (one
    // of edited, or nullptr) the current object. Returns 0 when memory runs out; the model is
    // then unchanged.
    int ReplaceObjects(const std::vector<CModelObjectPtr>& edited, const CModelObject* selected);

    // Replaces the object called name by a fresh instance from the recompiled source, keeping the
    // user's settings, or adds it when there is none; the result becomes the current object and
    // is returned. The new instance goes to the end of the list. Its assignment lists keep the
    // length the new function gives them; an axis index that no longer names an x[] entry is
    // cleared to -1, so no evaluator writes outside x[]. When the new instance cannot be made
    // (unreadable source, compile error, function gone, memory) the old object is kept
    // unchanged and nullptr is returned.
    CModelObject* RebindObject(SourceCache& cache, const std::string& name,
                               const std::string& sourcePath);

    // A deep copy for a render: clones of all objects in order and the settings from defaultSpace
    // through antialiasingOn (not autoAddModel, autoEstimate2D or currentObject, and no eval
    // slots). nullptr when memory runs out.
    CModelPtr Snapshot() const;

    // Whether any assignment (x[], a[] or f, of any object) has the kind T1, T2 or T3 time.
    void UsedTimeVariables(int& t1Used, int& t2Used, int& t3Used) const;
    // Whether any assignment of any object has the kind Group.
    int UsesGroup() const;
    // Sum of the Z grid counts of all objects: the progress steps of a polygonization.
    long long TotalZGridLines() const;

    // Classification of the first object (0 when the model has none). A model that is not solid
    // is drawn as a plot: see the evaluators in model_eval.h.
    int IsSolidModel() const;
    int HasSingleAxisCoordinate() const;
    int ValueOnAxis() const;

    // Prepares every object for a render and fills evalSlots, one per object in list order. The
    // time values are t1..t3 when frameNumber > 0, else defaultT1..T3. Returns 0 when an
    // object's buffers cannot be allocated: then nothing stays prepared and evalSlots is empty,
    // and the render must not evaluate (it ends without a picture).
    int PrepareRender(int frameNumber, float t1, float t2, float t3);
    // Frees evalSlots and every object's buffers; harmless when not prepared.
    void FinishRender();

    std::vector<CModelObjectPtr> objects;  // in the order of adding; the first one decides
    CSpaceBox defaultSpace;                // -10 .. 10 on each axis
    float defaultT1 = 0.0f;
    float defaultT2 = 0.0f;
    float defaultT3 = 0.0f;
    float cameraPosition[3] = {10.0f, 10.0f, 10.0f};
    float lookAt[3] = {0.0f, 0.0f, 0.0f};
    float skyVector[3] = {0.0f, 1.0f, 0.0f};
    CImageSize raytraceImageSize;  // 320 x 240
    CRgbColor raytraceBackground{255, 255, 255};
    CImageSize polygonizeImageSize;  // 320 x 240; also the 2D and 3D plot windows
    CRgbColor polygonizeBackground{255, 255, 255};
    int surfaceKind = 2;  // 0 points, 1 wireframe, 2 solid
    int flatShading = 1;  // 1 flat, 0 Gouraud
    int lightingOn = 1;
    int ditheringOn = 0;
    int antialiasingOn = 0;
    int autoAddModel = 1;                   // "Auto Add Model"
    int autoEstimate2D = 1;                 // "Auto Estimate (for 2D cases)"
    CModelObject* currentObject = nullptr;  // one of objects, or nullptr
    // Per-object slots while a snapshot is prepared for a render, in object order.
    std::vector<CEvalSlot> evalSlots;

private:
    std::vector<std::vector<float>> m_initialCells;  // the prepared x[] and a[] per slot
};

}  // namespace quarvel
