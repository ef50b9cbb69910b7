/*
 * Turns a prepared model into a lit scene of meshes and frames that a window can show, turn and
 * zoom. CreateScene must succeed first: it stores the model, makes the scene and camera frames and
 * attaches the window. BuildScene then polygonizes the objects into local variables and publishes
 * them together, and Render hands the published state to a renderer. Frames form a tree, objects
 * under the world frame and world and camera under the scene frame, so a drag changes one frame
 * and no mesh. One non-recursive mutex guards the members; it is released around calls into the
 * window and during the long part of the build.
 */
#include "meshview/poly_scene.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "meshview/scene_model.h"
#include "meshview/scene_placement.h"
#include "model/prepared_model.h"

namespace quarvel {

namespace {

// Mesh sets get names unique in the process, so a renderer that drew another scene before
// always uploads this one's.
std::uint64_t NextGeneration()
{
    // One atomic counter serves all scenes, so builds on different threads still get different
    // numbers. The first number handed out is 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// The polygon and progress callbacks' context for one object.
struct ObjectBuild
{
    // Borrowed pointers: all three must outlive the polygonizing call that carries this context.
    MeshBuffer* buffer;
    SceneMeshBuilder* builder;
    const SceneBuildControl* control;
    // The polygon callback returns void, so a failed append is remembered here and read after the
    // object is done.
    bool failed = false;
};

// A failure does not stop the run: later polygons are still offered, and the object counts as
// failed at the end.
void AppendPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    ObjectBuild& b = *static_cast<ObjectBuild*>(context);
    if (!b.buffer->AddPolygon(*b.builder, x, y, z, n)) {
        b.failed = true;
    }
}

void StepSlice(void* context, int)
{
    const ObjectBuild& b = *static_cast<ObjectBuild*>(context);
    if (b.control->step != nullptr) {
        b.control->step(b.control->stepContext);
    }
}

}  // namespace

PolyScene::~PolyScene()
{
    ReleaseScene();
}

// Returns 1 on success and 0 without a model or memory. The old scene is released before anything
// is checked, so a failed call leaves no scene at all. The meshes come later, from BuildScene.
int PolyScene::CreateScene(ISceneWindow* window, const CPreparedModel* prepared)
{
    ReleaseScene();
    const CModel* model = prepared != nullptr ? prepared->Model() : nullptr;
    if (model == nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastResult = 0;
        return 0;
    }
    SceneModelInput input;
    try {
        // A failed read is thrown as bad_alloc to share the cleanup below.
        if (!ReadSceneModel(*model, input)) {
            throw std::bad_alloc();
        }
        // This lock lives inside the try block, so unwinding frees it before the handler locks the
        // same mutex again.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_window = window;
        m_model = model;
        m_prepared = prepared;
        m_quality = RenderQualityOf(input.surfaceKind, input.lightingOn, input.flatShading);
        m_dither = input.ditheringOn;
        m_firstFrame = true;
        m_sceneFrame = std::make_unique<SceneFrame>();
        // The camera frame takes the scene frame as parent, so the scene frame has to exist first.
        m_cameraFrame = std::make_unique<SceneFrame>(m_sceneFrame.get());
        m_generation = NextGeneration();
        m_lastResult = 1;
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_window = nullptr;
        m_model = nullptr;
        m_prepared = nullptr;
        m_sceneFrame.reset();
        m_cameraFrame.reset();
        m_lastResult = 0;
        return 0;
    }
    // Called with the mutex free, because a window that draws at once would come back through
    // Render, which locks it.
    if (window != nullptr) {
        window->AttachScene(this);
    }
    return 1;
}

// Returns 1 when every step succeeded. A 0 can still come with a published scene: a failed object
// or camera clears ok but the rest is shown, while a stop or an exhausted memory exception leaves
// the former objects and frames in place.
int PolyScene::BuildScene(const SceneBuildControl& control, int* stopped)
{
    if (stopped != nullptr) {
        *stopped = 0;
    }
    const CModel* model = nullptr;
    const CPreparedModel* prepared = nullptr;
    const SceneFrame* scene = nullptr;
    {
        // Only pointers are copied under the lock and they are used after it is dropped, so the
        // scene must not be released or created anew until the build returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        model = m_model;
        prepared = m_prepared;
        scene = m_sceneFrame.get();
    }
    SceneModelInput input;
    if (model == nullptr || prepared == nullptr || prepared->Model() != model || scene == nullptr ||
        !ReadSceneModel(*model, input)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastResult = 0;
        return 0;
    }
    bool ok = true;
    try {
        // 1. Background, at once, so that paints during the build show it.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_background[0] = input.background.red / 255.0f;
            m_background[1] = input.background.green / 255.0f;
            m_background[2] = input.background.blue / 255.0f;
        }
        // 2. Lights: a frame at (10, 10, -10) with a point and an ambient light.
        auto lightFrame = std::make_unique<SceneFrame>(scene);
        lightFrame->SetPosition(*scene, {kLightPosition[0], kLightPosition[1], kLightPosition[2]});
        SceneLights lights;
        lights.pointPosition = lightFrame->GetPosition(*scene);
        std::copy(kPointLightColor, kPointLightColor + 3, lights.pointColor);
        std::copy(kAmbientLightColor, kAmbientLightColor + 3, lights.ambientColor);

        // 3. World frame at lookAt.
        const double* L = input.lookAt;
        auto world = std::make_unique<SceneFrame>(scene);
        world->SetTransform(WorldPlacement(L));

        // 4. One buffer for all objects, sized from the largest slice.
        std::vector<int> grids;
        // Three grid counts per object go into one list, so two objects give six entries.
        for (const SceneObjectInput& o : input.objects) {
            grids.insert(grids.end(), o.gridLines, o.gridLines + 3);
        }
        MeshBuffer buffer;
        std::vector<ObjectFrame> objects;
        // Without the buffer the object list stays empty, and a scene with no objects is published
        // with result 0.
        if (!buffer.Allocate(MeshBuffer::Unit(grids))) {
            ok = false;
        } else {
            // 5. Each object in list order.
            for (std::size_t k = 0; k < input.objects.size(); ++k) {
                const SceneObjectInput& o = input.objects[k];
                SceneMeshBuilder builder;
                if (!builder.SetQuality(m_quality)) {
                    ok = false;
                    break;
                }
                ObjectBuild b{&buffer, &builder, &control};
                bool endless = false;
                const int ran = PolygonizeSceneObject(*prepared, static_cast<int>(k), AppendPolygon,
                                                      StepSlice, &b, control.threads, control.rows,
                                                      control.stop, &endless);
                if (endless) {
                    if (control.endlessLoop != nullptr) {
                        *control.endlessLoop = true;
                    }
                    // Keeps the first endless object: starting from -1, objects 1 and 3 leave 1
                    // here. The caller must set a negative value beforehand.
                    if (control.endlessObject != nullptr && *control.endlessObject < 0) {
                        *control.endlessObject = static_cast<int>(k);
                    }
                }
                // Both conditions are needed: an object that finished although stop was raised is
                // kept. Returning here skips the publishing step, so only the background has
                // changed.
                if (!ran && control.stop != nullptr && control.stop->load()) {
                    if (stopped != nullptr) {
                        *stopped = 1;
                    }
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lastResult = 0;
                    return 0;
                }
                ok = ok && ran != 0;
                // Flush stands first in the expression so that it runs even after an earlier
                // failure; the shared buffer must be handed over to this builder before the next
                // object uses it.
                ok = buffer.Flush(builder) && ok && !b.failed;
                builder.SetColorRGB(o.color.red / 255.0f, o.color.green / 255.0f,
                                    o.color.blue / 255.0f);
                ObjectFrame object;
                object.frame = std::make_unique<SceneFrame>(world.get());
                object.frame->SetTransform(ObjectPlacement(o.transform, L));
                // Normals come after the flush, when the builder has the object's polygons. Again
                // the call stands before ok so that it is not skipped.
                ok = builder.GenerateNormals() && ok;
                object.mesh = builder.Mesh();
                // An empty mesh holds the place, so that mesh and transform indices keep matching
                // the object order.
                if (!object.mesh) {
                    object.mesh = std::make_shared<SceneMesh>();
                }
                objects.push_back(std::move(object));
            }
        }

        // 6. Camera at cameraPosition looking at lookAt, up from skyVector (all in the model's
        // right-handed space, z negated on the way in).
        Matrix4 camera;
        if (!CameraPlacement(input.cameraPosition, L, input.skyVector, camera)) {
            ok = false;  // camera on lookAt, or sky along the view: the camera keeps its axes
        }

        // Publish.
        std::lock_guard<std::mutex> lock(m_mutex);
        // All of this changes under one lock, so Render cannot see new meshes with old frames.
        m_lightFrame = std::move(lightFrame);
        m_lights = lights;
        m_worldFrame = std::move(world);
        m_objects = std::move(objects);
        m_cameraFrame->SetTransform(camera);
        // The new number makes the next Render upload the meshes again.
        m_generation = NextGeneration();
        m_lastResult = ok ? 1 : 0;
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastResult = 0;
        return 0;
    }
    return ok ? 1 : 0;
}

