// Mesh files read back with small independent readers: counts, coordinates, winding, and what a
// failed write leaves behind.
#include "output/mesh_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "output/atomic_file.h"
#include "output/number_text.h"
#include "tests/output/comma_locale.h"
#include "tests/output/obj_reader.h"

namespace quarvel {
namespace {

// A tetrahedron with outward (counter-clockwise from outside) triangles.
TriangleMesh Tetrahedron()
{
    // Seen from outside, the corners run counter-clockwise: for the first triangle 0, 2, 1 the
    // edges (0, 1, 0) and (1, 0, 0) have the cross product (0, 0, -1), pointing down and away from
    // the body.
    TriangleMesh m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.5f};
    m.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    return m;
}

std::string Slurp(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // so callers notice it by their comparisons.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::uint32_t U32(const std::string& b, size_t at)
{
    // Builds the value from little-endian bytes whatever the host's own order. The top byte is
    // widened before its shift, since shifting it as an int could run into the sign bit. The
    // caller must make sure that four bytes follow at.
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float F32(const std::string& b, size_t at)
{
    std::uint32_t bits = U32(b, at);
    float f;
    // Copies the bit pattern instead of converting the number, so the float is exactly the stored
    // one.
    std::memcpy(&f, &bits, 4);
    return f;
}

// The mesh as triangles of corner coordinates, the form all three readers produce.
using Soup = std::vector<std::array<float, 9>>;

// Spelling out the corners removes the vertex numbering but keeps the order of triangles and
// corners. Equal soups therefore also mean equal winding.
Soup SoupOf(const TriangleMesh& m)
{
    Soup s;
    for (size_t t = 0; t < m.triangles.size(); t += 3) {
        std::array<float, 9> tri;
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                tri[3 * c + k] = m.positions[3 * m.triangles[t + c] + k];
            }
        }
        s.push_back(tri);
    }
    return s;
}

Soup ReadStl(const std::string& bytes)
{
    Soup s;
    EXPECT_GE(bytes.size(), 84u);
    const std::uint32_t count = U32(bytes, 80);
    // A binary STL has an 80-byte header and a 4-byte count, then 50 bytes per triangle: 12 for
    // the normal, 36 for the corners and 2 extra. The tetrahedron takes 84 + 4 x 50 = 284 bytes.
    EXPECT_EQ(bytes.size(), 84u + 50u * count);
    for (std::uint32_t t = 0; t < count; ++t) {
        const size_t at = 84 + 50 * t;
        std::array<float, 9> tri;
        for (int i = 0; i < 9; ++i) {
            tri[i] = F32(bytes, at + 12 + 4 * i);
        }
        // The stored normal agrees with the winding.
        const float u[3] = {tri[3] - tri[0], tri[4] - tri[1], tri[5] - tri[2]};
        const float v[3] = {tri[6] - tri[0], tri[7] - tri[1], tri[8] - tri[2]};
        // The cross product of the two edges from the first corner gives the normal that the
        // winding implies. A positive dot product puts the stored normal on the same side. A
        // triangle without area would give 0 and fail, so the test meshes must not contain any.
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
        const float dot =
            n[0] * F32(bytes, at) + n[1] * F32(bytes, at + 4) + n[2] * F32(bytes, at + 8);
        EXPECT_GT(dot, 0.0f) << "triangle " << t;
        const float len = std::hypot(F32(bytes, at), F32(bytes, at + 4), F32(bytes, at + 8));
        EXPECT_NEAR(len, 1.0f, 1e-6f);
        s.push_back(tri);
    }
    return s;
}

Soup ReadObj(const std::string& text)
{
    const testing::ObjMesh obj = testing::ReadObj(text);
    Soup s;
    for (const auto& face : obj.faces) {
        // The shared reader hands over face indices that count from 0, so they index its positions
        // directly. Narrowing to float makes the corners comparable with the mesh's own.
        std::array<float, 9> tri;
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                tri[3 * c + k] = static_cast<float>(obj.positions[3 * face[c] + k]);
            }
        }
        s.push_back(tri);
    }
    return s;
}

