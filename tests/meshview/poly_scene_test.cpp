// The scene built from a model: what each object's frame does to its points, the lights and the
// camera, the mouse maths, empty and stopped builds.
#include "meshview/poly_scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "model/model.h"

namespace quarvel {
namespace {

void ExpectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Matrix4& a, const Matrix4& b, double tolerance = 1e-9)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "at " << i << "," << j;
        }
    }
}

// A window of a fixed size that counts the frames asked for.
class FakeWindow : public ISceneWindow
{
public:
    FakeWindow(int w, int h) : m_w(w), m_h(h) {}
    int ClientWidth() const override { return m_w; }
    int ClientHeight() const override { return m_h; }
    bool DeviceReady() const override { return ready; }
    int PresentFrame() override
    {
        ++frames;
        return 1;
    }
    void AttachScene(PolyScene* s) override { scene = s; }

    bool ready = true;
    int frames = 0;
    PolyScene* scene = nullptr;

private:
    int m_w, m_h;
};

// A model of the program's functions (one object each, default settings), prepared for a render.
class SceneFixture : public ::testing::Test
{
protected:
    void Make(const std::string& source, int grid = 8)
    {
        CompiledObjectList objects;
        CompileErrorList errors;
        ASSERT_TRUE(CompileProgram(source.c_str(), objects, errors, nullptr) && errors.empty());
        for (const CompiledObjectPtr& f : objects) {
            CModelObject* o = model.AddCompiledObject(f->name, "test", *f);
            ASSERT_NE(o, nullptr);
            o->gridLines[0] = o->gridLines[1] = o->gridLines[2] = grid;
        }
    }
    void Prepare() { ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1); }
    void TearDown() override { prepared.Finish(); }

    CModel model;
    CPreparedModel prepared;
};

const char kBall[] = "ball(x[3],a[0]){ ball = 25 - x[1]^2 - x[2]^2 - (x[3] - 3)^2; }";

TEST_F(SceneFixture, ObjectFramesPlaceModelPointsByTheTransform)
{
    Make(kBall);
    model.lookAt[0] = 1;
    model.lookAt[1] = -2;
    model.lookAt[2] = 3;
    CModelObject& o = *model.objects.front();
    const float t[3] = {4, 5, -6}, r[3] = {30, -45, 60}, s[3] = {2, -0.5f, 1.5f};
    for (int i = 0; i < 3; ++i) {
        o.transform.translate[i] = t[i];
        o.transform.rotate[i] = r[i];
        o.transform.scale[i] = s[i];
    }
    Prepare();
    PolyScene scene;
    ASSERT_EQ(scene.CreateScene(nullptr, &prepared), 1);
    ASSERT_EQ(scene.BuildScene(), 1);
    ASSERT_EQ(scene.ObjectTransforms().size(), 1u);
    const Matrix4 toScene = scene.ObjectTransforms()[0];

    // In the model's right-handed space: scale by |s|, turn about x, then y, then z (right-hand
    // rule, degrees), then move by t; the scene sees the result with z negated.
    const double k = kDegreesToRadians;
    const auto rotate = [](Vec3 p, int axis, double a) {
        const double c = std::cos(a), sn = std::sin(a);
        if (axis == 0)
            return Vec3{p.x, c * p.y - sn * p.z, sn * p.y + c * p.z};
        if (axis == 1)
            return Vec3{c * p.x + sn * p.z, p.y, -sn * p.x + c * p.z};
        return Vec3{c * p.x - sn * p.y, sn * p.x + c * p.y, p.z};
    };
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.5, -2, 3}}) {
        Vec3 q{p.x * 2, p.y * 0.5, p.z * 1.5};
        q = rotate(q, 0, r[0] * k);
        q = rotate(q, 1, r[1] * k);
        q = rotate(q, 2, r[2] * k);
        q = q + Vec3{t[0], t[1], t[2]};
        ExpectNear(toScene.TransformPoint({p.x, p.y, -p.z}), {q.x, q.y, -q.z});
    }
    // The world frame sits at lookAt.
    ExpectNear(scene.WorldTransform().TransformPoint({0, 0, 0}), {1, -2, -3});
}

