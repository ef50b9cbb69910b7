// VRML 2 files read back by our own reader of the structure and, where the Debian packages are
// installed, by an independent VRML parser (tovrmlx3d, view3dscene) whose X3D output assimp
// loads; numbers under a decimal-comma locale; failed writes.
#include "output/vrml_writer.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/stat.h>

#include "tests/output/comma_locale.h"
#include "tests/output/test_files.h"
#include "tests/output/vrml_reader.h"

namespace quarvel {
namespace {

using testing::ListDir;
using testing::ScratchDir;
using testing::Slurp;

// A tetrahedron with outward (counter-clockwise from outside) triangles.
TriangleMesh Tetrahedron(float dx)
{
    TriangleMesh m;
    // The corner at the origin is shifted by dx, and the height 1.5 differs from the unit edges,
    // so swapped axes would show. Triangle 0, 2, 1 lies in the plane z = 0 and faces down, away
    // from the fourth corner.
    m.positions = {dx, 0, 0, dx + 1, 0, 0, dx, 1, 0, dx, 0, 1.5f};
    m.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    return m;
}

// Runs command through the shell; its standard output in out. Returns the exit status.
int RunShell(const std::string& command, std::string& out)
{
    out.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop; a short last block is still
    // appended by its true length.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    // This is the wait status, not the bare exit code, so callers compare it with 0 only. The -1
    // above marks a pipe that could not be opened.
    return ::pclose(pipe);
}

bool HaveTool(const char* name)
{
    // The shell's own lookup finds the tool without running it, and its output is discarded
    // because only the status matters.
    std::string out;
    return RunShell(std::string("command -v ") + name + " >/dev/null 2>&1", out) == 0;
}

TEST(VrmlWriter, ShapesReadBackWithTheirColoursPointsAndFaces)
{
    const TriangleMesh a = Tetrahedron(0);
    const TriangleMesh b = Tetrahedron(5.25f);
    const TriangleMesh empty;
    ScratchDir dir;
    const std::string path = dir / "model.wrl";
    const char* message = nullptr;
    // The middle shape has no triangles and the last has colour parts outside 0 to 1, so one file
    // covers both leaving out and clamping: 2 becomes 1 and -1 becomes 0.
    ASSERT_EQ(WriteVrml(path, {{&a, 1.0f, 0.5f, 0.0f}, {&empty, 0, 0, 0}, {&b, 2.0f, -1.0f, 0.25f}},
                        message, nullptr),
              1)
        << message;
    const testing::VrmlReadFile file = testing::ReadVrmlText(Slurp(path));
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_EQ(file.shapes.size(), 2u);  // the empty mesh is left out
    EXPECT_EQ(file.shapes[0].color, (std::array<double, 3>{1.0, 0.5, 0.0}));
    EXPECT_EQ(file.shapes[1].color, (std::array<double, 3>{1.0, 0.0, 0.25}));  // clamped
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const TriangleMesh& m = s == 0 ? a : b;
        const testing::VrmlReadShape& shape = file.shapes[s];
        ASSERT_EQ(shape.points.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) {
                // Exact comparison works because coordinates such as 5.25, 6.25 and 1.5 have
                // short, exact decimal forms.
                EXPECT_EQ(shape.points[i][k], m.positions[3 * i + k]);
            }
        }
        ASSERT_EQ(shape.faces.size(), 4u);
        for (std::size_t t = 0; t < 4; ++t) {
            // Comparing the indices in order also checks the winding, since a reversed triangle
            // would list them differently.
            EXPECT_EQ(shape.faces[t], (std::vector<long>{m.triangles[3 * t], m.triangles[3 * t + 1],
                                                         m.triangles[3 * t + 2]}));
        }
        EXPECT_TRUE(testing::VrmlShapeIsClosed(shape));
    }
    // The target must be the only entry, so no temporary file may remain beside it.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.wrl"});
}

