// The scene's building blocks: frames and their combine modes, the mesh buffer and the mesh
// builder, render quality.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "meshview/scene_frame.h"
#include "meshview/scene_mesh.h"

namespace quarvel {
namespace {

void ExpectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(SceneFrame, CombineModesOrderTransforms)
{
    // Scale by 2 and move by (1, 0, 0): after (parent's axes) moves the scaled point; before
    // (the frame's own axes) scales the move too; replace forgets what was there.
    SceneFrame after;
    after.AddScale(CombineMode::kReplace, 2, 2, 2);
    after.AddTranslation(CombineMode::kAfter, 1, 0, 0);
    ExpectNear(after.Transform().TransformPoint({1, 1, 1}), {3, 2, 2});

    SceneFrame before;
    before.AddScale(CombineMode::kReplace, 2, 2, 2);
    before.AddTranslation(CombineMode::kBefore, 1, 0, 0);
    ExpectNear(before.Transform().TransformPoint({1, 1, 1}), {4, 2, 2});

    before.AddScale(CombineMode::kReplace, 3, 1, 1);
    ExpectNear(before.Transform().TransformPoint({1, 1, 1}), {3, 1, 1});

    // A child sees its parent's transform after its own.
    SceneFrame child(&after);
    child.AddTranslation(CombineMode::kReplace, 0, 0, 1);
    ExpectNear(child.WorldTransform().TransformPoint({0, 0, 0}), {1, 0, 2});
    ExpectNear(child.GetPosition(after), {0, 0, 1});
}

TEST(SceneFrame, RotationsTurnByTheRightHandRuleOnTheNumbers)
{
    const double q = std::acos(0.0);  // a quarter turn
    struct Case
    {
        const char* name;
        Vec3 axis;
        Vec3 in, out;
    };
    const Case cases[] = {
        {"x turns y to z", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"y turns z to x", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"z turns x to y", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"axis need not be unit", {0, 0, 5}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFrame f;
        f.AddRotation(CombineMode::kReplace, c.axis.x, c.axis.y, c.axis.z, q);
        ExpectNear(f.Transform().TransformPoint(c.in), c.out);
    }
    // Inverse of a mixed transform.
    SceneFrame f;
    f.AddScale(CombineMode::kReplace, 2, 3, 0.5);
    f.AddRotation(CombineMode::kAfter, 1, 2, 3, 0.7);
    f.AddTranslation(CombineMode::kAfter, 4, -5, 6);
    const Vec3 p{0.3, -1.2, 2.5};
    ExpectNear(f.Transform().AffineInverse().TransformPoint(f.Transform().TransformPoint(p)), p);
}

TEST(SceneFrame, OrientationAndPositionRelativeToAnotherFrame)
{
    SceneFrame scene;
    SceneFrame world(&scene);
    world.AddTranslation(CombineMode::kAfter, 1, 2, 3);
    SceneFrame camera(&scene);
    ASSERT_EQ(camera.SetOrientation(scene, {0, 0, 2}, {0, 5, 1}), 1);
    camera.SetPosition(world, {0, 0, -4});
    ExpectNear(camera.GetPosition(scene), {1, 2, -1});
    Vec3 d, u;
    camera.GetOrientation(scene, d, u);
    ExpectNear(d, {0, 0, 1});
    ExpectNear(u, {0, 1, 0});
    // Left-handed: the right axis is up x direction.
    ExpectNear(camera.Transform().TransformDirection({1, 0, 0}), {1, 0, 0});
    EXPECT_EQ(camera.SetOrientation(scene, {0, 0, 0}, {0, 1, 0}), 0);
    EXPECT_EQ(camera.SetOrientation(scene, {0, 1, 0}, {0, 2, 0}), 0);
    ExpectNear(camera.GetPosition(scene), {1, 2, -1});
}

TEST(MeshBuffer, UnitAndCapacities)
{
    struct Case
    {
        const char* name;
        std::vector<int> grids;
        long long unit;
    };
    const Case cases[] = {
        {"2x2x2 alone", {2, 2, 2}, 32},
        {"nx*ny larger", {10, 3, 2}, 240},
        {"ny*nz larger", {2, 3, 10}, 240},
        {"largest of two objects", {2, 2, 2, 5, 5, 5}, 200},
        {"no objects", {}, 8},
        {"at least 8", {1, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeshBuffer::Unit(c.grids), c.unit);
    }
    MeshBuffer buffer;
    ASSERT_EQ(buffer.Allocate(MeshBuffer::Unit({2, 2, 2})), 1);
    EXPECT_EQ(buffer.VertexCapacity(), 128);
    EXPECT_EQ(buffer.FaceCapacity(), 320);
    // A grid far finer than any screen: the unit is capped, not the mesh.
    EXPECT_EQ(MeshBuffer::Unit({1 << 20, 1 << 20, 1 << 20}), 8LL << 40);
    ASSERT_EQ(buffer.Allocate(MeshBuffer::Unit({1 << 20, 1 << 20, 1 << 20})), 1);
    EXPECT_EQ(buffer.VertexCapacity(), 4 * MeshBuffer::kMaxUnit);
}

TEST(MeshBuffer, FirstTriangleGivesTwoFacesAndNegatedZ)
{
    MeshBuffer buffer;
    ASSERT_EQ(buffer.Allocate(32), 1);
    SceneMeshBuilder builder;
    const double x[] = {1, 2, 3}, y[] = {4, 5, 6}, z[] = {7, 8, -9};
    ASSERT_EQ(buffer.AddPolygon(builder, x, y, z, 3), 1);
    EXPECT_EQ(buffer.VertexCount(), 3);
    EXPECT_EQ(buffer.FaceCount(), 8);
    EXPECT_EQ(std::vector<int>(buffer.FaceData(), buffer.FaceData() + 8),
              (std::vector<int>{3, 0, 1, 2, 3, 2, 1, 0}));
    EXPECT_EQ(std::vector<float>(buffer.Vertices(), buffer.Vertices() + 9),
              (std::vector<float>{1, 4, -7, 2, 5, -8, 3, 6, 9}));
    EXPECT_EQ(builder.AddFacesCalls(), 0);
    ASSERT_EQ(buffer.Flush(builder), 1);
    EXPECT_EQ(builder.Faces(), (std::vector<int>{3, 0, 1, 2, 3, 2, 1, 0}));
    EXPECT_EQ(buffer.VertexCount(), 0);
    EXPECT_EQ(buffer.FaceCount(), 0);
    // An empty flush still reaches the builder, and adds nothing.
    ASSERT_EQ(buffer.Flush(builder), 1);
    EXPECT_EQ(builder.AddFacesCalls(), 2);
    EXPECT_EQ(builder.Vertices().size(), 9u);
}

TEST(MeshBuffer, FlushesWhenTheFacesWouldNotFit)
{
    // Unit 8: 80 face ints hold exactly 10 triangles (8 ints each) or 8 quadrilaterals (10 ints
    // each, and then the 32 vertices are full too).
    const double x[] = {0, 1, 1, 0}, y[] = {0, 0, 1, 1}, z[] = {0, 0, 0, 0};
    for (int n : {3, 4}) {
        SCOPED_TRACE(std::to_string(n) + " vertices");
        MeshBuffer buffer;
        ASSERT_EQ(buffer.Allocate(8), 1);
        SceneMeshBuilder builder;
        const int fit = n == 3 ? 10 : 8;
        for (int i = 0; i < fit; ++i) {
            ASSERT_EQ(buffer.AddPolygon(builder, x, y, z, n), 1);
        }
        EXPECT_EQ(builder.AddFacesCalls(), 0);
        EXPECT_EQ(buffer.FaceCount(), buffer.FaceCapacity());
        ASSERT_EQ(buffer.AddPolygon(builder, x, y, z, n), 1);
        EXPECT_EQ(builder.AddFacesCalls(), 1);
        EXPECT_EQ(builder.Vertices().size(), size_t(3 * n * fit));
        EXPECT_EQ(buffer.VertexCount(), n);
        ASSERT_EQ(buffer.Flush(builder), 1);
        // The indices of the second batch follow the first one's vertices.
        const std::vector<int>& faces = builder.Faces();
        ASSERT_EQ(faces.size(), size_t((2 * n + 2) * (fit + 1)));
        EXPECT_EQ(faces[faces.size() - 2 * n - 2], n);
        EXPECT_EQ(faces[faces.size() - 2 * n - 1], n * fit);
        EXPECT_EQ(faces.back(), n * fit);
    }
}

TEST(SceneMeshBuilder, RefusesMalformedFaceLists)
{
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case
    {
        const char* name;
        std::vector<int> faces;
    };
    const Case cases[] = {
        {"index past the vertices", {3, 0, 1, 3, 0}},
        {"negative index", {3, 0, -1, 2, 0}},
        {"two vertices", {2, 0, 1, 0}},
        {"no terminating 0", {3, 0, 1, 2}},
        {"face longer than the list", {4, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneMeshBuilder builder;
        EXPECT_EQ(builder.AddFaces(3, v, c.faces.data(), c.faces.size()), 0);
        EXPECT_TRUE(builder.Vertices().empty());
        EXPECT_TRUE(builder.Faces().empty());
    }
}

TEST(SceneMeshBuilder, NormalsOfBothFacesOfAPolygonAndTheTurnedFaceSharesItsVertices)
{
    // A quadrilateral in the plane z = 2 once each way round, a face of no area and a triangle
    // on two of the quadrilateral's corners in another plane.
    const float v[15] = {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2, 5, 5, 5};
    const int faces[] = {4, 0, 1, 2, 3, 4, 3, 2, 1, 0, 3, 4, 4, 4, 3, 0, 1, 4, 0};
    SceneMeshBuilder builder;
    ASSERT_EQ(builder.AddFaces(5, v, faces, std::size(faces)), 1);
    builder.SetColorRGB(0.25f, 0.5f, 1.0f);
    ASSERT_EQ(builder.GenerateNormals(), 1);
    const SceneMesh& mesh = *builder.Mesh();
    // Two triangles per quadrilateral face and one for the triangle, none for the point.
    ASSERT_EQ(mesh.TriangleCount(), 5u);
    // The quadrilateral's four corners, then the triangle's three with their own normal.
    ASSERT_EQ(mesh.VertexCount(), 7u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const float* n = &mesh.normals[static_cast<size_t>(k) * 3];
        EXPECT_FLOAT_EQ(n[0], 0);
        EXPECT_FLOAT_EQ(n[1], 0);
        EXPECT_FLOAT_EQ(n[2], 1);  // the cross product of the edges in order
        EXPECT_FLOAT_EQ(mesh.positions[static_cast<size_t>(k) * 3 + 2], 2);
    }
    // Fans from each face's first corner; the turned face is drawn from the first one's
    // vertices, lit from behind.
    EXPECT_EQ(mesh.triangles,
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 3, 2, 1, 3, 1, 0, 4, 5, 6}));
    EXPECT_EQ(mesh.fromBehind, (std::vector<std::uint8_t>{0, 0, 1, 1, 0}));
    EXPECT_GT(std::fabs(mesh.normals[4 * 3 + 1]), 0.1f);
    EXPECT_FLOAT_EQ(mesh.color[2], 1.0f);
}

TEST(RenderQuality, OrsFillLightingAndShade)
{
    struct Case
    {
        int surfaceKind, lightingOn, flatShading, quality;
    };
    const Case cases[] = {
        {2, 1, 1, 136}, {2, 1, 0, 137}, {2, 0, 1, 128}, {1, 1, 1, 72},
        {0, 0, 0, 1},   {0, 5, 7, 8},   {9, 0, 1, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.surfaceKind) + "," + std::to_string(c.lightingOn) + "," +
                     std::to_string(c.flatShading));
        EXPECT_EQ(RenderQualityOf(c.surfaceKind, c.lightingOn, c.flatShading), c.quality);
    }
}

}  // namespace
}  // namespace quarvel
