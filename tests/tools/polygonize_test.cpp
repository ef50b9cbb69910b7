// quarvel-cli polygonize, run as a user would: the raw polygon stream, the mesh files, and the
// ways a run can be refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/output/obj_reader.h"
#include "tests/tools/cli_run.h"

namespace quarvel::testing {
namespace {

const char kSource[] =
    "ball(x[3],a[0]) {\n"
    "  ball = 0.5 - x[1]^2 - x[2]^2 - x[3]^2;\n"
    "}\n"
    "Sphere(x[3],a[0]) {\n"
    "  sphere = 25 - (x[1] - 0.3)^2 - (x[2] + 0.2)^2 - (x[3] - 0.1)^2;\n"
    "}\n"
    "flat(x[2],a[0]) {\n"
    "  flat = 1 - x[1]^2 - x[2]^2;\n"
    "}\n";

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The polygons of a --polygons file, each as its list of numbers after the count.
std::vector<std::vector<double>> ReadPolygons(const std::string& text)
{
    std::vector<std::vector<double>> polygons;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int n = 0;
        ls >> n;
        EXPECT_TRUE(n == 3 || n == 4) << line;
        std::vector<double> v;
        double d;
        while (ls >> d) {
            v.push_back(d);
        }
        EXPECT_EQ(v.size(), static_cast<size_t>(3 * n)) << line;
        polygons.push_back(v);
    }
    return polygons;
}

class PolygonizeCommand : public ::testing::Test
{
protected:
    // One source file per test: CTest runs the tests of this fixture at the same time.
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_file = WriteTempFile("polygonize_" + test + ".qv", kSource);
    }
    CliResult Polygonize(const std::string& args)
    {
        return RunCli("polygonize " + m_file + " " + args);
    }
    // Per process: another run of these tests (another build's) may use the same folder at once.
    std::string Temp(const std::string& name)
    {
        return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    }
    std::string m_file;
};

// Eight cells around a ball whose only inside grid point is the centre: one triangle per cell,
// in sweep order, each walked from the same edges of its cell.
TEST_F(PolygonizeCommand, RawPolygonsInEmissionOrder)
{
    const std::string out = Temp("ball_polygons.txt");
    CliResult r = Polygonize("--grid 2,2,2 --box -1,-1,-1,1,1,1 --polygons " + out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "polygons 8 triangles 8 quads 0\n");
    EXPECT_EQ(r.err, "");  // no progress when standard error is not a terminal
    const std::string text = Slurp(out);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "3 -0.5 0 0 0 -0.5 0 0 0 -0.5\n");
    const auto polygons = ReadPolygons(text);
    ASSERT_EQ(polygons.size(), 8u);
    // The second cell is one step along x: its triangle lies on the side x >= 0.
    for (size_t i = 0; i < 9; i += 3) {
        EXPECT_GE(polygons[1][i], 0.0);
        EXPECT_LE(polygons[1][i + 1], 0.0);
    }
    std::remove(out.c_str());
}

