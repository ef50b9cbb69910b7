// A small reader of the Wavefront OBJ files that the mesh writer makes, independent of it: the
// vertices ("v x y z") and the triangles ("f i j k", 1-based) in file order, other lines skipped.
// The mesh writer's tests and quarvel-cli's mesh tests read their files through it.
#pragma once

#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::testing {

struct ObjMesh
{
    std::vector<double> positions;                  // x, y, z per vertex
    std::vector<std::array<std::size_t, 3>> faces;  // 0-based vertex indices
};

// A face whose index names no vertex read so far is a test failure and is left out.
inline ObjMesh ReadObj(const std::string& text)
{
    ObjMesh mesh;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v") {
            double x = 0, y = 0, z = 0;
            EXPECT_TRUE(ls >> x >> y >> z) << line;
            mesh.positions.insert(mesh.positions.end(), {x, y, z});
        } else if (tag == "f") {
            std::array<std::size_t, 3> face{};
            bool valid = static_cast<bool>(ls >> face[0] >> face[1] >> face[2]);
            EXPECT_TRUE(valid) << line;
            for (std::size_t& i : face) {
                EXPECT_GE(i, 1u) << line;
                EXPECT_LE(i, mesh.positions.size() / 3) << line;
                valid = valid && i >= 1 && i <= mesh.positions.size() / 3;
                i -= 1;
            }
            if (valid) {
                mesh.faces.push_back(face);
            }
        }
    }
    return mesh;
}

}  // namespace quarvel::testing
