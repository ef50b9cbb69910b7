// The mesh export of a polygonized model: a ball polygonized again as quarvel-cli does it, placed
// by the object's transform, written as STL (admesh must find it closed and outward), VRML (our
// reader: closed, coloured) and OBJ/PLY; and the transform on its own.
#include "output/ui/export/model_mesh_export.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "tests/model/model_fixture.h"
#include "tests/output/test_files.h"
#include "tests/output/vrml_reader.h"

namespace quarvel {
namespace {

using testing::ScratchDir;
using testing::Slurp;

// The value is zero where x[1]^2 + x[2]^2 + x[3]^2 = 16, a sphere of radius 4 about the origin.
// The bounds and the volume expected below follow from that radius.
constexpr char kBall[] = "ball(x[3], a[0]) { ball = 16 - x[1]^2 - x[2]^2 - x[3]^2; }";

// Collects only standard output, so callers that need error text add 2>&1 to the command. The
// result is pclose's wait status, 0 for a clean exit, or -1 when no pipe could be opened.
int RunShell(const std::string& command, std::string& out)
{
    out.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    return ::pclose(pipe);
}

// The integer after label in admesh's report, or -1.
long AdmeshValue(const std::string& report, const std::string& label)
{
    const std::size_t at = report.find(label);
    if (at == std::string::npos) {
        return -1;
    }
    // Skips the padding between label and number: in "Number of parts   :  2" the scan stops at
    // the 2, where strtol starts.
    std::size_t i = at + label.size();
    while (i < report.size() && (report[i] == ' ' || report[i] == ':')) {
        ++i;
    }
    return std::strtol(report.c_str() + i, nullptr, 10);
}

class ModelMeshExportTest : public ::testing::Test
{
protected:
    // Names follow the model's count, so successive balls are "ball0", "ball1" and so on. The
    // object is returned so that a test can still set its colour and scale before the export.
    CModelObject* AddBall(float dx)
    {
        CompiledObjectPtr f = test::Compile(kBall, "ball");
        CModelObject* object =
            model.AddCompiledObject("ball" + std::to_string(model.Count()), "", *f);
        EXPECT_NE(object, nullptr);
        for (int& count : object->gridLines) {
            count = 32;
        }
        if (object != nullptr) {
            object->transform.translate[0] = dx;
        }
        return object;
    }
    CModel model;
    ScratchDir dir;
};

TEST_F(ModelMeshExportTest, BallsAreClosedOutwardAndPlacedByTheirTransform)
{
    AddBall(0)->polygonizeColor = {255, 0, 0};
    CModelObject* second = AddBall(20);
    second->polygonizeColor = {0, 0, 255};
    second->transform.scale[0] = -0.5f;  // mirrored scales are taken by their size

    std::vector<ExportObjectMesh> meshes;
    const char* message = nullptr;
    ASSERT_EQ(BuildExportMeshes(model, 0, 0, 0, 0, meshes, message), 1) << message;
    ASSERT_EQ(meshes.size(), 2u);
    // The start values lie far outside both balls, so the first vertex replaces them.
    float xmin[2] = {1e9f, 1e9f};
    float xmax[2] = {-1e9f, -1e9f};
    for (int k = 0; k < 2; ++k) {
        // triangles holds three vertex indices per triangle, so more than 300 entries means over
        // 100 triangles.
        ASSERT_GT(meshes[k].mesh.triangles.size(), 300u);
        // Positions are stored flat as x, y, z; a step of 3 visits the x values only.
        for (std::size_t v = 0; v < meshes[k].mesh.positions.size(); v += 3) {
            xmin[k] = std::min(xmin[k], meshes[k].mesh.positions[v]);
            xmax[k] = std::max(xmax[k], meshes[k].mesh.positions[v]);
        }
    }
    EXPECT_NEAR(xmin[0], -4, 0.1);
    EXPECT_NEAR(xmax[0], 4, 0.1);
    // The scale of -0.5 counts as 0.5, so the half width 4 becomes 2 and the ball spans 20 - 2 to
    // 20 + 2.
    EXPECT_NEAR(xmin[1], 18, 0.1);
    EXPECT_NEAR(xmax[1], 22, 0.1);
    EXPECT_EQ(meshes[1].color.blue, 255);
    // The model itself was not prepared or changed.
    EXPECT_FALSE(model.objects[0]->IsPrepared());

    const std::string wrl = dir / "balls.wrl";
    ASSERT_EQ(WriteExportMeshes(wrl, ExportMeshKind::kVrml, meshes, message, nullptr), 1);
    const testing::VrmlReadFile file = testing::ReadVrmlText(Slurp(wrl));
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_EQ(file.shapes.size(), 2u);
    EXPECT_EQ(file.shapes[0].color, (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(file.shapes[1].color, (std::array<double, 3>{0, 0, 1}));
    for (const auto& shape : file.shapes) {
        EXPECT_TRUE(testing::VrmlShapeIsClosed(shape));
    }

    const std::string stl = dir / "balls.stl";
    ASSERT_EQ(WriteExportMeshes(stl, ExportMeshKind::kStl, meshes, message, nullptr), 1);
    const std::size_t triangles =
        (meshes[0].mesh.triangles.size() + meshes[1].mesh.triangles.size()) / 3;
    // Binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle, so 100 triangles
    // would take 5084 bytes.
    EXPECT_EQ(Slurp(stl).size(), 84 + 50 * triangles);
    for (ExportMeshKind kind : {ExportMeshKind::kObj, ExportMeshKind::kPly}) {
        EXPECT_EQ(WriteExportMeshes(dir / "balls.mesh", kind, meshes, message, nullptr), 1);
    }

    std::string report;
    // Only the admesh checks below depend on the tool; everything above has already run when the
    // test is skipped.
    if (RunShell("command -v admesh >/dev/null 2>&1", report) != 0) {
        GTEST_SKIP() << "admesh is not installed: scripts/install-deps.sh installs it";
    }
    ASSERT_EQ(RunShell("admesh '" + stl + "' 2>&1", report), 0) << report;
    // The balls span x from -4 to 4 and from 18 to 22, so they never touch and count as two parts.
    // admesh repairs what it loads, so the zero counts below show that it had nothing to mend.
    EXPECT_EQ(AdmeshValue(report, "Number of parts"), 2) << report;
    EXPECT_EQ(AdmeshValue(report, "Edges fixed"), 0) << report;
    EXPECT_EQ(AdmeshValue(report, "Facets reversed"), 0) << report;
    EXPECT_EQ(AdmeshValue(report, "Backwards edges"), 0) << report;
    EXPECT_EQ(AdmeshValue(report, "Facets added"), 0) << report;
    EXPECT_EQ(AdmeshValue(report, "Total disconnected facets"), 0) << report;
    EXPECT_EQ(AdmeshValue(report, "Number of facets"), static_cast<long>(triangles)) << report;
    // Outward: the volume is positive and near that of a ball of radius 4 plus one of 4 x 4 x 2.
    const std::size_t at = report.find("Volume");
    ASSERT_NE(at, std::string::npos) << report;
    const double volume = std::strtod(report.c_str() + report.find(':', at) + 1, nullptr);
    // Half axes 4, 4, 4 give the product 64 and 2, 4, 4 give 32, so about 402 is expected. The 5
    // percent leaves room for flat facets standing in for curved surfaces.
    const double expected = 4.0 / 3.0 * M_PI * (64 + 32);
    EXPECT_NEAR(volume, expected, 0.05 * expected) << report;
}

TEST(ModelMeshTransform, TurnsAboutXThenYThenZThenMoves)
{
    struct Case
    {
        const char* name;
        CTransform transform;
        float expected[3];  // where (1, 2, 3) goes
    };
    CTransform rx, ry, rz, all, scale;
    rx.rotate[0] = 90;
    ry.rotate[1] = 90;
    rz.rotate[2] = 90;
    // Both turns together show the order: X takes (1, 2, 3) to (1, -3, 2), Z takes that to (3, 1,
    // 2), and the move gives (13, 1, 2). With Z first the result would be (8, -3, 1).
    all.rotate[0] = 90;
    all.rotate[2] = 90;
    all.translate[0] = 10;
    scale.scale[1] = -3;
    const Case cases[] = {
        {"about X", rx, {1, -3, 2}},          {"about Y", ry, {3, 2, -1}},
        {"about Z", rz, {-2, 1, 3}},          {"X, then Z, then moved", all, {13, 1, 2}},
        {"scaled by size", scale, {1, 6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleMesh mesh;
        // A single vertex without triangles is enough, since only positions are compared.
        mesh.positions = {1, 2, 3};
        TransformExportMesh(c.transform, mesh);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(mesh.positions[k], c.expected[k], 1e-5);
        }
    }
}

}  // namespace
}  // namespace quarvel