TEST_F(SceneFixture, LightsCameraAndQuality)
{
    Make(kBall);
    model.polygonizeBackground = CRgbColor{255, 51, 0};
    model.surfaceKind = 1;
    model.flatShading = 0;
    model.ditheringOn = 1;
    Prepare();
    FakeWindow window(320, 240);
    PolyScene scene;
    ASSERT_EQ(scene.CreateScene(&window, &prepared), 1);
    EXPECT_EQ(window.scene, &scene);
    EXPECT_TRUE(scene.FirstFrame());
    EXPECT_EQ(scene.RenderQuality(), kFillWireframe | kLightOn | kShadeGouraud);
    EXPECT_EQ(scene.Dither(), 1);
    ASSERT_EQ(scene.BuildScene(), 1);
    float bg[3];
    scene.Background(bg);
    EXPECT_FLOAT_EQ(bg[0], 1.0f);
    EXPECT_FLOAT_EQ(bg[1], 0.2f);
    EXPECT_FLOAT_EQ(bg[2], 0.0f);
    const SceneLights lights = scene.Lights();
    ExpectNear(lights.pointPosition, {10, 10, -10});
    EXPECT_FLOAT_EQ(lights.pointColor[1], 0.5f);
    EXPECT_FLOAT_EQ(lights.ambientColor[2], 0.2f);

    // Camera at (10, 10, 10) looking at the origin with sky (0, 1, 0): d = (-10, -10, -10),
    // u = (d x S) x d = (-100, 200, -100); in the scene z is negated.
    const Matrix4 camera = scene.CameraTransform();
    ExpectNear(camera.TransformPoint({0, 0, 0}), {10, 10, -10});
    ExpectNear(camera.TransformDirection({0, 0, 1}), Vec3{-1, -1, 1} * (1 / std::sqrt(3.0)));
    ExpectNear(camera.TransformDirection({0, 1, 0}), Vec3{-1, 2, 1} * (1 / std::sqrt(6.0)));
    // Its right axis is the model's (1, 0, -1) direction, seen from (10, 10, 10) with y up.
    ExpectNear(camera.TransformDirection({1, 0, 0}), Vec3{1, 0, 1} * (1 / std::sqrt(2.0)));

    EXPECT_EQ(scene.DrawFrame(), 1);
    EXPECT_EQ(window.frames, 1);
    window.ready = false;
    EXPECT_EQ(scene.DrawFrame(), 1);
    EXPECT_EQ(window.frames, 1);
    scene.ReleaseScene();
    EXPECT_EQ(window.scene, nullptr);
    EXPECT_FALSE(scene.IsCreated());
}

TEST_F(SceneFixture, ZoomKeepsTheCameraFrom1To100UnitsAway)
{
    Make(kBall);
    model.lookAt[0] = 2;  // the world frame off the scene's origin
    Prepare();
    FakeWindow window(200, 100);  // outlives the scene, which detaches from it at the end
    PolyScene scene;
    ASSERT_EQ(scene.CreateScene(&window, &prepared), 1);
    ASSERT_EQ(scene.BuildScene(), 1);
    const auto distance = [&scene] {
        const Vec3 c = scene.CameraTransform().TransformPoint({0, 0, 0});
        const Vec3 w = scene.WorldTransform().TransformPoint({0, 0, 0});
        return Length(c - w);
    };
    const double start = distance();
    EXPECT_NEAR(start, std::sqrt(64.0 + 100 + 100), 1e-9);
    struct Step
    {
        int from, to;
        double expected;
    };
    const Step steps[] = {
        {0, 10, start + 9.9},  // dragging down moves away: 99 units per window height
        {10, 0, start},       {0, 1000, 100},  // not farther than 100
        {0, -5000, 1},                         // nor nearer than 1
        {0, 50, 50.5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + " to " + std::to_string(s.to));
        scene.ZoomCamera(s.to, s.from);
        EXPECT_NEAR(distance(), s.expected, 1e-9);
    }
    // The camera stays on its line and keeps its orientation.
    const Vec3 c = scene.CameraTransform().TransformPoint({0, 0, 0});
    const Vec3 w = scene.WorldTransform().TransformPoint({0, 0, 0});
    ExpectNear(Normalized(w - c), scene.CameraTransform().TransformDirection({0, 0, 1}));
}