Soup ReadPly(const std::string& bytes, size_t& vertexCount)
{
    Soup s;
    const size_t end = bytes.find("end_header\n");
    EXPECT_NE(end, std::string::npos);
    const std::string header = bytes.substr(0, end);
    // rfind with position 0 can match just at the start, so this checks that the header begins
    // with these two lines.
    EXPECT_EQ(header.rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);
    size_t vertices = 0, faces = 0;
    std::sscanf(header.c_str() + header.find("element vertex"), "element vertex %zu", &vertices);
    std::sscanf(header.c_str() + header.find("element face"), "element face %zu", &faces);
    EXPECT_NE(header.find("property list uchar uint vertex_indices"), std::string::npos);
    size_t at = end + std::strlen("end_header\n");
    // A vertex is three floats, 12 bytes; a face is a count byte and three 4-byte indices, 13
    // bytes. For the tetrahedron that is 48 + 52 = 100 bytes after the header.
    EXPECT_EQ(bytes.size(), at + 12 * vertices + 13 * faces);
    std::vector<float> v;
    for (size_t i = 0; i < 3 * vertices; ++i, at += 4) {
        v.push_back(F32(bytes, at));
    }
    for (size_t f = 0; f < faces; ++f) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 3);
        at += 1;
        std::array<float, 9> tri;
        // The offset advances with the corner, so after three corners it stands at the next face's
        // count byte.
        for (int c = 0; c < 3; ++c, at += 4) {
            const std::uint32_t i = U32(bytes, at);
            EXPECT_LT(i, vertices);
            for (int k = 0; k < 3; ++k) {
                tri[3 * c + k] = v[3 * i + k];
            }
        }
        s.push_back(tri);
    }
    vertexCount = vertices;
    return s;
}

TEST(MeshWriter, EachFormatReadsBackAsWritten)
{
    TriangleMesh mesh = Tetrahedron();
    // The float nearest to this literal prints as 0.123456791 at nine digits, the text looked for
    // in the OBJ file below. It is set before want is built, so the comparison includes it.
    mesh.positions[0] = 0.123456789f;  // nine digits bring every float back exactly
    const Soup want = SoupOf(mesh);
    for (const char* ext : {"stl", "obj", "ply"}) {
        SCOPED_TRACE(ext);
        const std::string path = ::testing::TempDir() + "tetra." + ext;
        MeshFormat format;
        ASSERT_EQ(MeshFormatFromPath(path, format), 1);
        const char* message = nullptr;
        ASSERT_EQ(WriteMesh(path, format, mesh, message, nullptr), 1) << message;
        const std::string bytes = Slurp(path);
        Soup got;
        if (format == MeshFormat::kStl) {
            got = ReadStl(bytes);
        } else if (format == MeshFormat::kObj) {
            got = ReadObj(bytes);
            EXPECT_NE(bytes.find("v 0.123456791 0 0\n"), std::string::npos);
        } else {
            size_t vertices = 0;
            got = ReadPly(bytes, vertices);
            // The corners share their vertices: four are stored, not one for each of the twelve
            // triangle corners.
            EXPECT_EQ(vertices, 4u);
        }
        EXPECT_EQ(got, want);
        std::remove(path.c_str());
    }
}

// A wavy sheet of rows x columns vertices, two triangles per square: many blocks of vertices and
// of triangles for the writer to share out.
TriangleMesh Sheet(int rows, int columns)
{
    // Vertices are laid down row by row, so the one below vertex a is a + columns. With 3 columns,
    // the square at row 0, column 1 has a = 1, b = 2, d = 4 and e = 5 and gives the triangles 1 2
    // 5 and 1 5 4. A single row or column has no squares and so no triangles.
    TriangleMesh m;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            m.positions.insert(m.positions.end(),
                               {0.37f * c, -1.3f * r, std::sin(0.1f * c) * std::cos(0.07f * r)});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = static_cast<std::uint32_t>(r * columns + c);
            const std::uint32_t b = a + 1, d = a + static_cast<std::uint32_t>(columns), e = d + 1;
            m.triangles.insert(m.triangles.end(), {a, b, e, a, e, d});
        }
    }
    return m;
}

