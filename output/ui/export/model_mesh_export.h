// The polygonized model as mesh files (VRML 2, STL, OBJ, PLY). The rendered single frame's model
// copy is polygonized again object by object, exactly as quarvel-cli polygonize does it (collected,
// welded, oriented outward through the object's function, CObjectMeshBuilder), and each object's
// mesh is placed as the mesh view shows it: scaled by the absolute values of its scale, turned
// about X, then Y, then Z by its angles in degrees, and moved by its translation, all in the
// model's right-handed space. A transform keeps the winding, so the faces stay outward.
//
// Toolkit-free; it lives beside the export dialog, its only user.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "output/mesh_writer.h"

namespace quarvel {

struct ExportObjectMesh
{
    TriangleMesh mesh;
    CRgbColor color;  // the object's polygonize colour, 0..255 per component
};

// The file formats of the mesh export.
enum class ExportMeshKind { kVrml, kStl, kObj, kPly };

// Polygonizes every object of model (a render's model copy; it is not changed: a Snapshot of it
// is prepared) at frameNumber and t1..t3 (frame number 0: the model's default times), one mesh
// per object in list order. Returns 0 with a fixed message when the copy or its preparation
// cannot be made or memory runs out; meshes is then empty.
int BuildExportMeshes(const CModel& model, int frameNumber, float t1, float t2, float t3,
                      std::vector<ExportObjectMesh>& meshes, const char*& message);

// Writes meshes to path: VRML with one coloured shape per object; STL, OBJ and PLY with all
// objects in one mesh (these formats carry no colours). Atomic, as every writer here; returns 0
// with a fixed message (and the system's error number, may be null) on failure.
int WriteExportMeshes(const std::string& path, ExportMeshKind kind,
                      const std::vector<ExportObjectMesh>& meshes, const char*& message,
                      int* errorNumber);

// Applies transform (scale by absolute values, rotate X, Y, Z in degrees, translate) to every
// position of mesh.
void TransformExportMesh(const CTransform& transform, TriangleMesh& mesh);

}  // namespace quarvel
