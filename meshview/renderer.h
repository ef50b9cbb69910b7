// The renderer behind the scene: what the polygonized model view needs of a 3D renderer, so that
// the scene logic (what is built, with which numbers) does not depend on one. PolyScene::Render
// feeds it; the OpenGL implementation lives in meshview/ui.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "meshview/scene_frame.h"
#include "meshview/scene_mesh.h"

namespace quarvel {

// The lights in scene coordinates. A point light (no attenuation) and an ambient light; colours
// 0..1 per component.
struct SceneLights
{
    Vec3 pointPosition;
    float pointColor[3] = {0, 0, 0};
    float ambientColor[3] = {0, 0, 0};
};

// A perspective projection: the camera looks along its +z, with its +y up. field is the half
// extent of the view at distance 1 along the viewport's smaller side (the larger side sees
// proportionally more); front and back are the clipping distances.
struct SceneProjection
{
    double field = 0.5;
    double front = 1.0;
    double back = 5000.0;
};

class IRenderer
{
public:
    virtual ~IRenderer() = default;

    // The meshes of the scene, uploaded once: later frames draw them without sending their
    // triangles again. generation names the set; MeshGeneration tells which set the renderer
    // holds (0: none). Returns 0 when the renderer cannot hold them (it then holds none).
    virtual int UploadMeshes(const std::vector<std::shared_ptr<const SceneMesh>>& meshes,
                             std::uint64_t generation) = 0;
    virtual std::uint64_t MeshGeneration() const = 0;
    // Places mesh i (of the uploaded set) in the scene: object to scene coordinates.
    virtual void SetMeshTransform(std::size_t index, const Matrix4& objectToScene) = 0;
    virtual void SetLights(const SceneLights& lights) = 0;
    // Scene to camera coordinates (x right, y up, z forward: the camera frame's inverse).
    virtual void SetCamera(const Matrix4& sceneToCamera) = 0;
    virtual void SetProjection(const SceneProjection& projection) = 0;
    // Render quality (kFill*, kLight*, kShade* or-ed) and dithering (0 off).
    virtual void SetQuality(int quality, int dither) = 0;
    virtual void SetBackground(float r, float g, float b) = 0;
    // Clears to the background and draws every mesh into a width x height viewport. Returns 0
    // when the renderer cannot draw.
    virtual int Draw(int width, int height) = 0;
};

}  // namespace quarvel
