// The mesh files of every example, byte for byte: each example's first object at 30 x 34 x 38
// cells, written as STL, OBJ and PLY on one, three and eight threads, against the digests
// (64-bit FNV-1a) of the files as the one-thread weld and orientation wrote them. The welded,
// oriented mesh must not depend on how the work is shared out, and a change that moves a byte of
// these files (an example edited, the polygonizer or a writer changed) must come with new
// digests on purpose.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "tests/tools/cli_run.h"

namespace quarvel::testing {
namespace {

std::uint64_t Fnv1a(const std::string& bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ExampleMeshes
{
    const char* example;
    std::uint64_t stl, obj, ply;
};

const ExampleMeshes kExamples[] = {
    {"bezier_cookie", 0x6cdbfe9045c7bd95ull, 0x102eb62272cd789cull, 0x30c66f7f175f2a11ull},
    {"bezier_pillow", 0xb18ddee1a8f27917ull, 0x7a25bbbfcf0692e3ull, 0x307843b7472aa7e0ull},
    {"blended_cross", 0xeee7a2f40fae08eaull, 0x8317ebd0074a2badull, 0x77d59166b9a57741ull},
    {"blob_molecule", 0xb601c7c134efa21full, 0xa4a9b35ab2488c01ull, 0x2b5ff3f1875a1cbfull},
    {"bspline_jack", 0x76ed6cfa100553b6ull, 0xb4b53ca87db42cffull, 0xac35ad0feabd1ab2ull},
    {"chain_links", 0x1eb0d87915be8ff8ull, 0xa895a4384306dd30ull, 0xb501aab799f3561cull},
    {"conv_ring_and_tetrahedron", 0x5a5cf828b47ffe63ull, 0xfefd536037303b8bull,
     0x0a8cd234b78b827cull},
    {"conv_stick_figure", 0xb3f146e6afcad65aull, 0x870fd30a9fb7985eull, 0x95f0dec52bc7e5fbull},
    {"conv_triangle_fan", 0xd24e2eee631b8694ull, 0xa566af92799c050full, 0xb2e0d5078a137e88ull},
    {"drilled_cube", 0x69a042ff5a00beb4ull, 0xab501fc563671b5eull, 0xdd1457b030f383e2ull},
    {"elliptic_lamp", 0x1057066e30383c06ull, 0x0b84865081955f68ull, 0xc36b821e22dba965ull},
    {"goblet", 0x24bdd33ae0aa934full, 0x332e0605f555c54dull, 0x2b92790dec3cc06eull},
    {"lumpy_sphere", 0x8aba27d6b9c5e83bull, 0x9407cc8662318eccull, 0x797615e9b9cccb24ull},
    {"metaball_snowman", 0x0a2e0b098756446full, 0x7f37f10d7c84d85cull, 0xc2c63299763a9c77ull},
    {"rounded_bracket", 0xfe25dfd7dff8f9d4ull, 0x64286d615fd50a7aull, 0x254ce799721d07f3ull},
    {"rounded_die", 0x8f174f4deb547969ull, 0x78726de49b934e1full, 0x1d3484262daa7ff4ull},
    {"snowman", 0x56141ef30b141ca2ull, 0xc1e4c9cd89ad3939ull, 0xe54f28c234fdd108ull},
    {"soft_helix", 0x66079bc45afbc125ull, 0xbdb483838a560672ull, 0x13aa23a264de3741ull},
    {"squashed_rings", 0x1781f2e2628aaa5aull, 0x9f9f9d006af3858full, 0x370b31008a5cbad1ull},
    {"swiss_cheese", 0x80adf6f1fef0cf74ull, 0x79add3fa1199a09dull, 0x648a538f605dbe31ull},
    {"torus_and_sphere", 0x3e6cc83c92dda386ull, 0xe656257a585ff623ull, 0xbdbef4c94b82e467ull},
    {"twisted_bar", 0x9b858b04213a6e5cull, 0x70080da69962c7d7ull, 0xbad13fd3c5dfef8dull},
};

TEST(ExampleMeshes, FilesAreTheSameOnAnyNumberOfThreads)
{
    for (const ExampleMeshes& e : kExamples) {
        SCOPED_TRACE(e.example);
        const std::string source =
            std::string(QUARVEL_SOURCE_DIR) + "/examples/" + e.example + ".qv";
        const struct
        {
            const char* extension;
            int threads;
            std::uint64_t digest;
        } files[] = {{"stl", 1, e.stl}, {"obj", 3, e.obj}, {"ply", 8, e.ply}};
        for (const auto& f : files) {
            const std::string path =
                ::testing::TempDir() + "example_mesh_" + e.example + "." + f.extension;
            const CliResult r = RunCli("polygonize " + source + " --grid 30,34,38 --threads " +
                                       std::to_string(f.threads) + " -o " + path);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(Fnv1a(Slurp(path)), f.digest)
                << f.extension << " on " << f.threads << " threads";
            std::remove(path.c_str());
        }
    }
}

}  // namespace
}  // namespace quarvel::testing