TEST(MeshWriter, LargeMeshesAreTheSameBytesOnAnyNumberOfThreads)
{
    // 90000 vertices and 178802 triangles: several blocks of each, a last block of each that is
    // not full, and files of 5 to 9 MB, for which the writer's ring of 1 MB windows comes round
    // several times.
    const TriangleMesh mesh = Sheet(300, 300);
    const Soup want = SoupOf(mesh);
    for (const char* ext : {"stl", "obj", "ply"}) {
        SCOPED_TRACE(ext);
        const std::string path = ::testing::TempDir() + "sheet." + ext;
        MeshFormat format;
        ASSERT_EQ(MeshFormatFromPath(path, format), 1);
        std::string first;
        // The single-threaded file comes first: it is read back in full and becomes the reference.
        // The other thread counts need just a byte comparison, which also covers headers and
        // number formatting.
        for (int threads : {1, 2, 5, 16}) {
            SCOPED_TRACE(threads);
            const char* message = nullptr;
            ASSERT_EQ(WriteMesh(path, format, mesh, message, nullptr, threads), 1) << message;
            const std::string bytes = Slurp(path);
            if (first.empty()) {
                first = bytes;
                size_t vertices = 0;
                const Soup got = format == MeshFormat::kStl   ? ReadStl(bytes)
                                 : format == MeshFormat::kObj ? ReadObj(bytes)
                                                              : ReadPly(bytes, vertices);
                EXPECT_EQ(got, want);
            } else {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of file
                // contents.
                EXPECT_TRUE(bytes == first);
            }
        }
        std::remove(path.c_str());
    }
}

TEST(MeshWriter, AWriteFailingMidwayEndsEveryThread)
{
    // A device that refuses every write: the first block already fails, while the helpers have
    // blocks formatted and more waiting for room.
    const std::string link = ::testing::TempDir() + "mesh_writer_full.ply";
    // A link left by an interrupted run would make symlink fail, as it does not replace an
    // existing name.
    std::remove(link.c_str());
    ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
    const TriangleMesh mesh = Sheet(150, 200);
    for (int threads : {1, 8}) {
        const char* message = nullptr;
        // Returning at all is part of the test: a helper still waiting for room after the failure
        // would keep the call from ending.
        EXPECT_EQ(WriteMesh(link, MeshFormat::kPly, mesh, message, nullptr, threads), 0);
        ASSERT_NE(message, nullptr);
    }
    // Removes the link itself, not the device it points to.
    std::remove(link.c_str());
}

TEST(MeshWriter, EmptyMeshGivesValidFiles)
{
    const TriangleMesh empty;
    for (const char* ext : {"stl", "obj", "ply"}) {
        SCOPED_TRACE(ext);
        const std::string path = ::testing::TempDir() + "empty." + ext;
        MeshFormat format;
        ASSERT_EQ(MeshFormatFromPath(path, format), 1);
        const char* message = nullptr;
        ASSERT_EQ(WriteMesh(path, format, empty, message, nullptr), 1);
        // With no triangles the readers' size checks still apply: the STL must be exactly 84 bytes
        // with a count of 0, and the PLY must end right after its header.
        const std::string bytes = Slurp(path);
        size_t vertices = 1;
        const Soup got = format == MeshFormat::kStl   ? ReadStl(bytes)
                         : format == MeshFormat::kObj ? ReadObj(bytes)
                                                      : ReadPly(bytes, vertices);
        EXPECT_TRUE(got.empty());
        std::remove(path.c_str());
    }
}

