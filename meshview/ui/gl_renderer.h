// The scene's renderer on OpenGL's fixed-function pipeline (a compatibility context, OpenGL 1.5
// for vertex buffers). The same code draws for the windows (CPolyModelWnd, through the context
// they share) and off screen without a display (EGL).
//
// Lighting: one point light without attenuation and an ambient light; a mesh's colour is its
// ambient and diffuse reflectance, without specular light, so a lit pixel is colour x (ambient +
// point x max(0, n . l)). Faces are one-sided (clockwise on screen in front, as in the left-handed
// scene); the mesh builder brings every polygon once each way round, the second face drawn from
// the first one's vertices (SceneMesh::fromBehind) in a pass of its own: with the front taken as
// anticlockwise, the other faces culled and two-sided lighting, which lights it with the normals
// negated. Lit lines and points are drawn in the order of the faces instead (where two coincide
// the later one shows), from a vertex per corner made at upload.
//
// Projection: a perspective with the front clipping plane at 1 and the back one where the scene
// says (5000), with a field of 0.5: the half extent of the smaller side of the view at distance
// 1, so that about 53 degrees fit that side and the larger one sees more.
#pragma once

#include <cstdint>
#include <vector>

#include "meshview/renderer.h"

namespace quarvel {

class GlRenderer : public IRenderer
{
public:
    GlRenderer() = default;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;
    // Leaves the GL objects alone: call ReleaseGl with the context current first.
    ~GlRenderer() override = default;

    // Frees the vertex buffers; the context they were made in must be current.
    void ReleaseGl();

    int UploadMeshes(const std::vector<std::shared_ptr<const SceneMesh>>& meshes,
                     std::uint64_t generation) override;
    std::uint64_t MeshGeneration() const override { return m_generation; }
    void SetMeshTransform(std::size_t index, const Matrix4& objectToScene) override;
    void SetLights(const SceneLights& lights) override { m_lights = lights; }
    void SetCamera(const Matrix4& sceneToCamera) override { m_camera = sceneToCamera; }
    void SetProjection(const SceneProjection& projection) override { m_projection = projection; }
    void SetQuality(int quality, int dither) override
    {
        m_quality = quality;
        m_dither = dither;
    }
    void SetBackground(float r, float g, float b) override
    {
        m_background[0] = r;
        m_background[1] = g;
        m_background[2] = b;
    }
    int Draw(int width, int height) override;

    // Triangles uploaded (for benchmarks and tests).
    std::size_t TriangleCount() const;

private:
    struct GpuMesh
    {
        unsigned positions = 0;  // buffer objects
        unsigned normals = 0;
        unsigned indices = 0;   // the front triangles, then those seen from behind
        int arrayVertices = 0;  // or the triangles in order, a vertex per corner
        int frontIndices = 0;
        int backIndices = 0;
        float color[3] = {1, 1, 1};
        int quality = 0;
        Matrix4 transform;
    };

    std::vector<GpuMesh> m_meshes;
    std::uint64_t m_generation = 0;
    SceneLights m_lights;
    Matrix4 m_camera;
    SceneProjection m_projection;
    int m_quality = 0;
    int m_dither = 0;
    float m_background[3] = {0, 0, 0};
};

}  // namespace quarvel
