// Mesh files: binary STL, Wavefront OBJ and binary little-endian PLY, written atomically (see
// atomic_file.h). Triangles are written as wound in the mesh; counter-clockwise seen from outside
// is the outward side in all three formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

// An indexed triangle mesh: x, y, z per vertex; three vertex indices per triangle.
struct TriangleMesh
{
    std::vector<float> positions;
    std::vector<std::uint32_t> triangles;
};

enum class MeshFormat { kStl, kObj, kPly };

// The format named by the path's extension (".stl", ".obj", ".ply", in any case). Returns 0,
// format untouched, for any other extension.
int MeshFormatFromPath(const std::string& path, MeshFormat& format);

// Writes mesh to path in format. Returns 1 when the complete file is in place. Returns 0 when a
// triangle names a vertex that does not exist (message "the mesh refers to a missing vertex") or
// the file cannot be written; the target is then left as it was and no temporary file remains.
// message is a fixed text; errorNumber (may be null) gets the system's error number or 0.
// The bytes are formatted on up to `threads` threads (0: one per processor), a block of vertices
// or triangles each, and go to the file in a few large writes; they are the same whatever the
// number.
int WriteMesh(const std::string& path, MeshFormat format, const TriangleMesh& mesh,
              const char*& message, int* errorNumber, int threads = 0);

}  // namespace quarvel