// Every vertex lies on a grid edge, so two of its coordinates are grid values of their own axes:
// with cells of 5, 2.5 and 1.25 along x, y and z, a mixed-up pairing of the counts shows.
TEST_F(PolygonizeCommand, GridCountsBelongToTheirAxes)
{
    const std::string out = Temp("sphere_grid.txt");
    CliResult r = Polygonize("--object SPHERE --grid 4,8,16 --polygons " + out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto polygons = ReadPolygons(Slurp(out));
    ASSERT_FALSE(polygons.empty());
    const double cell[3] = {5.0, 2.5, 1.25};
    for (const auto& p : polygons) {
        for (size_t i = 0; i < p.size(); i += 3) {
            int onGrid = 0;
            for (int k = 0; k < 3; ++k) {
                const double steps = (p[i + k] + 10.0) / cell[k];
                onGrid += std::fabs(steps - std::round(steps)) < 1e-6;
            }
            ASSERT_GE(onGrid, 2) << p[i] << " " << p[i + 1] << " " << p[i + 2];
        }
    }
    // An own box moves the grid with it: everything found lies inside it.
    r = Polygonize("--object sphere --box 0,0,0,6,6,6 --grid 12,12,12 --polygons " + out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& p : ReadPolygons(Slurp(out))) {
        for (double v : p) {
            ASSERT_GE(v, 0.0);
            ASSERT_LE(v, 6.0);
        }
    }
    std::remove(out.c_str());
}

// The OBJ mesh of the sphere: closed, every triangle facing outward, of the sphere's volume.
TEST_F(PolygonizeCommand, MeshIsClosedAndFacesOutward)
{
    const std::string obj = Temp("sphere_mesh.obj");
    CliResult r = Polygonize("--object sphere -o " + obj);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    long long polygons = 0, triangles = 0, quads = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "polygons %lld triangles %lld quads %lld", &polygons,
                          &triangles, &quads),
              3);
    EXPECT_EQ(polygons, triangles + quads);

    const ObjMesh mesh = ReadObj(Slurp(obj));
    const std::vector<double>& v = mesh.positions;
    const std::vector<std::array<size_t, 3>>& faces = mesh.faces;
    // Quadrilaterals become two triangles; welding may only drop slivers.
    EXPECT_LE(static_cast<long long>(faces.size()), triangles + 2 * quads);
    EXPECT_GE(static_cast<long long>(faces.size()), (triangles + 2 * quads) * 95 / 100);

    std::map<std::pair<size_t, size_t>, int> directed;
    double volume = 0;
    for (const auto& f : faces) {
        for (int e = 0; e < 3; ++e) {
            ++directed[{f[e], f[(e + 1) % 3]}];
        }
        const double* a = &v[3 * f[0]];
        const double* b = &v[3 * f[1]];
        const double* c = &v[3 * f[2]];
        const double n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                             (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                             (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
        EXPECT_GT(n[0] * (a[0] - 0.3) + n[1] * (a[1] + 0.2) + n[2] * (a[2] - 0.1), 0.0);
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6.0;
    }
    for (const auto& [edge, uses] : directed) {
        ASSERT_EQ(uses, 1);
        ASSERT_EQ(directed.count({edge.second, edge.first}), 1u) << "open edge";
    }
    EXPECT_NEAR(volume / (4.0 / 3.0 * std::acos(-1.0) * 125.0), 1.0, 0.03);

    // The other two formats hold the same triangles.
    for (const char* ext : {"stl", "ply"}) {
        const std::string path = Temp(std::string("sphere_mesh.") + ext);
        r = Polygonize("--object sphere -o " + path);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = Slurp(path);
        if (ext[0] == 's') {
            EXPECT_EQ(bytes.size(), 84 + 50 * faces.size());
        } else {
            EXPECT_NE(bytes.find("element face " + std::to_string(faces.size()) + "\n"),
                      std::string::npos);
        }
        std::remove(path.c_str());
    }
    std::remove(obj.c_str());
}

TEST_F(PolygonizeCommand, RefusesBadRequests)
{
    struct Case
    {
        const char* args;
        int exitCode;
        const char* err;  // part of standard error
    };
    const Case cases[] = {
        {"--grid 1,25,25", 2, "--grid takes three whole numbers"},
        {"--grid 25,25", 2, "--grid takes three whole numbers"},
        {"--grid 25,25,25,25", 2, "--grid takes three whole numbers"},
        {"--grid 4097,2,2", 2, "--grid takes three whole numbers"},
        {"--box 0,0,0,1,1", 2, "--box takes six numbers"},
        {"--box 0,0,0,1,nan,1", 2, "--box takes six numbers"},
        {"--box 0,0,1,1,1,1", 2, "each minimum below its maximum"},
        {"--eps 1", 2, "--eps must be above 0 and below 1"},
        {"--alpha 2", 2, "--alpha must be from -1 to 1"},
        {"-o mesh.vrml", 2, "-o takes a file ending in .stl, .obj or .ply"},
        {"--polygons", 2, "--polygons takes one value"},
        {"--frobnicate", 2, "unknown option '--frobnicate'"},
        {"--object nothing", 2, "no object named 'nothing'"},
        {"--object flat", 2, "is not a solid"},
        {"--threads 0", 2, "--threads takes a whole number from 1 to 256"},
        {"--threads 257", 2, "--threads takes a whole number from 1 to 256"},
        {"--threads 2x", 2, "--threads takes a whole number from 1 to 256"},
        {"--threads 2 --threads 3", 2, "--threads takes a whole number from 1 to 256"},
        {"--sampling fast", 2, "--sampling takes rows or points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliResult r = Polygonize(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }

    CliResult r = RunCli("polygonize " + Temp("no_such_file.qv"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot read file"), std::string::npos) << r.err;

    const std::string broken =
        WriteTempFile("polygonize_broken.qv", "f(x[3],a[0]) {\n  f = ;\n}\n");
    r = RunCli("polygonize " + broken);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(broken + ":2:"), std::string::npos) << r.out;
}

// The thread count, the sampling and pruning never change what is written: the polygon file and
// the mesh file are byte-identical, for a shape with a loop and a condition that fails at some
// points.
TEST_F(PolygonizeCommand, ThreadsAndSamplingLeaveTheOutputsByteIdentical)
{
    const std::string source =
        WriteTempFile("polygonize_threads.qv",
                      "knot(x[3],a[0]) {\n"
                      "  s = 0; i = 1;\n"
                      "  while i <= 3 loop s = s + x[i]^2; i = i + 1; endloop;\n"
                      "  if x[3] > 0 then r = 20 - s; else r = 14 - s + x[1]; endif;\n"
                      "  knot = r + 3 / x[2] + sqrt(60 - s);\n"
                      "}\n");
    const std::string options[] = {"--threads 1 --sampling points --no-prune",
                                   "--threads 1 --sampling points",
                                   "--threads 1",
                                   "--threads 8",
                                   "--threads 8 --sampling points --no-prune",
                                   "--threads 8 --sampling points",
                                   ""};
    std::string polygons, mesh, warning;
    for (const std::string& o : options) {
        SCOPED_TRACE(o);
        const std::string out = Temp("threads_polygons.txt");
        const std::string ply = Temp("threads_mesh.ply");
        CliResult r = RunCli("polygonize " + source + " --grid 24,20,28 " + o + " --polygons " +
                             out + " -o " + ply);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (polygons.empty()) {
            polygons = Slurp(out);
            mesh = Slurp(ply);
            warning = r.err;
            EXPECT_GT(polygons.size(), 1000u);
            // The division by x[2] fails on the plane y = 0, the square root beyond s = 60: the
            // user is told how many points failed, the same count for every way of sampling.
            EXPECT_NE(warning.find("the function failed to evaluate at "), std::string::npos);
            EXPECT_NE(warning.find(" of 15225 grid points; they count as outside\n"),
                      std::string::npos)
                << warning;
        } else {
            EXPECT_TRUE(Slurp(out) == polygons);
            EXPECT_TRUE(Slurp(ply) == mesh);
            EXPECT_EQ(r.err, warning);
        }
        std::remove(out.c_str());
        std::remove(ply.c_str());
    }
}

std::vector<std::string> List(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PolygonizeCommand, UnwritableOutputsExitThreeAndLeaveNoFile)
{
    const std::string dir = Temp("polygonize_unwritable");
    ::mkdir(dir.c_str(), 0755);
    std::remove((dir + "/good.txt").c_str());
    ::mkdir((dir + "/taken.stl").c_str(), 0755);  // a folder where the file should go
    const std::string cases[] = {
        "-o " + dir + "/missing/mesh.stl",
        "--polygons " + dir + "/missing/polygons.txt",
        "-o " + dir + "/taken.stl",
        "--polygons " + dir + "/taken.stl",
        // One good and one bad output: neither is written.
        "--polygons " + dir + "/good.txt -o " + dir + "/taken.stl",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        CliResult r = Polygonize(args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find(dir), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(List(dir), std::vector<std::string>{"taken.stl"});
    }
    ::rmdir((dir + "/taken.stl").c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace quarvel::testing