// Having no window or no ready device counts as success and leaves the last result alone.
int PolyScene::DrawFrame()
{
    ISceneWindow* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        window = m_window;
    }
    if (window == nullptr || !window->DeviceReady()) {
        return 1;
    }
    // The mutex is free here because presenting may lead into Render, which takes it.
    const int result = window->PresentFrame();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastResult = result;
    return result;
}

// Holds the mutex for the whole frame, so a drag or a publish waits until drawing ends. Without a
// scene it returns 1 and does not touch the renderer.
int PolyScene::Render(IRenderer& renderer, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_sceneFrame) {
        return 1;
    }
    renderer.SetBackground(m_background[0], m_background[1], m_background[2]);
    // Meshes are sent only when the renderer holds another generation. Turning and zooming keep
    // the number, so they cost no upload.
    if (renderer.MeshGeneration() != m_generation) {
        std::vector<std::shared_ptr<const SceneMesh>> meshes;
        try {
            for (const ObjectFrame& o : m_objects) {
                meshes.push_back(o.mesh);
            }
        } catch (const std::bad_alloc&) {
            m_lastResult = 0;
            return 0;
        }
        if (!renderer.UploadMeshes(meshes, m_generation)) {
            m_lastResult = 0;
        }
    }
    // Index i is the mesh's place in the uploaded list, and transforms are sent on every frame
    // because drags change them.
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        renderer.SetMeshTransform(i, m_objects[i].frame->WorldTransform());
    }
    renderer.SetLights(m_lights);
    // The frame places the camera in the scene; the renderer gets the inverse, which takes scene
    // points into camera space.
    renderer.SetCamera(m_cameraFrame->WorldTransform().AffineInverse());
    SceneProjection projection;
    projection.back = kBackClip;
    renderer.SetProjection(projection);
    renderer.SetQuality(m_quality, m_dither);
    const int result = renderer.Draw(width, height);
    m_firstFrame = false;
    m_lastResult = result;
    return result;
}