TEST_F(SceneFixture, RotateTurnsAboutUpOrAboutDirectionCrossUp)
{
    Make(kBall);
    model.lookAt[0] = 1;
    model.lookAt[1] = 2;
    model.lookAt[2] = 3;
    Prepare();
    struct Case
    {
        const char* name;
        int dx, dy;
        bool aboutUp;
    };
    // W = 400, H = 200: a drag of 40 is a tenth of a turn horizontally, a fifth vertically.
    const Case cases[] = {
        {"equal: about d x u by +ay", 20, 20, false},
        {"mostly horizontal: about u by -ax", 40, 10, true},
        {"mostly vertical", -5, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window(400, 200);
        PolyScene scene;
        ASSERT_EQ(scene.CreateScene(&window, &prepared), 1);
        ASSERT_EQ(scene.BuildScene(), 1);
        const Matrix4 before = scene.WorldTransform();
        const Matrix4 camera = scene.CameraTransform();
        const Vec3 d = camera.TransformDirection({0, 0, 1});
        const Vec3 u = camera.TransformDirection({0, 1, 0});
        const Vec3 p = before.TransformPoint({0, 0, 0});
        scene.RotateWorld(100 + c.dx, 50 + c.dy, 100, 50);
        Matrix4 turn;
        if (c.aboutUp) {
            turn = Matrix4::Rotation(u.x, u.y, u.z, -(c.dx / 400.0 * 6.28));
        } else {
            const Vec3 axis = Cross(d, u);
            turn = Matrix4::Rotation(axis.x, axis.y, axis.z, c.dy / 200.0 * 6.28);
        }
        ExpectNear(scene.WorldTransform(), before * Matrix4::Translation(-p.x, -p.y, -p.z) * turn *
                                               Matrix4::Translation(p.x, p.y, p.z));
        // The pivot is the world frame's origin: it stays where it was.
        ExpectNear(scene.WorldTransform().TransformPoint({0, 0, 0}), p);
        // The camera does not move.
        ExpectNear(scene.CameraTransform(), camera);
    }
}

TEST_F(SceneFixture, ObjectsWithoutPolygonsGiveEmptyMeshesInAFullScene)
{
    // Nothing inside, a failing evaluation everywhere, and NaN.
    Make(
        "none(x[3],a[0]){ none = -1; }\n"
        "fails(x[3],a[0]){ fails = 1 / (x[1] - x[1]); }\n"
        "nan(x[3],a[0]){ nan = sqrt(-1 - x[1]^2); }");
    Prepare();
    PolyScene scene;
    ASSERT_EQ(scene.CreateScene(nullptr, &prepared), 1);
    ASSERT_EQ(scene.BuildScene(), 1);
    ASSERT_EQ(scene.Meshes().size(), 3u);
    for (const auto& mesh : scene.Meshes()) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->TriangleCount(), 0u);
    }
    ExpectNear(scene.Lights().pointPosition, {10, 10, -10});
    ExpectNear(scene.CameraTransform().TransformPoint({0, 0, 0}), {10, 10, -10});
}

