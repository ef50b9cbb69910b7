// The model: what is rendered and how. One live instance for the whole run, edited on the
// user-interface thread only; each background render works on a deep copy (Snapshot), so it never
// sees later edits and the live model needs no lock, and prepares that copy for a frame with a
// CPreparedModel (prepared_model.h) of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model_eval.h"
#include "model/model_object.h"
#include "model/model_settings.h"
#include "model/model_types.h"
#include "model/prepared_model.h"

namespace quarvel {

class SourceCache;
class CModel;
using CModelPtr = std::unique_ptr<CModel>;

// The settings are the members of the two base structs (model_settings.h).
class CModel : public CModelRenderSettings, public CModelEditOptions
{
public:
    CModel() = default;
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    int Count() const { return static_cast<int>(objects.size()); }

    // The settings as values, for copying and comparing them whole.
    CModelRenderSettings& RenderSettings() { return *this; }
    const CModelRenderSettings& RenderSettings() const { return *this; }
    CModelEditOptions& EditOptions() { return *this; }
    const CModelEditOptions& EditOptions() const { return *this; }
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

    // A deep copy for a render: clones of all objects in order and the render settings (not the
    // edit options or currentObject, and nothing prepared). nullptr when memory runs out.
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

    std::vector<CModelObjectPtr> objects;   // in the order of adding; the first one decides
    CModelObject* currentObject = nullptr;  // one of objects, or nullptr
};

}  // namespace quarvel