void PolyScene::RotateWorld(int x, int y, int previousX, int previousY)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_worldFrame || m_window == nullptr) {
        return;
    }
    const int w = m_window->ClientWidth();
    const int h = m_window->ClientHeight();
    if (w <= 0 || h <= 0) {
        return;
    }
    // A drag over the whole width (or height) is one turn.
    const double ax = static_cast<double>(x - previousX) / w * 6.28;
    // For example, 50 pixels down in a window 200 high give 50 / 200 * 6.28 = 1.57, about a
    // quarter turn.
    const double ay = static_cast<double>(y - previousY) / h * 6.28;
    Vec3 d, u;
    m_cameraFrame->GetOrientation(*m_sceneFrame, d, u);
    const Vec3 p = m_worldFrame->GetPosition(*m_sceneFrame);
    // Moves the world's origin to the scene's origin, turns, then moves back; without this pair
    // the world would swing around the scene's origin instead of turning in place.
    m_worldFrame->AddTranslation(CombineMode::kAfter, -p.x, -p.y, -p.z);
    // Only the larger of the two movements is applied, and a tie goes to the vertical one.
    // Horizontal drags turn about the camera's up vector, vertical ones about its sideways axis.
    if (std::fabs(ax) > std::fabs(ay)) {
        m_worldFrame->AddRotation(CombineMode::kAfter, u.x, u.y, u.z, -ax);
    } else {
        const Vec3 axis = Cross(d, u);
        m_worldFrame->AddRotation(CombineMode::kAfter, axis.x, axis.y, axis.z, ay);
    }
    m_worldFrame->AddTranslation(CombineMode::kAfter, p.x, p.y, p.z);
}