TEST_F(SceneFixture, BuildStepsOncePerSliceAndMeshesTheSurface)
{
    Make(std::string(kBall) + "\nsmall(x[3],a[0]){ small = 1 - x[1]^2 - x[2]^2 - x[3]^2; }", 10);
    model.objects[1]->gridLines[2] = 7;
    model.objects[1]->polygonizeColor = CRgbColor{255, 0, 51};
    Prepare();
    PolyScene scene;
    ASSERT_EQ(scene.CreateScene(nullptr, &prepared), 1);
    int steps = 0;
    SceneBuildControl control;
    control.step = [](void* c) { ++*static_cast<int*>(c); };
    control.stepContext = &steps;
    control.threads = 3;
    ASSERT_EQ(scene.BuildScene(control), 1);
    EXPECT_EQ(steps, 17);
    const auto meshes = scene.Meshes();
    ASSERT_EQ(meshes.size(), 2u);
    ASSERT_GT(meshes[0]->TriangleCount(), 100u);
    EXPECT_FLOAT_EQ(meshes[0]->color[1], 1.0f);
    EXPECT_FLOAT_EQ(meshes[1]->color[2], 0.2f);
    // The ball's centre (0, 0, 3) enters the scene at z = -3; every vertex lies near radius 5,
    // and every polygon comes with its reverse.
    const SceneMesh& ball = *meshes[0];
    double zSum = 0;
    for (size_t i = 0; i < ball.positions.size(); i += 3) {
        const double r = std::sqrt(ball.positions[i] * ball.positions[i] +
                                   ball.positions[i + 1] * ball.positions[i + 1] +
                                   (ball.positions[i + 2] + 3) * (ball.positions[i + 2] + 3));
        EXPECT_NEAR(r, 5, 0.5);
        zSum += ball.positions[i + 2];
    }
    EXPECT_NEAR(zSum / (ball.positions.size() / 3), -3, 0.2);
    // Each reverse is drawn from its polygon's vertices, lit from behind.
    ASSERT_EQ(ball.fromBehind.size(), ball.TriangleCount());
    EXPECT_EQ(2 * std::count(ball.fromBehind.begin(), ball.fromBehind.end(), 1),
              static_cast<std::ptrdiff_t>(ball.TriangleCount()));
    for (std::uint32_t index : ball.triangles) {
        ASSERT_LT(index, ball.VertexCount());
    }
}

TEST_F(SceneFixture, StoppedBuildPublishesNoMeshes)
{
    Make(kBall, 20);
    Prepare();
    struct Stopper
    {
        std::atomic<bool> stop{false};
        int steps = 0;
    } stopper;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        stopper.stop = false;
        stopper.steps = 0;
        PolyScene scene;
        ASSERT_EQ(scene.CreateScene(nullptr, &prepared), 1);
        SceneBuildControl control;
        control.step = [](void* c) {
            Stopper& s = *static_cast<Stopper*>(c);
            if (++s.steps == 3) {
                s.stop = true;
            }
        };
        control.stepContext = &stopper;
        control.stop = &stopper.stop;
        control.threads = threads;
        int stopped = 0;
        EXPECT_EQ(scene.BuildScene(control, &stopped), 0);
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(stopper.steps, 3);
        EXPECT_TRUE(scene.Meshes().empty());
        // The same scene builds in full afterwards.
        stopper.stop = false;
        control.stop = nullptr;
        EXPECT_EQ(scene.BuildScene(control, &stopped), 1);
        EXPECT_EQ(stopped, 0);
        EXPECT_EQ(scene.Meshes().size(), 1u);
    }
}

TEST_F(SceneFixture, HundredBuildsOfOneScene)
{
    // Under the address sanitizer: nothing leaks or dangles across renders.
    Make(kBall, 4);
    Prepare();
    FakeWindow window(64, 64);
    PolyScene scene;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(scene.CreateScene(&window, &prepared), 1);
        ASSERT_EQ(scene.BuildScene(), 1);
        scene.RotateWorld(i, 2 * i, 0, 0);
        scene.ZoomCamera(i, 0);
    }
    scene.ReleaseScene();
}

}  // namespace
}  // namespace quarvel
