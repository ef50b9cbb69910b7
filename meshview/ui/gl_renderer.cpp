/*
 * Copies scene meshes into vertex buffers and draws them with fixed-function state. UploadMeshes
 * makes one entry per mesh in list order, and SetMeshTransform addresses entries by that position.
 * An upload rebuilds the entries with default transforms, so transforms have to be set after it.
 * The other setters just store values, which Draw turns into OpenGL state on its next call.
 * Uploading, drawing and releasing need the context current.
 */
#include "meshview/ui/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cstdint>
#include <new>

namespace quarvel {

namespace {

// Row-vector matrices have OpenGL's column-major layout for the same transform.
void LoadMatrix(const Matrix4& m)
{
    glLoadMatrixd(&m.m[0][0]);
}

// Camera coordinates (x right, y up, z forward, left-handed) to OpenGL's eye coordinates
// (looking along -z).
Matrix4 CameraToEye()
{
    // A point 10 in front of the camera moves from z = 10 to z = -10, where glFrustum looks. x and
    // y stay as they are, so the turning sense of a triangle on the screen is kept.
    return Matrix4::Scale(1, 1, -1);
}

}  // namespace

void GlRenderer::ReleaseGl()
{
    for (GpuMesh& m : m_meshes) {
        // An entry for an empty mesh holds three zero names, which glDeleteBuffers ignores.
        const GLuint buffers[3] = {m.positions, m.normals, m.indices};
        glDeleteBuffers(3, buffers);
    }
    m_meshes.clear();
    m_generation = 0;
}

// Replaces all uploaded meshes. On failure nothing stays uploaded and the generation stays 0, so a
// half-filled list is never drawn.
int GlRenderer::UploadMeshes(const std::vector<std::shared_ptr<const SceneMesh>>& meshes,
                             std::uint64_t generation)
{
    ReleaseGl();
    try {
        for (const std::shared_ptr<const SceneMesh>& mesh : meshes) {
            GpuMesh g;
            if (mesh == nullptr || mesh->TriangleCount() == 0) {
                // An empty entry keeps the place, so that later meshes have the same index here as
                // in the caller's list.
                m_meshes.push_back(g);
                continue;
            }
            // A mesh whose triangles name vertices it lacks is refused, not drawn from beyond
            // its arrays.
            const std::size_t vertexCount = mesh->VertexCount();
            // The loops below read normals with the subscripts of positions, and fromBehind with
            // the triangle number, so these lengths must agree as well as the indices.
            if (mesh->normals.size() != mesh->positions.size() ||
                mesh->fromBehind.size() != mesh->TriangleCount() ||
                !std::all_of(mesh->triangles.begin(), mesh->triangles.end(),
                             [vertexCount](std::uint32_t v) { return v < vertexCount; })) {
                ReleaseGl();
                return 0;
            }
            std::copy(mesh->color, mesh->color + 3, g.color);
            g.quality = mesh->quality;
            // Lit lines and points of a face and of a neighbour seen from behind may coincide,
            // and then the later face shows: those meshes are drawn in the order of their faces,
            // a vertex per corner with the normal as lit. Every other mesh draws its front
            // triangles, then those seen from behind.
            const bool inOrder =
                (g.quality & kLightMask) == kLightOn && (g.quality & kFillMask) != kFillSolid;
            std::vector<float> positions, normals;
            std::vector<std::uint32_t> indices;
            const std::size_t triangles = mesh->TriangleCount();
            if (inOrder) {
                // Each triangle takes 9 floats here: 3 corners of 3 coordinates.
                positions.reserve(triangles * 9);
                normals.reserve(triangles * 9);
                for (std::size_t t = 0; t < triangles; ++t) {
                    // The sign goes into the stored normal, so these triangles need no two-sided
                    // lighting and can be drawn in one call without changing their order.
                    const float sign = mesh->fromBehind[t] ? -1.0f : 1.0f;
                    for (std::size_t c = 0; c < 3; ++c) {
                        const std::size_t v = mesh->triangles[3 * t + c];
                        for (std::size_t k = 0; k < 3; ++k) {
                            positions.push_back(mesh->positions[3 * v + k]);
                            normals.push_back(sign * mesh->normals[3 * v + k]);
                        }
                    }
                }
                g.arrayVertices = static_cast<int>(triangles * 3);
            } else {
                indices.reserve(mesh->triangles.size());
                // Pass 0 gathers the front triangles and pass 1 those from behind, in one index
                // array. Each count is the array's size less the front count so far: with 5
                // triangles, 2 of them from behind, pass 0 gives 9 - 0 = 9 and pass 1 gives 15 - 9
                // = 6.
                for (int pass = 0; pass < 2; ++pass) {
                    for (std::size_t t = 0; t < triangles; ++t) {
                        if ((mesh->fromBehind[t] != 0) == (pass == 1)) {
                            indices.insert(indices.end(), &mesh->triangles[3 * t],
                                           &mesh->triangles[3 * t] + 3);
                        }
                    }
                    (pass == 0 ? g.frontIndices : g.backIndices) =
                        static_cast<int>(indices.size()) - g.frontIndices;
                }
            }
            // Indexed meshes upload the scene's own arrays without a copy. In the ordered case
            // indices is empty, and the index buffer below gets no bytes.
            const std::vector<float>& p = inOrder ? positions : mesh->positions;
            const std::vector<float>& n = inOrder ? normals : mesh->normals;
            GLuint buffers[3] = {0, 0, 0};
            glGenBuffers(3, buffers);
            g.positions = buffers[0];
            g.normals = buffers[1];
            g.indices = buffers[2];
            // Drops errors left by earlier calls, so that the check after the upload speaks for
            // this mesh alone.
            while (glGetError() != GL_NO_ERROR) {
            }
            glBindBuffer(GL_ARRAY_BUFFER, g.positions);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.size() * sizeof(float)),
                         p.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, g.normals);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n.size() * sizeof(float)),
                         n.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                         indices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            // Stored before the error check, so that ReleaseGl deletes this mesh's buffers too
            // when the upload failed.
            m_meshes.push_back(g);
            if (glGetError() != GL_NO_ERROR) {  // out of memory, most likely
                ReleaseGl();
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        ReleaseGl();
        return 0;
    }
    // Set last: a generation other than 0 is recorded once every mesh is in place.
    m_generation = generation;
    return 1;
}

