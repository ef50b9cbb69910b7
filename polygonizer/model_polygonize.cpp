#include "polygonizer/model_polygonize.h"

namespace quarvel {

namespace {

// The callbacks' shared context: the object's slot and the caller's own callbacks.
struct ObjectRun
{
    const CEvalSlot* slot;
    PolygonizerPolygonFn polygon;
    PolygonizerProgressFn progress;
    void* context;
};

float SlotValue(void* context, float x, float y, float z)
{
    return EvaluateSolidPoint(*static_cast<ObjectRun*>(context)->slot, x, y, z);
}

void ForwardPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    const ObjectRun* run = static_cast<ObjectRun*>(context);
    run->polygon(run->context, x, y, z, n);
}

void ForwardProgress(void* context, int slice)
{
    const ObjectRun* run = static_cast<ObjectRun*>(context);
    if (run->progress != nullptr) {
        run->progress(run->context, slice);
    }
}

}  // namespace

const CSpaceBox& PolygonizeBox(const CModel& model, const CModelObject& object)
{
    return object.useOwnSpace ? object.ownSpace : model.defaultSpace;
}

int PolygonizeModelObject(const CModel& model, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context)
{
    if (k < 0 || k >= model.Count() || k >= static_cast<int>(model.evalSlots.size()) ||
        polygon == nullptr) {
        return 0;
    }
    const CModelObject& object = *model.objects[static_cast<std::size_t>(k)];
    const CSpaceBox& box = PolygonizeBox(model, object);
    ObjectRun run{&model.evalSlots[static_cast<std::size_t>(k)], polygon, progress, context};
    Polygonizer p;
    PolygonizerSetup(p, box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax,
                     object.gridLines[0], object.gridLines[1], object.gridLines[2], ForwardPolygon,
                     SlotValue, ForwardProgress, &run);
    return Polygonize(p);
}

}  // namespace quarvel