TEST(VrmlWriter, AnIndependentVrmlParserReadsTheFile)
{
    if (!HaveTool("tovrmlx3d") || !HaveTool("assimp")) {
        GTEST_SKIP() << "tovrmlx3d (package view3dscene) or assimp (assimp-utils) is not "
                        "installed: scripts/install-deps.sh installs them";
    }
    const TriangleMesh a = Tetrahedron(0);
    const TriangleMesh b = Tetrahedron(3);
    ScratchDir dir;
    const std::string path = dir / "model.wrl";
    const char* message = nullptr;
    ASSERT_EQ(WriteVrml(path, {{&a, 1, 0, 0}, {&b, 0, 0, 1}}, message, nullptr), 1) << message;
    // tovrmlx3d reports every fault of the file on its error output and skips what follows it.
    std::string out;
    const std::string x3d = dir / "model.x3d";
    // Errors go to their own file, apart from the X3D output, so that the next check can demand
    // that there were none.
    ASSERT_EQ(RunShell("tovrmlx3d '" + path + "' --encoding=xml 2>'" + (dir / "errors") + "' >'" +
                           x3d + "'",
                       out),
              0);
    EXPECT_EQ(Slurp(dir / "errors"), "");
    const std::string converted = Slurp(x3d);
    EXPECT_NE(converted.find("diffuseColor=\"1 0 0\""), std::string::npos) << converted;
    EXPECT_NE(converted.find("diffuseColor=\"0 0 1\""), std::string::npos) << converted;
    ASSERT_EQ(RunShell("assimp info '" + x3d + "' 2>&1", out), 0) << out;
    // Two tetrahedra of four triangles each make 8 faces. The strings include the padding of
    // assimp's report and must match it exactly.
    EXPECT_NE(out.find("Meshes:             2"), std::string::npos) << out;
    EXPECT_NE(out.find("Faces:              8"), std::string::npos) << out;
    // The second tetrahedron starts at x = 3 and is one unit wide, which gives the maximum 4.
    EXPECT_NE(out.find("Maximum point      (4.000000 1.000000 1.500000)"), std::string::npos)
        << out;
}

TEST(VrmlWriter, NumbersUseAPointUnderACommaLocale)
{
    // The locale has to be in place before WriteVrml runs, or the test would prove nothing about
    // number formatting.
    testing::CommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no decimal-comma locale: install the locales package (de_DE sources)";
    }
    TriangleMesh mesh = Tetrahedron(0.5f);
    ScratchDir dir;
    const std::string path = dir / "comma.wrl";
    const char* message = nullptr;
    ASSERT_EQ(WriteVrml(path, {{&mesh, 0.25f, 0.5f, 0.75f}}, message, nullptr), 1) << message;
    const std::string text = Slurp(path);
    EXPECT_NE(text.find("diffuseColor 0.25 0.5 0.75"), std::string::npos) << text;
    // This is the fourth vertex, (dx, 0, 1.5) with dx = 0.5; formatting by the locale would give
    // "0,5", which the next check rules out.
    EXPECT_NE(text.find("0.5 0 1.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("0,5"), std::string::npos) << text;
    EXPECT_TRUE(testing::ReadVrmlText(text).ok);
}

TEST(VrmlWriter, FailedWritesLeaveTheTargetAsItWas)
{
    ScratchDir dir;
    const std::string kept = dir / "kept.wrl";
    {
        // Known content lets the loop below see any change to the target. The block closes the
        // file before the first write is tried.
        std::FILE* f = std::fopen(kept.c_str(), "w");
        std::fputs("old", f);
        std::fclose(f);
    }
    ::mkdir((dir / "folder.wrl").c_str(), 0755);
    const TriangleMesh good = Tetrahedron(0);
    TriangleMesh broken = good;
    // The four vertices have indices 0 to 3, so 4 is the first that names none.
    broken.triangles.back() = 4;
    TriangleMesh infinite = good;
    // Entry 4 is the y of the second vertex; one non-finite coordinate must be enough to refuse
    // the mesh.
    infinite.positions[4] = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::string path;
        VrmlShape shape;
    };
    // Each shape holds a pointer to its mesh, so the meshes above must outlive this table.
    // /dev/full can be opened but refuses the data, which tests a failure during writing rather
    // than on opening.
    const Case cases[] = {
        {"missing folder", dir / "missing/a.wrl", {&good}},
        {"target is a folder", dir / "folder.wrl", {&good}},
        {"missing vertex", kept, {&broken}},
        {"infinite point", kept, {&infinite}},
        {"no mesh", kept, {nullptr}},
        {"full disk", "/dev/full", {&good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* message = nullptr;
        int errorNumber = -1;
        EXPECT_EQ(WriteVrml(c.path, {c.shape}, message, &errorNumber), 0);
        ASSERT_NE(message, nullptr);
        EXPECT_GT(std::strlen(message), 0u);
        // The same list after every case shows that no partial file stays behind and that the
        // missing folder is not created.
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"folder.wrl", "kept.wrl"}));
        EXPECT_EQ(Slurp(kept), "old");
    }
}

}  // namespace
}  // namespace quarvel
