/*
 * Turns batches of polygons into a triangle mesh with normals. MeshBuffer collects triangles and
 * quads in arrays of fixed capacity, writing each one facing both ways, and hands every batch to
 * SceneMeshBuilder, which checks it and appends it with shifted indices. GenerateNormals then
 * builds a new SceneMesh from all that was appended. The order is Allocate, AddPolygon for each
 * polygon, a last Flush, then GenerateNormals; polygons still in the buffer at that point do not
 * reach the mesh.
 */
#include "meshview/scene_mesh.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quarvel {

namespace {

struct Vec3f
{
    float x, y, z;
};

}  // namespace

// Kind 0 gives points and 1 wireframe; every other value, negative ones included, gives solid.
int RenderQualityOf(int surfaceKind, int lightingOn, int flatShading)
{
    const int fill = surfaceKind == 0   ? kFillPoints
                     : surfaceKind == 1 ? kFillWireframe
                                        : kFillSolid;
    return fill | (lightingOn != 0 ? kLightOn : kLightOff) |
           (flatShading != 0 ? kShadeFlat : kShadeGouraud);
}

// The value is kept for the next GenerateNormals and also written to a mesh already built, so it
// may be called before or after; SetColorRGB works the same way.
int SceneMeshBuilder::SetQuality(int quality)
{
    m_quality = quality;
    if (m_mesh) {
        m_mesh->quality = quality;
    }
    return 1;
}

void SceneMeshBuilder::SetColorRGB(float r, float g, float b)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    if (m_mesh) {
        std::copy(m_color, m_color + 3, m_mesh->color);
    }
}

int SceneMeshBuilder::AddFaces(int vertexCount, const float* vertices, const int* faceData,
                               std::size_t faceInts)
{
    // A null vertices pointer is accepted with a count of 0; then only an empty face list can
    // pass, as no index is below 0 vertices.
    if (vertexCount < 0 || (vertexCount > 0 && vertices == nullptr) || faceData == nullptr) {
        return 0;
    }
    // Check the whole list before taking any of it.
    std::size_t i = 0;
    // The list is a corner count followed by that many indices, repeated, and closed by a 0: {3,
    // 0, 1, 2, 0} is one triangle. Reaching faceInts before the closing 0 rejects the batch.
    for (;;) {
        if (i >= faceInts) {
            return 0;
        }
        const int n = faceData[i];
        if (n == 0) {
            break;
        }
        // Subtracting i, which is below faceInts here, keeps the comparison from overflowing. It
        // ensures that the last index, at i + n, lies inside the array.
        if (n < 3 || static_cast<std::size_t>(n) >= faceInts - i) {
            return 0;
        }
        for (int k = 1; k <= n; ++k) {
            if (faceData[i + k] < 0 || faceData[i + k] >= vertexCount) {
                return 0;
            }
        }
        i += static_cast<std::size_t>(n) + 1;
    }
    // Indices in a batch count from its own first vertex. With 4 vertices already held, a batch's
    // index 0 becomes 4.
    const int base = static_cast<int>(m_vertices.size() / 3);
    try {
        m_vertices.insert(m_vertices.end(), vertices, vertices + 3 * vertexCount);
        // i is now the list's length without the closing 0, exactly what the loop appends. After
        // this reserve the push_backs cannot throw, so a failure leaves m_faces untouched and only
        // the vertices need rolling back.
        m_faces.reserve(m_faces.size() + i);
        for (std::size_t j = 0; j < i;) {
            const int n = faceData[j];
            m_faces.push_back(n);
            for (int k = 1; k <= n; ++k) {
                m_faces.push_back(base + faceData[j + k]);
            }
            j += static_cast<std::size_t>(n) + 1;
        }
    } catch (const std::bad_alloc&) {
        m_vertices.resize(static_cast<std::size_t>(base) * 3);
        return 0;
    }
    ++m_addFacesCalls;
    return 1;
}

