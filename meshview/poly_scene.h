// The polygonized model view's scene: for each object of a prepared model snapshot a mesh of the
// polygonizer's polygons, in the object's colour, placed by its transform, with the lights and
// the model's camera; and the mouse maths that turn and zoom it.
//
// Threads: CreateScene and BuildScene run on the render worker; Render, RotateWorld and
// ZoomCamera on the window's thread. The build polygonizes into frames and meshes of its own and
// publishes them under the scene's lock when it ends, so a paint during a long build never waits
// for it (it draws the background). Geometry is plain data here; a renderer uploads it on the
// first Render after each build.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "meshview/renderer.h"
#include "meshview/scene_frame.h"
#include "meshview/scene_mesh.h"

namespace quarvel {

class CModel;
class CPreparedModel;
class PolyScene;

// The window a scene is shown in, as the scene sees it. ClientWidth, ClientHeight and
// DeviceReady may be called from any thread.
class ISceneWindow
{
public:
    virtual ~ISceneWindow() = default;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Whether the window can draw (its renderer exists).
    virtual bool DeviceReady() const = 0;
    // Asks for a frame: the window calls PolyScene::Render on its own thread, now or soon. May be
    // called from any thread. Returns 0 when the window cannot draw.
    virtual int PresentFrame() = 0;
    // The scene shown from now on, or nullptr. Returns only after any frame being drawn with the
    // previous scene has ended, so that a released scene is never drawn.
    virtual void AttachScene(PolyScene* scene) = 0;
};

// What steers a build besides the model.
struct SceneBuildControl
{
    // Called once per finished z slice of each object (on the building thread).
    void (*step)(void* context) = nullptr;
    void* stepContext = nullptr;
    // A stop request, read once per z slice; may be null.
    const std::atomic<bool>* stop = nullptr;
    // Polygonizer threads (0: one per processor) and slice-row sampling.
    int threads = 0;
    bool rows = true;
    // When given, set when an object's run stopped early because its loop does not end
    // (kEndlessLoopPoints); the build goes on with the next object.
    bool* endlessLoop = nullptr;
    // When given, receives the index of the first such object; the caller sets it below 0 first
    // (it is left alone when there is none).
    int* endlessObject = nullptr;
};

// The fixed numbers of the scene.
inline constexpr double kLightPosition[3] = {10, 10, -10};  // in the scene (left-handed)
inline constexpr float kPointLightColor[3] = {0.5f, 0.5f, 0.5f};
inline constexpr float kAmbientLightColor[3] = {0.2f, 0.2f, 0.2f};
inline constexpr double kBackClip = 5000;
inline constexpr double kDegreesToRadians = 0.017453292519944444;
inline constexpr double kZoomNearest = 1;
inline constexpr double kZoomFarthest = 100;

class PolyScene
{
public:
    PolyScene() = default;
    PolyScene(const PolyScene&) = delete;
    PolyScene& operator=(const PolyScene&) = delete;
    ~PolyScene();

    // Records window (may be null: nothing is presented) and prepared (a snapshot prepared for
    // this render); the window must outlive the scene or its next ReleaseScene, prepared must stay
    // prepared until BuildScene has returned, and its snapshot must outlive the scene or its next
    // ReleaseScene. Computes render quality and dither, sets first frame, and creates the scene
    // and camera frames, releasing a scene made before. Returns 0 when prepared is null or not
    // prepared, or memory runs out.
    int CreateScene(ISceneWindow* window, const CPreparedModel* prepared);
    // Background, lights, world, one mesh per object (polygonized on control.threads threads)
    // and camera. Returns 1 on success; 0 when a step failed (the build goes on) or the build was
    // stopped (then nothing is published but the background, and *stopped is 1).
    int BuildScene(const SceneBuildControl& control = {}, int* stopped = nullptr);
    // Asks the window for a frame. Returns 1 when there is no window or its device is not ready
    // (nothing to do) or the frame was asked for, 0 when the window cannot draw.
    int DrawFrame();
    // Draws the scene with renderer into a width x height viewport (on the thread that owns the
    // renderer's context): uploads the meshes when the renderer holds another set, then sets
    // lights, camera, projection, quality and background and draws. Clears first frame. Returns
    // what the renderer returns (1 without a scene: nothing to draw).
    int Render(IRenderer& renderer, int width, int height);
    // Left drag from (previousX, previousY) to (x, y): turns the world frame about its origin.
    void RotateWorld(int x, int y, int previousX, int previousY);
    // Right drag from previousY to y: moves the camera along its line to the world's origin,
    // keeping it from 1 to 100 units away.
    void ZoomCamera(int y, int previousY);
    // Drops the frames and meshes and forgets window and model (detaching from the window first).
    void ReleaseScene();

    // What the scene holds now (copies, under the lock).
    bool IsCreated() const;
    int RenderQuality() const;
    int Dither() const;
    int LastResult() const;
    bool FirstFrame() const;
    void Background(float rgb[3]) const;
    SceneLights Lights() const;
    Matrix4 CameraTransform() const;                // camera to scene
    Matrix4 WorldTransform() const;                 // world to scene (identity before a build)
    std::vector<Matrix4> ObjectTransforms() const;  // each object to scene
    std::vector<std::shared_ptr<const SceneMesh>> Meshes() const;
    std::uint64_t Generation() const;

private:
    struct ObjectFrame
    {
        std::unique_ptr<SceneFrame> frame;
        std::shared_ptr<const SceneMesh> mesh;
    };

    mutable std::mutex m_mutex;  // guards everything below
    ISceneWindow* m_window = nullptr;
    const CModel* m_model = nullptr;  // the prepared snapshot
    const CPreparedModel* m_prepared = nullptr;
    int m_lastResult = 1;
    bool m_firstFrame = false;
    int m_quality = 0;
    int m_dither = 0;
    float m_background[3] = {0, 0, 0};
    std::unique_ptr<SceneFrame> m_sceneFrame;
    std::unique_ptr<SceneFrame> m_cameraFrame;
    std::unique_ptr<SceneFrame> m_worldFrame;
    std::unique_ptr<SceneFrame> m_lightFrame;
    std::vector<ObjectFrame> m_objects;
    SceneLights m_lights;
    std::uint64_t m_generation = 0;  // names the mesh set for renderers
};

}  // namespace quarvel
