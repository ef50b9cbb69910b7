#include "model/model.h"

#include <algorithm>
#include <new>

#include "sources/source_cache.h"

namespace quarvel {

namespace {

// Restores a saved assignment list into the list of a fresh object: the fresh list keeps the
// length its function gives it and takes the saved entries as far as both lengths reach, and the
// axis indices as they were, except that an index beyond the fresh list is cleared to -1 (an
// evaluator must never write outside x[]). A fresh list without entries stays without entries.
void RestoreAssignments(const CAssignList& saved, CAssignList& fresh)
{
    if (fresh.Count() > 0) {
        saved.CopyInto(fresh);  // cannot fail: the destination has entries, nothing is allocated
    } else {
        fresh.xAxisIndex = fresh.yAxisIndex = fresh.zAxisIndex = -1;
    }
    for (int* index : {&fresh.xAxisIndex, &fresh.yAxisIndex, &fresh.zAxisIndex}) {
        if (*index >= fresh.Count()) {
            *index = -1;
        }
    }
}

}  // namespace

CModelObject* CModel::AddObject(SourceCache& cache, const std::string& objectName,
                                const std::string& functionName, const std::string& sourcePath)
{
    const CompiledSource* source = cache.GetCompiled(sourcePath);
    if (source == nullptr || source->firstErrorMessage != nullptr) {
        return nullptr;
    }
    const CompiledObject* function = source->FindObject(functionName);
    if (function == nullptr) {
        return nullptr;
    }
    return AddCompiledObject(objectName.empty() ? functionName : objectName, sourcePath, *function);
}

CModelObject* CModel::AddCompiledObject(const std::string& objectName,
                                        const std::string& sourcePath,
                                        const CompiledObject& function)
{
    if (FindObject(objectName) != nullptr) {
        return nullptr;
    }
    return AppendObject(CModelObject::Create(sourcePath, objectName, function));
}

CModelObject* CModel::AppendObject(CModelObjectPtr object)
{
    if (!object || FindObject(object->name) != nullptr) {
        return nullptr;
    }
    try {
        objects.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return objects.back().get();
}

CModelObject* CModel::FindObject(const std::string& name) const
{
    for (const CModelObjectPtr& object : objects) {
        if (object->name == name) {
            return object.get();
        }
    }
    return nullptr;
}

void CModel::RemoveObject(CModelObject* object)
{
    if (object == nullptr) {
        return;
    }
    if (currentObject == object) {
        currentObject = nullptr;
    }
    std::erase_if(objects, [object](const CModelObjectPtr& p) { return p.get() == object; });
}

void CModel::RemoveAllObjects()
{
    currentObject = nullptr;
    objects.clear();
}

int CModel::ReplaceObjects(const std::vector<CModelObjectPtr>& edited, const CModelObject* selected)
{
    std::vector<CModelObjectPtr> clones;
    CModelObject* selectedClone = nullptr;
    try {
        clones.reserve(edited.size());
        for (const CModelObjectPtr& object : edited) {
            CModelObjectPtr clone = object->Clone();
            if (!clone) {
                return 0;
            }
            if (object.get() == selected) {
                selectedClone = clone.get();
            }
            clones.push_back(std::move(clone));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Every clone exists: only now are the old objects destroyed, so a failure above loses
    // nothing.
    currentObject = nullptr;
    objects.swap(clones);
    currentObject = selectedClone;
    return 1;
}

CModelObject* CModel::RebindObject(SourceCache& cache, const std::string& name,
                                   const std::string& sourcePath)
{
    CModelObject* old = FindObject(name);
    if (old == nullptr) {
        CModelObject* added = AddObject(cache, name, name, sourcePath);
        if (added != nullptr) {
            currentObject = added;
        }
        return added;
    }
    // The fresh instance is made before the old object goes, so that a failed rebinding keeps
    // the user's object and settings instead of leaving nothing.
    const CompiledSource* source = cache.GetCompiled(sourcePath);
    if (source == nullptr || source->firstErrorMessage != nullptr) {
        return nullptr;
    }
    const CompiledObject* function = source->FindObject(name);
    if (function == nullptr) {
        return nullptr;
    }
    CModelObjectPtr fresh = CModelObject::Create(sourcePath, name, *function);
    if (!fresh) {
        return nullptr;
    }
    // The old object goes next, so its render settings move over whole; the assignment lists are
    // fitted to the fresh function, and the tracing controls stay at the fresh object's defaults.
    CModelObject& o = *fresh;
    o.RenderSettings() = std::move(old->RenderSettings());
    RestoreAssignments(old->coordAssign, o.coordAssign);
    RestoreAssignments(old->valueAssign, o.valueAssign);
    RestoreAssignments(old->paramAssign, o.paramAssign);

    RemoveObject(old);
    // The list just shrank by one, so this append needs no allocation and cannot fail.
    objects.push_back(std::move(fresh));
    currentObject = objects.back().get();
    return currentObject;
}

CModelPtr CModel::Snapshot() const
{
    try {
        auto copy = std::make_unique<CModel>();
        copy->objects.reserve(objects.size());
        for (const CModelObjectPtr& object : objects) {
            CModelObjectPtr clone = object->Clone();
            if (!clone) {
                return nullptr;
            }
            copy->objects.push_back(std::move(clone));
        }
        copy->RenderSettings() = RenderSettings();
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CModel::UsedTimeVariables(int& t1Used, int& t2Used, int& t3Used) const
{
    t1Used = t2Used = t3Used = 0;
    for (const CModelObjectPtr& object : objects) {
        for (const CAssignList* list :
             {&object->coordAssign, &object->paramAssign, &object->valueAssign}) {
            for (const CAssignEntry& e : list->entries) {
                t1Used |= e.kind == AssignT1 ? 1 : 0;
                t2Used |= e.kind == AssignT2 ? 1 : 0;
                t3Used |= e.kind == AssignT3 ? 1 : 0;
                if (t1Used && t2Used && t3Used) {
                    return;
                }
            }
        }
    }
}

int CModel::UsesGroup() const
{
    for (const CModelObjectPtr& object : objects) {
        for (const CAssignList* list :
             {&object->coordAssign, &object->paramAssign, &object->valueAssign}) {
            for (const CAssignEntry& e : list->entries) {
                if (e.kind == AssignGroup) {
                    return 1;
                }
            }
        }
    }
    return 0;
}

long long CModel::TotalZGridLines() const
{
    long long total = 0;
    for (const CModelObjectPtr& object : objects) {
        total += object->gridLines[2];
    }
    return total;
}

int CModel::IsSolidModel() const
{
    return objects.empty() ? 0 : objects.front()->IsSolid();
}

int CModel::HasSingleAxisCoordinate() const
{
    return objects.empty() ? 0 : objects.front()->HasSingleAxisCoordinate();
}

int CModel::ValueOnAxis() const
{
    return objects.empty() ? 0 : objects.front()->ValueOnAxis();
}

}  // namespace quarvel