TEST(MeshWriter, FormatFollowsTheExtension)
{
    struct Case
    {
        const char* path;
        int ok;
        MeshFormat format;
    };
    // The extension is matched without regard to case and must be the whole text after the last
    // dot of the file name. "stl" has no dot at all, and in "dir.stl/mesh" the dot belongs to the
    // folder.
    for (const Case& c :
         {Case{"a.stl", 1, MeshFormat::kStl}, Case{"dir/a.OBJ", 1, MeshFormat::kObj},
          Case{"a.b.Ply", 1, MeshFormat::kPly}, Case{"a.stlx", 0, MeshFormat::kStl},
          Case{"stl", 0, MeshFormat::kStl}, Case{"dir.stl/mesh", 0, MeshFormat::kStl}}) {
        SCOPED_TRACE(c.path);
        MeshFormat format = MeshFormat::kStl;
        EXPECT_EQ(MeshFormatFromPath(c.path, format), c.ok);
        // On a refused path just the return value is checked; what the output parameter holds then
        // is left open.
        if (c.ok) {
            EXPECT_EQ(format, c.format);
        }
    }
}

// Names in dir, to see that no temporary file stayed behind.
std::vector<std::string> List(const std::string& dir)
{
    // readdir promises no order, so a caller expecting several names has to sort them. A folder
    // that cannot be opened gives an empty list.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

TEST(MeshWriter, FailedWritesLeaveNothingBehind)
{
    const std::string dir = ::testing::TempDir() + "mesh_writer_failures";
    ::mkdir(dir.c_str(), 0755);
    const std::string kept = dir + "/kept.stl";
    std::ofstream(kept) << "old contents";
    ::mkdir((dir + "/subdir.obj").c_str(), 0755);

    TriangleMesh broken = Tetrahedron();
    // The tetrahedron has vertices 0 to 3. The bad index is the very last one, so all the
    // triangles before it are valid and a check of the first few would miss it.
    broken.triangles.back() = 4;  // no such vertex

    struct Case
    {
        const char* name;
        std::string path;
        const TriangleMesh* mesh;
    };
    const TriangleMesh good = Tetrahedron();
    for (const Case& c : {Case{"folder does not exist", dir + "/missing/a.stl", &good},
                          Case{"target is a folder", dir + "/subdir.obj", &good},
                          Case{"index out of range keeps the old file", kept, &broken}}) {
        SCOPED_TRACE(c.name);
        MeshFormat format;
        ASSERT_EQ(MeshFormatFromPath(c.path, format), 1);
        const char* message = nullptr;
        EXPECT_EQ(WriteMesh(c.path, format, *c.mesh, message, nullptr), 0);
        ASSERT_NE(message, nullptr);
        EXPECT_GT(std::strlen(message), 0u);
        std::vector<std::string> names = List(dir);
        std::sort(names.begin(), names.end());
        // The expected list holds the two entries made above and nothing else, so a temporary file
        // from a failed write would show up here.
        EXPECT_EQ(names, (std::vector<std::string>{"kept.stl", "subdir.obj"}));
        EXPECT_EQ(Slurp(kept), "old contents");
    }
    std::remove(kept.c_str());
    ::rmdir((dir + "/subdir.obj").c_str());
    ::rmdir(dir.c_str());
}

// A file that cannot grow to the mesh's size (a limit on file sizes stands in for a full disk,
// past the blocks set aside for the mesh): the write fails with the system's error and the old
// file stays, with no temporary file left beside it.
TEST(MeshWriter, AFileThatCannotGrowKeepsTheOldOne)
{
    const std::string dir = ::testing::TempDir() + "mesh_writer_limit";
    ::mkdir(dir.c_str(), 0755);
    // The sheet has 30000 vertices and 59302 triangles; as STL that makes 2965184 bytes, far
    // beyond the limit of 64 KiB set below.
    const TriangleMesh mesh = Sheet(150, 200);  // a few megabytes in every format
    for (const char* name : {"kept.stl", "kept.obj", "kept.ply"}) {
        SCOPED_TRACE(name);
        const std::string kept = dir + "/" + name;
        std::ofstream(kept) << "old contents";
        MeshFormat format;
        ASSERT_EQ(MeshFormatFromPath(kept, format), 1);
        // A lowered hard limit cannot be raised again by an ordinary process, so the limit is set
        // in a child and the test program keeps its own.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // By default this signal would kill the child at the limit. Ignored, it lets the write
            // return EFBIG, the error the child checks for.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64 << 10, 64 << 10};
            const char* message = nullptr;
            int error = 0;
            // If setrlimit fails, WriteMesh is not called and message stays null, so the child
            // exits with 1 instead of passing by accident. It leaves through _exit, which skips
            // the exit handlers and buffers inherited from the test program.
            const int ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                           WriteMesh(kept, format, mesh, message, &error, 4);
            ::_exit(!ok && message != nullptr && error == EFBIG ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by a signal must not pass either, so the normal exit is checked before its
        // status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Slurp(kept), "old contents");
        // Each round removes its file at the end, so the folder holds just the current name.
        EXPECT_EQ(List(dir), std::vector<std::string>{name});
        std::remove(kept.c_str());
    }
    ::rmdir(dir.c_str());
}

TEST(NumberText, WritesNineSignificantDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // 0.1f becomes 0.10000000149 as a double, so nine digits show its rounding error. 123456789012
    // loses its last three digits and changes to exponent form. The last case is the longest text
    // here, 16 characters that have to fit the buffer with their terminator.
    for (const Case& c : {Case{0, "0"}, Case{-1.5, "-1.5"}, Case{0.1f, "0.100000001"},
                          Case{123456789012.0, "1.23456789e+11"}, Case{1e-300, "1e-300"},
                          Case{-1.7976931348623157e308, "-1.79769313e+308"}}) {
        SCOPED_TRACE(c.text);
        char text[kNumberTextSize];
        // The result is the length without the terminating zero.
        EXPECT_EQ(NumberText(c.value, text), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
}

TEST(MeshWriter, ObjNumbersUseAPointUnderACommaLocale)
{
    testing::CommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no decimal-comma locale: install the locales package (de_DE sources)";
    }
    TriangleMesh mesh = Tetrahedron();
    // 0.5 and -2.25 are exact in binary, so their text is short, and a decimal comma would be the
    // one reason for a difference.
    mesh.positions[0] = 0.5f;
    mesh.positions[1] = -2.25f;
    testing::ScratchDir dir;
    const std::string path = dir / "comma.obj";
    const char* message = nullptr;
    ASSERT_EQ(WriteMesh(path, MeshFormat::kObj, mesh, message, nullptr), 1) << message;
    const std::string text = Slurp(path);
    EXPECT_NE(text.find("v 0.5 -2.25 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("v 0 0 1.5\n"), std::string::npos) << text;
    // No comma may appear anywhere in the file, which covers the numbers not looked up above.
    EXPECT_EQ(text.find(','), std::string::npos) << text;
}

TEST(AtomicFile, TargetChangesOnlyOnCommit)
{
    const std::string path = ::testing::TempDir() + "atomic.txt";
    std::ofstream(path) << "old";
    {
        AtomicFile file;
        ASSERT_EQ(file.Open(path), 1);
        ASSERT_EQ(file.Printf("new %d", 42), 1);
        // The text was accepted by Printf, but until Commit a reader of the path must still see
        // the old contents.
        EXPECT_EQ(Slurp(path), "old");
        // Destroyed without Commit: the write is abandoned.
    }
    EXPECT_EQ(Slurp(path), "old");
    AtomicFile file;
    ASSERT_EQ(file.Open(path), 1);
    // A long argument checks that Printf does not cut its text to some small buffer: 1000
    // characters plus "|7" must arrive as 1002 bytes.
    std::string big(1000, 'x');
    ASSERT_EQ(file.Printf("%s|%d", big.c_str(), 7), 1);
    ASSERT_EQ(file.Commit(), 1);
    EXPECT_EQ(Slurp(path), big + "|7");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace quarvel
