// Meshes of the retained scene: the builder that collects faces, the buffer that collects the
// polygonizer's polygons for it, and the drawable result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarvel {

// Render quality: one fill mode, one lighting mode and one shade mode, or-ed together. The
// values are those of the retained-mode renderer the view was first written for.
inline constexpr int kFillPoints = 0;
inline constexpr int kFillWireframe = 64;
inline constexpr int kFillSolid = 128;
inline constexpr int kFillMask = 192;
inline constexpr int kLightOff = 0;
inline constexpr int kLightOn = 8;
inline constexpr int kLightMask = 8;
inline constexpr int kShadeFlat = 0;
inline constexpr int kShadeGouraud = 1;
inline constexpr int kShadeMask = 1;

// The quality of the model's rendering settings: surfaceKind 0 points, 1 wireframe, 2 solid
// (any other value counts as solid); lightingOn not 0 lights; flatShading not 0 is flat.
int RenderQualityOf(int surfaceKind, int lightingOn, int flatShading);

// What a renderer draws of one mesh: vertices (x y z each) with a unit normal each, triangles as
// three indices into them, a colour (components 0..1) and a quality. Faces are one-sided: a
// renderer draws the triangles whose corners run clockwise on the screen (the left-handed
// convention), so a polygon meant to be seen from both sides comes as two faces. Where a face is
// the other one turned round (the same corners backwards, its normal exactly the opposite one),
// its triangles index that face's vertices and are marked fromBehind: a renderer lights them as
// if each vertex's normal were negated, which is the same picture as vertices of their own.
// Triangles keep the order of their faces (where lines or points of two faces coincide, the later
// one shows).
struct SceneMesh
{
    std::vector<float> positions;          // 3 floats per vertex
    std::vector<float> normals;            // 3 floats per vertex, unit length
    std::vector<std::uint32_t> triangles;  // 3 indices per triangle
    std::vector<std::uint8_t> fromBehind;  // per triangle: 1 when lit with the normals negated
    float color[3] = {1, 1, 1};
    int quality = kFillSolid | kLightOn | kShadeFlat;

    std::size_t VertexCount() const { return positions.size() / 3; }
    std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// Collects faces in the layout of the retained-mode renderer's AddFaces (without normals): per
// face its vertex count, then that many indices into the vertices given with it; 0 ends the list.
class SceneMeshBuilder
{
public:
    int SetQuality(int quality);
    int Quality() const { return m_quality; }
    void SetColorRGB(float r, float g, float b);
    // Appends vertexCount vertices (x y z each) and the faces that index them. Returns 0,
    // adding nothing, when a face has fewer than 3 vertices or an index outside the vertices
    // given, the list has no terminating 0 within faceInts ints, or memory runs out.
    int AddFaces(int vertexCount, const float* vertices, const int* faceData, std::size_t faceInts);
    // Normals per face (Newell's method, so that a quadrilateral that is not quite flat gets its
    // mean plane) and the triangles to draw, each face a fan from its first corner. A vertex of
    // the mesh is a corner with its face's normal, so Gouraud shading looks like flat shading; a
    // face that comes right after its twin turned round (as MeshBuffer gives them) shares the
    // twin's vertices and is drawn from behind. Faces of no area are dropped. Returns 0 when
    // memory runs out.
    int GenerateNormals();

    // What AddFaces collected: vertices (x y z) and the faces with indices into all of them,
    // without terminating 0.
    const std::vector<float>& Vertices() const { return m_vertices; }
    const std::vector<int>& Faces() const { return m_faces; }
    int AddFacesCalls() const { return m_addFacesCalls; }

    // The drawable mesh, after GenerateNormals (empty before).
    std::shared_ptr<const SceneMesh> Mesh() const { return m_mesh; }

private:
    std::vector<float> m_vertices;
    std::vector<int> m_faces;
    int m_addFacesCalls = 0;
    int m_quality = kFillSolid | kLightOn | kShadeFlat;
    float m_color[3] = {1, 1, 1};
    std::shared_ptr<SceneMesh> m_mesh;
};

// The polygons of one build on their way to the mesh builders, a slice's worth at a time. Its
// unit N = 8 x the largest, over all objects, of max(ny * nz, nx * ny) (at least 8) holds a few
// slices of polygons; it holds 4 N vertices and 10 N face ints (and one for the terminating 0).
class MeshBuffer
{
public:
    // Cap on N (the uncapped N of a 362 x 362 slice; about 90 MB of buffer): a finer grid only
    // flushes more often, with the same mesh as the result, instead of asking for gigabytes.
    static constexpr long long kMaxUnit = 1LL << 20;

    // N for grid counts (nx, ny, nz) of the objects; gridLines holds 3 counts per object.
    static long long Unit(const std::vector<int>& gridLines);
    // Allocates for unit N (capped at kMaxUnit). Returns 0 when memory runs out.
    int Allocate(long long unit);

    // Appends a polygon of n (3 or 4) vertices as (x, y, -z) and two faces sharing them, one of
    // each turning sense, so that it is seen from both sides. When the faces would not fit, the
    // buffer is first flushed into target. Other counts are ignored. Returns 0 when a flush
    // failed.
    int AddPolygon(SceneMeshBuilder& target, const double* x, const double* y, const double* z,
                   int n);
    // Ends the face list with 0, hands everything to target (AddFaces, even when empty) and
    // starts again. Returns what AddFaces returns.
    int Flush(SceneMeshBuilder& target);

    int VertexCount() const { return m_vertexCount; }
    int VertexCapacity() const { return m_vertexCapacity; }
    int FaceCount() const { return m_faceCount; }
    int FaceCapacity() const { return m_faceCapacity; }
    const float* Vertices() const { return m_vertices.get(); }
    const int* FaceData() const { return m_faces.get(); }

private:
    int m_vertexCount = 0;
    int m_vertexCapacity = 0;
    int m_faceCount = 0;
    int m_faceCapacity = 0;
    std::unique_ptr<float[]> m_vertices;
    std::unique_ptr<int[]> m_faces;
};

}  // namespace quarvel
