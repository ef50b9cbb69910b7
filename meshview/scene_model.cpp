/*
 * Flattens a model's view settings and object list into plain values, and polygonizes one prepared
 * object by packing loose arguments into the polygonizer's options; both functions answer 0 when
 * the work was not completed.
 */
#include "meshview/scene_model.h"

#include <algorithm>
#include <new>

#include "model/model.h"
#include "polygonizer/model_polygonize.h"

namespace quarvel {

int ReadSceneModel(const CModel& model, SceneModelInput& input)
{
    input.background = model.polygonizeBackground;
    input.surfaceKind = model.surfaceKind;
    input.lightingOn = model.lightingOn;
    input.flatShading = model.flatShading;
    input.ditheringOn = model.ditheringOn;
    std::copy(model.cameraPosition, model.cameraPosition + 3, input.cameraPosition);
    std::copy(model.lookAt, model.lookAt + 3, input.lookAt);
    std::copy(model.skyVector, model.skyVector + 3, input.skyVector);
    try {
        // Clearing lets a caller reuse input. When memory runs out, the settings above are already
        // overwritten and the list holds just the objects copied so far.
        input.objects.clear();
        for (const CModelObjectPtr& object : model.objects) {
            SceneObjectInput o;
            o.color = object->polygonizeColor;
            o.transform = object->transform;
            std::copy(object->gridLines, object->gridLines + 3, o.gridLines);
            input.objects.push_back(o);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int PolygonizeSceneObject(const CPreparedModel& prepared, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context, int threads, bool rows,
                          const std::atomic<bool>* stop, bool* endlessLoop)
{
    PolygonizeOptions options;
    options.threads = threads;
    options.rows = rows;
    options.stop = stop;
    // The local flag gives the polygonizer a valid pointer even when the caller passes none. The
    // caller's flag is set but never cleared here, so one flag can collect the outcome of several
    // runs.
    bool endless = false;
    options.endlessLoop = &endless;
    const int ran = PolygonizeModelObject(prepared, k, polygon, progress, context, options);
    if (endless && endlessLoop != nullptr) {
        *endlessLoop = true;
    }
    return ran;
}

}  // namespace quarvel