void GlRenderer::SetMeshTransform(std::size_t index, const Matrix4& objectToScene)
{
    // An index past the uploaded meshes is ignored, as after a failed upload, when the list is
    // empty.
    if (index < m_meshes.size()) {
        m_meshes[index].transform = objectToScene;
    }
}

std::size_t GlRenderer::TriangleCount() const
{
    std::size_t n = 0;
    for (const GpuMesh& m : m_meshes) {
        // A mesh uses either arrayVertices or the two index counts and leaves the rest at 0, so
        // the sum is its corner count, 3 per triangle.
        n += static_cast<std::size_t>(m.arrayVertices + m.frontIndices + m.backIndices) / 3;
    }
    return n;
}

int GlRenderer::Draw(int width, int height)
{
    // A view without area has nothing to draw, which counts as success; it also keeps the
    // divisions below from dividing by zero.
    if (width <= 0 || height <= 0) {
        return 1;
    }
    glViewport(0, 0, width, height);
    glClearColor(m_background[0], m_background[1], m_background[2], 1.0f);
    glClearDepth(1.0);
    // glClear leaves the depth buffer alone while depth writes are masked, so the mask has to be
    // opened first.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The field applies to the smaller side.
    const double f = m_projection.field * m_projection.front;
    // For 800 x 600 with field 0.5 and front 1, f is 0.5, fx is 0.5 * 800 / 600 = 0.667 and fy
    // stays 0.5. Pixels remain square, and the wider side sees more.
    const double fx = width >= height ? f * width / height : f;
    const double fy = width >= height ? f : f * height / width;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-fx, fx, -fy, fy, m_projection.front, m_projection.back);
    glMatrixMode(GL_MODELVIEW);

    const Matrix4 view = m_camera * CameraToEye();
    // OpenGL transforms a light's position by the modelview matrix current when it is set. Loading
    // the view first lets the position be given in scene coordinates; after a mesh's matrix it
    // would move with that mesh.
    LoadMatrix(view);
    const GLfloat position[4] = {static_cast<GLfloat>(m_lights.pointPosition.x),
                                 static_cast<GLfloat>(m_lights.pointPosition.y),
                                 static_cast<GLfloat>(m_lights.pointPosition.z), 1.0f};
    const GLfloat point[4] = {m_lights.pointColor[0], m_lights.pointColor[1],
                              m_lights.pointColor[2], 1.0f};
    const GLfloat ambient[4] = {m_lights.ambientColor[0], m_lights.ambientColor[1],
                                m_lights.ambientColor[2], 1.0f};
    const GLfloat none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, point);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.0f);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glEnable(GL_LIGHT0);

    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a later face replaces an earlier one at the same place. The drawing
    // order of coinciding lines and points relies on this; GL_LESS would keep the first.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_NORMALIZE);  // object frames may scale
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    m_dither != 0 ? glEnable(GL_DITHER) : glDisable(GL_DITHER);
    glPointSize(1.0f);
    glLineWidth(1.0f);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (const GpuMesh& m : m_meshes) {
        if (m.arrayVertices + m.frontIndices + m.backIndices == 0) {
            continue;
        }
        // The scene's quality, as the mesh builders were given it.
        const int quality = m.quality;
        const int fill = quality & kFillMask;
        // Culling still works on whole triangles when they are drawn as points or lines. Line mode
        // draws all three edges, so the diagonals of a face's fan show too.
        glPolygonMode(GL_FRONT_AND_BACK, fill == kFillPoints      ? GL_POINT
                                         : fill == kFillWireframe ? GL_LINE
                                                                  : GL_FILL);
        glShadeModel((quality & kShadeMask) == kShadeGouraud ? GL_SMOOTH : GL_FLAT);
        const GLfloat color[4] = {m.color[0], m.color[1], m.color[2], 1.0f};
        if ((quality & kLightMask) == kLightOn) {
            // With lighting on, the colour comes from the material and glColor has no effect; with
            // it off, the reverse holds. That is why each branch sets its own.
            glEnable(GL_LIGHTING);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, color);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        } else {
            glDisable(GL_LIGHTING);
            glColor4fv(color);
        }
        // With row vectors the left factor acts first: object to scene, then scene to eye.
        LoadMatrix(m.transform * view);
        // glVertexPointer and glNormalPointer each remember the buffer bound at the time of the
        // call, and the null pointer means offset 0 in it. Each bind must therefore come right
        // before its own pointer call.
        glBindBuffer(GL_ARRAY_BUFFER, m.positions);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, m.normals);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        if (m.arrayVertices > 0) {
            glDrawArrays(GL_TRIANGLES, 0, m.arrayVertices);
        }
        if (m.frontIndices > 0) {
            glDrawElements(GL_TRIANGLES, m.frontIndices, GL_UNSIGNED_INT, nullptr);
        }
        if (m.backIndices > 0) {
            // The faces turned round: what is clockwise on screen counts as a back face, which
            // two-sided lighting lights with the normal negated; the others are culled.
            glFrontFace(GL_CCW);
            glCullFace(GL_FRONT);
            // The normals are negated just for back faces, so the winding above is switched to
            // make these triangles count as such. They start after the front ones: 9 front indices
            // of 4 bytes give an offset of 36.
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
            glDrawElements(GL_TRIANGLES, m.backIndices, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(
                               m.frontIndices * sizeof(std::uint32_t))));
            // Back to the state set before the loop, which the next mesh's front triangles expect.
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
        }
    }
    // Unbinding matters to other users of the context: while a buffer is bound, their
    // client-memory pointers would be taken as offsets into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // One check at the end is enough, because OpenGL keeps an error flag until it is read.
    return glGetError() == GL_NO_ERROR ? 1 : 0;
}

}  // namespace quarvel
