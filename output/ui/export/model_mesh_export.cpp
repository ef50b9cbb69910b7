/*
 * Rebuilds a model's surface as triangle meshes and writes them to a file. BuildExportMeshes
 * copies and prepares the model, polygonizes its objects one by one, and has TransformExportMesh
 * move each from object to world coordinates. WriteExportMeshes then keeps the objects apart with
 * their colours for VRML, or joins them into one mesh for STL, OBJ and PLY. Both return 0 on
 * failure.
 */
#include "output/ui/export/model_mesh_export.h"

#include <cmath>
#include <new>

#include "model/prepared_model.h"
#include "output/vrml_writer.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/object_mesh.h"

namespace quarvel {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// p turned by angle (radians) about coordinate axis (0 X, 1 Y, 2 Z), counter-clockwise seen
// from the axis' positive end.
void Turn(double p[3], int axis, double angle)
{
    // The other two axes are taken in cyclic order, which keeps the turning direction the same for
    // all three: for Y they are Z and X. About Z, 90 degrees takes (1, 0, 0) to (0, 1, 0).
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both old values are kept because p[i] is overwritten before p[j] is computed.
    const double a = p[i];
    const double b = p[j];
    p[i] = c * a - s * b;
    p[j] = s * a + c * b;
}

}  // namespace

// The order is scale, turns about X, Y and Z, then shift, and changing it moves the result. With
// scale 2, 90 degrees about Z and a shift of 5 along X, (1, 0, 0) becomes (2, 0, 0), (0, 2, 0) and
// finally (5, 2, 0).
void TransformExportMesh(const CTransform& transform, TriangleMesh& mesh)
{
    for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3) {
        double p[3];
        for (int k = 0; k < 3; ++k) {
            // The sign of the scale is dropped: a negative factor would mirror the mesh and turn
            // its triangles inside out, as their index order is not changed here.
            p[k] = mesh.positions[v + k] * std::fabs(static_cast<double>(transform.scale[k]));
        }
        for (int axis = 0; axis < 3; ++axis) {
            Turn(p, axis, transform.rotate[axis] * kDegreesToRadians);
        }
        for (int k = 0; k < 3; ++k) {
            mesh.positions[v + k] = static_cast<float>(p[k] + transform.translate[k]);
        }
    }
}

int BuildExportMeshes(const CModel& model, int frameNumber, float t1, float t2, float t3,
                      std::vector<ExportObjectMesh>& meshes, const char*& message)
{
    meshes.clear();
    // Preparation, transforms and colours all read this one copy, so object k means the same
    // object throughout.
    CModelPtr snapshot = model.Snapshot();
    if (!snapshot) {
        message = "out of memory while copying the model";
        return 0;
    }
    CPreparedModel prepared;
    if (!prepared.Prepare(*snapshot, frameNumber, t1, t2, t3)) {
        message = "the model cannot be prepared for polygonizing";
        return 0;
    }
    try {
        for (int k = 0; k < prepared.Count(); ++k) {
            CObjectMeshBuilder builder;
            // Up while the object is polygonized, on as many threads as the run.
            PolygonizeOptions options;
            options.threads = builder.StartThreads(prepared, k);
            ExportObjectMesh out;
            if (!PolygonizeModelObject(prepared, k, CObjectMeshBuilder::AddPolygon, nullptr,
                                       &builder, options) ||
                builder.OutOfMemory() || !builder.Build(prepared, k, out.mesh)) {
                // Objects already finished are dropped too, so a failure never leaves a partial
                // model in meshes.
                meshes.clear();
                message = "out of memory while polygonizing";
                return 0;
            }
            const CModelObject& object = *snapshot->objects[static_cast<std::size_t>(k)];
            TransformExportMesh(object.transform, out.mesh);
            out.color = object.polygonizeColor;
            meshes.push_back(std::move(out));
        }
    } catch (const std::bad_alloc&) {
        meshes.clear();
        message = "out of memory while polygonizing";
        return 0;
    }
    return 1;
}

int WriteExportMeshes(const std::string& path, ExportMeshKind kind,
                      const std::vector<ExportObjectMesh>& meshes, const char*& message,
                      int* errorNumber)
{
    if (kind == ExportMeshKind::kVrml) {
        std::vector<VrmlShape> shapes;
        for (const ExportObjectMesh& m : meshes) {
            // The shapes point into meshes, which must stay unchanged until WriteVrml returns.
            // Colour parts go from 0..255 to 0..1, so 51 becomes 0.2.
            shapes.push_back(
                {&m.mesh, m.color.red / 255.0f, m.color.green / 255.0f, m.color.blue / 255.0f});
        }
        return WriteVrml(path, shapes, message, errorNumber);
    }
    TriangleMesh all;
    try {
        for (const ExportObjectMesh& m : meshes) {
            // Must be taken before the positions are appended. After a first mesh of 4 vertices
            // (12 floats) the offset is 4, so index 2 of the second mesh becomes 6.
            const auto offset = static_cast<std::uint32_t>(all.positions.size() / 3);
            all.positions.insert(all.positions.end(), m.mesh.positions.begin(),
                                 m.mesh.positions.end());
            for (std::uint32_t index : m.mesh.triangles) {
                all.triangles.push_back(index + offset);
            }
        }
    } catch (const std::bad_alloc&) {
        message = "out of memory while writing the file";
        if (errorNumber != nullptr) {
            *errorNumber = 0;
        }
        return 0;
    }
    const MeshFormat format = kind == ExportMeshKind::kStl   ? MeshFormat::kStl
                              : kind == ExportMeshKind::kObj ? MeshFormat::kObj
                                                             : MeshFormat::kPly;
    return WriteMesh(path, format, all, message, errorNumber);
}

}  // namespace quarvel