void PolyScene::ZoomCamera(int y, int previousY)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_worldFrame || m_window == nullptr) {
        return;
    }
    const int h = m_window->ClientHeight();
    if (h <= 0) {
        return;
    }
    // Measured in the world frame, whose origin is the point looked at, so the length is the
    // viewing distance.
    const Vec3 c = m_cameraFrame->GetPosition(*m_worldFrame);
    const double r = Length(c);
    if (!(r > 0)) {
        return;  // the camera sits on the world's origin: no line to move along
    }
    // Dragging down moves away: from distance 10, 20 pixels in a window 200 high add 20 / 200 * 99
    // = 9.9, giving 19.9 before the limits apply.
    const double r2 =
        std::clamp(r + static_cast<double>(y - previousY) / h * 99, kZoomNearest, kZoomFarthest);
    // Scaling the whole vector changes the distance and keeps the direction from the world's
    // origin.
    m_cameraFrame->SetPosition(*m_worldFrame, c * (r2 / r));
}

// Can be called repeatedly or with no scene. The window is detached first, with the mutex free, so
// that it lets go of this scene before the frames disappear.
void PolyScene::ReleaseScene()
{
    ISceneWindow* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        window = m_window;
    }
    if (window != nullptr) {
        window->AttachScene(nullptr);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Children go before their parents, since frames are built on plain pointers to the parent:
    // objects, then world, light and camera, then the scene.
    m_objects.clear();
    m_worldFrame.reset();
    m_lightFrame.reset();
    m_cameraFrame.reset();
    m_sceneFrame.reset();
    m_window = nullptr;
    m_model = nullptr;
}

// True from CreateScene on, even before any mesh is built.
bool PolyScene::IsCreated() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sceneFrame != nullptr;
}

int PolyScene::RenderQuality() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quality;
}

int PolyScene::Dither() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dither;
}

// Creating, building, presenting and rendering all write this value, so it tells about the latest
// of them.
int PolyScene::LastResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastResult;
}

// Stays true from CreateScene until a Render call gets through its draw, whatever that draw
// returned.
bool PolyScene::FirstFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstFrame;
}

// The caller provides room for three floats.
void PolyScene::Background(float rgb[3]) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::copy(m_background, m_background + 3, rgb);
}

SceneLights PolyScene::Lights() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lights;
}

// Without a camera frame the result is a default-constructed matrix.
Matrix4 PolyScene::CameraTransform() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameraFrame ? m_cameraFrame->WorldTransform() : Matrix4();
}

Matrix4 PolyScene::WorldTransform() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_worldFrame ? m_worldFrame->WorldTransform() : Matrix4();
}

// Entries follow the object order, so index i belongs to the same object as in Meshes().
std::vector<Matrix4> PolyScene::ObjectTransforms() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Matrix4> r;
    for (const ObjectFrame& o : m_objects) {
        r.push_back(o.frame->WorldTransform());
    }
    return r;
}

// The returned pointers share ownership, so the meshes survive a later rebuild or release.
std::vector<std::shared_ptr<const SceneMesh>> PolyScene::Meshes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<const SceneMesh>> r;
    for (const ObjectFrame& o : m_objects) {
        r.push_back(o.mesh);
    }
    return r;
}

std::uint64_t PolyScene::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

}  // namespace quarvel
