// What the polygonized model view reads of a model, in one place: the settings of a prepared
// render snapshot as plain values, and the polygonization of one of its objects.
#pragma once

#include <atomic>
#include <vector>

#include "model/model_types.h"
#include "polygonizer/polygonizer.h"

namespace quarvel {

class CModel;
class CPreparedModel;

struct SceneObjectInput
{
    CRgbColor color;         // polygonizeColor
    CTransform transform;    // placement of the mesh
    int gridLines[3] = {0};  // X, Y, Z grid counts
};

struct SceneModelInput
{
    CRgbColor background;  // polygonizeBackground
    int surfaceKind = 2;
    int lightingOn = 1;
    int flatShading = 1;
    int ditheringOn = 0;
    double cameraPosition[3] = {0, 0, 0};
    double lookAt[3] = {0, 0, 0};
    double skyVector[3] = {0, 0, 0};
    std::vector<SceneObjectInput> objects;  // in list order
};

// Reads model's settings. Returns 0 when memory runs out.
int ReadSceneModel(const CModel& model, SceneModelInput& input);

// Polygonizes object k of prepared over its box with its grid counts, with the Eps and Alpha of
// its slots, on threads threads (0: one per processor), sampling slice rows when rows is set. The
// callbacks receive context on the caller's thread. Returns what the polygonizer returns: 0 also
// when stop was raised or nothing is prepared, or when the run stopped early for an endless loop
// (then *endlessLoop, when given, is set to true).
int PolygonizeSceneObject(const CPreparedModel& prepared, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context, int threads, bool rows,
                          const std::atomic<bool>* stop, bool* endlessLoop = nullptr);

}  // namespace quarvel
