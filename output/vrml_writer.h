// VRML 2 (VRML97) files of a polygonized model: one Shape per object, its Material's diffuse
// colour the object's colour, its geometry an IndexedFaceSet of the object's welded triangles.
// The triangles are wound counter-clockwise seen from outside (VRML's default "ccw TRUE") and the
// surfaces are closed, so the faces are marked "solid TRUE" and viewers may cull back faces.
// Numbers are written with '.' whatever the locale (number_text.h); the file is written
// atomically (atomic_file.h).
#pragma once

#include <string>
#include <vector>

#include "output/mesh_writer.h"

namespace quarvel {

struct VrmlShape
{
    const TriangleMesh* mesh = nullptr;  // not owned; a shape without triangles is left out
    // Diffuse colour, each component 0..1 (clamped when written).
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
};

// Writes shapes to path. Returns 1 when the complete file is in place. Returns 0 when a mesh is
// missing ("a shape has no mesh"), a triangle names a vertex that does not exist ("the mesh refers
// to a missing vertex"), a position is not finite ("the mesh has a point that is not a finite
// number"; VRML has no text for it), or the file cannot be written; the target is then left as it
// was and no temporary file remains. message is a fixed text; errorNumber (may be null) gets the
// system's error number or 0.
int WriteVrml(const std::string& path, const std::vector<VrmlShape>& shapes, const char*& message,
              int* errorNumber);

}  // namespace quarvel