// Rebuilds the whole mesh from the stored faces. Each polygon gets vertices of its own carrying
// its plane's normal, so nothing is averaged between neighbours, except that a face turned round
// reuses the vertices of the one before.
int SceneMeshBuilder::GenerateNormals()
{
    try {
        auto mesh = std::make_shared<SceneMesh>();
        std::copy(m_color, m_color + 3, mesh->color);
        mesh->quality = m_quality;
        const auto vertex = [this](int index) {
            const float* v = &m_vertices[static_cast<std::size_t>(index) * 3];
            return Vec3f{v[0], v[1], v[2]};
        };
        // The face before (its corners, normal and mesh vertices), which the next face may be
        // turned round.
        const int* previous = nullptr;
        int previousCount = 0;
        float previousNormal[3] = {0, 0, 0};
        std::vector<std::uint32_t> previousIds;
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < m_faces.size(); i += static_cast<std::size_t>(m_faces[i]) + 1) {
            const int n = m_faces[i];
            const int* idx = &m_faces[i + 1];
            // Newell: the normal of the polygon's mean plane, along the cross product of its
            // edges in the order given.
            double nx = 0, ny = 0, nz = 0;
            // Widening to double before subtracting limits rounding on small polygons. The sum's
            // length is twice the area: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1) for an
            // area of 0.5.
            for (int k = 0; k < n; ++k) {
                const Vec3f a = vertex(idx[k]);
                const Vec3f b = vertex(idx[(k + 1) % n]);
                nx += (double(a.y) - b.y) * (double(a.z) + b.z);
                ny += (double(a.z) - b.z) * (double(a.x) + b.x);
                nz += (double(a.x) - b.x) * (double(a.y) + b.y);
            }
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Faces without area have no normal and are skipped; writing the test as !(length > 0)
            // catches NaN as well.
            if (!(length > 0) || !std::isfinite(length)) {
                continue;
            }
            const float normal[3] = {static_cast<float>(nx / length),
                                     static_cast<float>(ny / length),
                                     static_cast<float>(nz / length)};
            // The previous face turned round (the same corners backwards, the opposite normal
            // exactly) is drawn from its vertices, lit from behind.
            bool back = previous != nullptr && previousCount == n &&
                        normal[0] == -previousNormal[0] && normal[1] == -previousNormal[1] &&
                        normal[2] == -previousNormal[2];
            // Compares stored indices, not coordinates, so it matches the pairs AddPolygon writes,
            // such as 0 1 2 followed by 2 1 0. A face that fails either test gets its own
            // vertices.
            for (int k = 0; k < n && back; ++k) {
                back = idx[k] == previous[n - 1 - k];
            }
            ids.resize(static_cast<std::size_t>(n));
            if (back) {
                // Reversing the ids keeps each corner on its own vertex while the winding stays
                // that of the turned face.
                for (int k = 0; k < n; ++k) {
                    ids[static_cast<std::size_t>(k)] =
                        previousIds[static_cast<std::size_t>(n - 1 - k)];
                }
                previous = nullptr;  // a face is turned round once
            } else {
                for (int k = 0; k < n; ++k) {
                    ids[static_cast<std::size_t>(k)] =
                        static_cast<std::uint32_t>(mesh->VertexCount());
                    const Vec3f v = vertex(idx[k]);
                    mesh->positions.insert(mesh->positions.end(), {v.x, v.y, v.z});
                    mesh->normals.insert(mesh->normals.end(), normal, normal + 3);
                }
                previous = idx;
                previousCount = n;
                std::copy(normal, normal + 3, previousNormal);
                previousIds = ids;
            }
            // A fan from corner 0: a quad gives (0, 1, 2) and (0, 2, 3). fromBehind gets one entry
            // per triangle, not per polygon.
            for (int k = 1; k + 1 < n; ++k) {
                mesh->triangles.insert(mesh->triangles.end(),
                                       {ids[0], ids[static_cast<std::size_t>(k)],
                                        ids[static_cast<std::size_t>(k) + 1]});
                mesh->fromBehind.push_back(back ? 1 : 0);
            }
        }
        // The mesh is kept for as long as its job: no spare capacity.
        mesh->positions.shrink_to_fit();
        mesh->normals.shrink_to_fit();
        mesh->triangles.shrink_to_fit();
        mesh->fromBehind.shrink_to_fit();
        // The finished mesh is stored last, so running out of memory leaves the earlier one in
        // place.
        m_mesh = std::move(mesh);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Reads the list in threes and ignores an incomplete group at the end. The products are taken in
// long long so that they do not overflow int; 10, 20, 30 gives 8 * 600 = 4800.
long long MeshBuffer::Unit(const std::vector<int>& gridLines)
{
    long long largest = 0;
    for (std::size_t i = 0; i + 2 < gridLines.size(); i += 3) {
        const long long nx = gridLines[i], ny = gridLines[i + 1], nz = gridLines[i + 2];
        largest = std::max({largest, ny * nz, nx * ny});
    }
    return std::max(8LL, 8 * largest);
}

// One unit holds one quad written both ways: 4 vertices and 10 face ints. The extra int is room
// for the closing 0 that Flush writes even when the faces are full. Polygons still waiting from
// before are dropped.
int MeshBuffer::Allocate(long long unit)
{
    const long long n = std::clamp(unit, 8LL, kMaxUnit);
    m_vertices.reset(new (std::nothrow) float[static_cast<std::size_t>(4 * n * 3)]);
    m_faces.reset(new (std::nothrow) int[static_cast<std::size_t>(10 * n + 1)]);
    m_vertexCount = 0;
    m_faceCount = 0;
    // Both arrays go together, because the other methods test m_faces alone to learn whether there
    // is a buffer.
    if (!m_vertices || !m_faces) {
        m_vertices.reset();
        m_faces.reset();
        m_vertexCapacity = 0;
        m_faceCapacity = 0;
        return 0;
    }
    m_vertexCapacity = static_cast<int>(4 * n);
    m_faceCapacity = static_cast<int>(10 * n);
    return 1;
}

int MeshBuffer::AddPolygon(SceneMeshBuilder& target, const double* x, const double* y,
                           const double* z, int n)
{
    if ((n != 3 && n != 4) || !m_faces) {
        return 1;
    }
    int ok = 1;
    // A polygon takes n vertices and 2n + 2 ints, 10 for a quad. Even the smallest buffer, 32
    // vertices and 80 ints, has room for it after a flush. If the flush fails, this polygon is
    // still stored and the 0 is returned.
    if (m_faceCount + 2 * n + 2 > m_faceCapacity || m_vertexCount + n > m_vertexCapacity) {
        ok = Flush(target);
    }
    // Read after the flush, which sets the count back to 0.
    const int v = m_vertexCount;
    float* out = m_vertices.get() + static_cast<std::size_t>(v) * 3;
    for (int i = 0; i < n; ++i) {
        out[3 * i] = static_cast<float>(x[i]);
        out[3 * i + 1] = static_cast<float>(y[i]);
        // Negating z takes the model's right-handed coordinates into the left-handed scene.
        out[3 * i + 2] = static_cast<float>(-z[i]);
    }
    // A triangle at v = 0 becomes 3 0 1 2 3 2 1 0. The reversed copy must follow its front
    // directly, since GenerateNormals compares a face only with the last one that got new
    // vertices.
    int* f = m_faces.get() + m_faceCount;
    *f++ = n;
    for (int i = 0; i < n; ++i) {
        *f++ = v + i;
    }
    *f++ = n;
    for (int i = n - 1; i >= 0; --i) {
        *f++ = v + i;
    }
    m_vertexCount += n;
    m_faceCount += 2 * n + 2;
    return ok;
}

int MeshBuffer::Flush(SceneMeshBuilder& target)
{
    if (!m_faces) {
        return 0;
    }
    m_faces[static_cast<std::size_t>(m_faceCount)] = 0;
    const int ok = target.AddFaces(m_vertexCount, m_vertices.get(), m_faces.get(),
                                   static_cast<std::size_t>(m_faceCount) + 1);
    // The buffer is emptied whether or not the batch was accepted, so a refused batch is not sent
    // again.
    m_vertexCount = 0;
    m_faceCount = 0;
    return ok;
}

}  // namespace quarvel
