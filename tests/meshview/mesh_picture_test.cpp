// The renderer draws a kept mesh (a vertex per polygon corner, each polygon's reverse drawn from
// the same vertices, lit from behind) as the same pixels as the plain layout: every triangle with
// vertices of its own and the normals as lit, in the order of the faces. Off screen on EGL (no
// display), on a wavy ball with holes whose polygons turn either way, in every quality.
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QImage>

#include "meshview/scene_frame.h"
#include "meshview/scene_mesh.h"
#include "meshview/ui/gl_renderer.h"
#include "meshview/ui/offscreen.h"

namespace quarvel {
namespace {

// A vertex per corner, each normal as it is lit, in the order of the triangles.
std::shared_ptr<const SceneMesh> PerCorner(const SceneMesh& mesh)
{
    auto plain = std::make_shared<SceneMesh>();
    plain->quality = mesh.quality;
    std::copy(mesh.color, mesh.color + 3, plain->color);
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
        const float sign = mesh.fromBehind[t] ? -1.0f : 1.0f;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t v = mesh.triangles[3 * t + c];
            plain->triangles.push_back(static_cast<std::uint32_t>(plain->VertexCount()));
            for (std::size_t k = 0; k < 3; ++k) {
                plain->positions.push_back(mesh.positions[3 * v + k]);
                plain->normals.push_back(sign * mesh.normals[3 * v + k]);
            }
        }
        plain->fromBehind.push_back(0);
    }
    return plain;
}

QImage Draw(const std::shared_ptr<const SceneMesh>& mesh, int quality)
{
    OffscreenGl gl;
    if (!gl.Open(320, 240)) {
        return QImage();
    }
    GlRenderer renderer;
    EXPECT_EQ(renderer.UploadMeshes({mesh}, 1), 1);
    SceneLights lights;
    lights.pointPosition = {10, 10, -10};
    std::fill(lights.pointColor, lights.pointColor + 3, 0.5f);
    std::fill(lights.ambientColor, lights.ambientColor + 3, 0.2f);
    renderer.SetLights(lights);
    renderer.SetCamera(Matrix4::Translation(0, 0, 18));
    renderer.SetQuality(quality, 0);
    renderer.SetBackground(0, 0, 0.5f);
    renderer.SetMeshTransform(0, Matrix4::Rotation(0, 1, 0, 0.7));
    EXPECT_EQ(renderer.Draw(320, 240), 1);
    QImage image = gl.ReadImage();
    renderer.ReleaseGl();
    return image;
}

TEST(MeshPicture, TheKeptMeshDrawsAsAVertexPerCornerInEveryQuality)
{
    MeshBuffer buffer;
    ASSERT_EQ(buffer.Allocate(4096), 1);
    SceneMeshBuilder builder;
    constexpr int kN = 24;
    const auto point = [](int i, int j, double* x, double* y, double* z, int k) {
        const double theta = M_PI * i / kN, phi = 2 * M_PI * j / kN;
        const double r = 5 + 0.7 * std::sin(3 * phi) * std::sin(2 * theta);
        x[k] = r * std::sin(theta) * std::cos(phi);
        y[k] = r * std::cos(theta);
        z[k] = r * std::sin(theta) * std::sin(phi);
    };
    for (int i = 0; i < kN; ++i) {
        for (int j = 0; j < kN; ++j) {
            if ((i * 7 + j * 3) % 11 == 0) {
                continue;  // a hole: the far side shows through
            }
            double x[4], y[4], z[4];
            const bool turned = (i + j) % 2 != 0;
            point(i, j, x, y, z, turned ? 3 : 0);
            point(i + 1, j, x, y, z, turned ? 2 : 1);
            point(i + 1, j + 1, x, y, z, turned ? 1 : 2);
            point(i, j + 1, x, y, z, turned ? 0 : 3);
            ASSERT_EQ(buffer.AddPolygon(builder, x, y, z, 4), 1);
        }
    }
    ASSERT_EQ(buffer.Flush(builder), 1);
    builder.SetColorRGB(0.9f, 0.6f, 0.3f);
    for (int fill : {kFillSolid, kFillWireframe, kFillPoints}) {
        for (int light : {kLightOn, kLightOff}) {
            for (int shade : {kShadeFlat, kShadeGouraud}) {
                const int quality = fill | light | shade;
                SCOPED_TRACE(quality);
                ASSERT_EQ(builder.SetQuality(quality), 1);
                ASSERT_EQ(builder.GenerateNormals(), 1);
                const std::shared_ptr<const SceneMesh> mesh = builder.Mesh();
                // Each quadrilateral's four corners once, for its four triangles both ways round.
                EXPECT_EQ(mesh->VertexCount(), mesh->TriangleCount());
                const QImage kept = Draw(mesh, quality);
                if (kept.isNull()) {
                    GTEST_SKIP() << "no EGL context";
                }
                const QImage plain = Draw(PerCorner(*mesh), quality);
                const QRgb background = plain.pixel(0, 0);
                int differing = 0, drawn = 0;
                for (int y = 0; y < kept.height(); ++y) {
                    for (int x = 0; x < kept.width(); ++x) {
                        differing += kept.pixel(x, y) != plain.pixel(x, y);
                        drawn += plain.pixel(x, y) != background;
                    }
                }
                EXPECT_EQ(differing, 0);
                EXPECT_GT(drawn, 500);
            }
        }
    }
}

TEST(MeshPicture, AMeshThatNamesVerticesItLacksIsRefusedBeforeAnyUpload)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> triangles;
        std::vector<std::uint8_t> fromBehind;
    };
    const Case cases[] = {
        {"index past the vertices", {0, 1, 3}, {0}},
        {"a flag missing", {0, 1, 2, 2, 1, 0}, {0}},
        {"flags too many", {0, 1, 2}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = std::make_shared<SceneMesh>();
        mesh->positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        mesh->triangles = c.triangles;
        mesh->fromBehind = c.fromBehind;
        GlRenderer renderer;  // no context is needed to refuse
        EXPECT_EQ(renderer.UploadMeshes({mesh}, 7), 0);
        EXPECT_EQ(renderer.TriangleCount(), 0u);
        EXPECT_NE(renderer.MeshGeneration(), 7u);
    }
}

}  // namespace
}  // namespace quarvel
