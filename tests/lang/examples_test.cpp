// The programs in examples/: every one compiles (those named error_* fail as their comments
// say), and the plain solids are where a user expects them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "lang/evaluator.h"
#include "sources/source_text.h"
#include "tests/lang/compile_helpers.h"
#include "tests/lang/source_fixture.h"

namespace quarvel {
namespace {

// QUARVEL_SOURCE_DIR is a string literal set by the build, so the tests read the source tree
// whatever directory they run from. An empty name yields the directory itself with a trailing
// slash, which is what the directory loops below pass in.
std::string ExamplePath(const std::string& file)
{
    return std::string(QUARVEL_SOURCE_DIR) + "/examples/" + file;
}

testing::Compiled CompileExample(const std::string& file)
{
    std::string text;
    // EXPECT rather than ASSERT, because a fatal assertion needs a void function. After a failed
    // read the text is still compiled, so further failures in the caller can stem from this one.
    EXPECT_EQ(ReadSourceFile(ExamplePath(file), text, nullptr), 1) << file;
    return testing::Compile(text);
}

TEST(Examples, EveryExampleCompiles)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ExamplePath(""))) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".qv") {
            continue;
        }
        SCOPED_TRACE(file);
        // Counted so that an empty or wrong directory fails at the end instead of passing without
        // checking a file.
        ++count;
        testing::Compiled c = CompileExample(file);
        // Holds for the error_* files too: their mistakes show up in errors, not in status.
        EXPECT_EQ(c.status, 1);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (file.rfind("error_", 0) == 0) {
            EXPECT_FALSE(c.errors.empty());
        } else {
            EXPECT_EQ(c.FirstError(), "");
            // Fatal, since the next line dereferences the first object. It leaves the whole test,
            // so the files after this one are not visited.
            ASSERT_FALSE(c.objects.empty());
            EXPECT_EQ(c.objects[0]->xDim, 3);
        }
    }
    EXPECT_GT(count, 0);
    // Pins position as well as wording: adding a line above the mistake in that example changes
    // the 7 and breaks this.
    EXPECT_EQ(CompileExample("error_missing_semicolon.qv").FirstError(), "7:3: Semicolon expected");
}

// Every example, sampled at the whole-number points of the default model space -10 .. 10: it
// evaluates everywhere to a finite value and has points inside and outside. A file added to
// examples/ is covered here; an entry below is only needed for a file that must fail to compile
// or whose solid reaches the faces of that space.
TEST(Examples, EveryExampleSampledOverTheDefaultSpace)
{
    // The defaults describe an ordinary example, so a file without an entry must compile and stay
    // clear of the faces.
    struct Expectation
    {
        bool compiles = true;
        bool insideOnTheFaces = false;  // a solid that the default space cuts
    };
    // Keyed by bare file name, extension included, as the loop looks it up.
    const std::map<std::string, Expectation> expectations = {
        {"error_missing_semicolon.qv", {false, false}},
    };
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ExamplePath(""))) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".qv") {
            continue;
        }
        SCOPED_TRACE(file);
        ++count;
        const auto found = expectations.find(file);
        const Expectation expect = found != expectations.end() ? found->second : Expectation{};
        const std::string text = testing::ReadExample(file);
        ASSERT_FALSE(text.empty());
        if (!expect.compiles) {
            EXPECT_NE(testing::Compile(text).FirstError(), "");
            continue;
        }
        testing::TestProgram program(text);
        ASSERT_TRUE(program.Compiled());
        int inside = 0;
        int outside = 0;
        int insideOnFaces = 0;
        // 21 values per axis give 21 * 21 * 21 = 9261 evaluations for each example.
        for (int k = -10; k <= 10; ++k) {
            for (int j = -10; j <= 10; ++j) {
                for (int i = -10; i <= 10; ++i) {
                    const testing::RunResult run = program.At(
                        {static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)});
                    ASSERT_EQ(run.ok, 1) << (run.error.message ? run.error.message : "");
                    // Must come before the sign test: NaN >= 0 is false, so a NaN would otherwise
                    // be counted as outside.
                    ASSERT_TRUE(std::isfinite(run.value)) << i << " " << j << " " << k;
                    // Zero, the surface itself, belongs to the inside, as in the point lists of
                    // the next test.
                    if (run.value >= 0) {
                        ++inside;
                        // One coordinate at -10 or 10 is enough. A corner such as (10, 10, -10)
                        // still counts once.
                        const bool face =
                            std::abs(i) == 10 || std::abs(j) == 10 || std::abs(k) == 10;
                        insideOnFaces += face ? 1 : 0;
                    } else {
                        ++outside;
                    }
                }
            }
        }
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside, 0);
        // Setting the flag permits inside points on the faces but does not demand them.
        if (!expect.insideOnTheFaces) {
            EXPECT_EQ(insideOnFaces, 0);
        }
    }
    EXPECT_GT(count, 0);
}

TEST(Examples, SolidsOfElementaryFunctions)
{
    using Point = std::array<float, 3>;
    struct Case
    {
        const char* file;
        std::vector<Point> inside;
        std::vector<Point> outside;
    };
    // Points are chosen to bracket surfaces. Along x in the first case, 2.9 is inside, 3.5
    // outside, 5 inside again and 6.5 outside, which pins both the ball and the ring around it.
    const Case cases[] = {
        {"torus_and_sphere.qv",
         {{0, 0, 0}, {5, 0, 0}, {0, -5, 1}, {2.9f, 0, 0}},
         {{3.5f, 0, 0}, {0, 0, 3.5f}, {6.5f, 0, 0}, {5, 0, 1.5f}}},
        {"drilled_cube.qv",
         {{1.5f, 1.5f, 1.5f}, {1.9f, 1.9f, 0}, {1.5f, -1.5f, 0.3f}},
         {{0, 0, 0}, {1.9f, 0, 0}, {0, 0, -1.9f}, {3, 3, 3}, {1.9f, 1.9f, 1.9f}}},
        {"chain_links.qv",
         {{0, 1.6f, 0}, {2.4f, 0, 1.6f}, {-4.8f, -1.6f, 0}, {6.4f, 0, 0}, {-6.4f, 0, 0}},
         {{0, 0, 0}, {2.4f, 0, 0}, {0, 0, 1.6f}, {9, 0, 0}}},
        {"snowman.qv",
         {{0, 0, 0}, {0, 0, 2.6f}, {0, 0, 4.6f}, {0, -1.2f, 4.6f}},
         {{0, 0, 6}, {0, -2, 4.6f}, {2, 0, 0}, {0, 1.2f, 4.6f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testing::Compiled compiled = CompileExample(c.file);
        ASSERT_EQ(compiled.FirstError(), "");
        const CompiledObject& o = *compiled.objects[0];
        // One buffer holds the object's own slots plus the room its callees need; unset has one
        // int per slot.
        std::vector<float> frame(static_cast<size_t>(o.frameSize + o.calleeFrameNeed));
        std::vector<int> unset(frame.size());
        auto value = [&](const Point& p) {
            // The point goes into the first three slots. Nothing else is reset here between
            // points, as both buffers are shared by all calls for this object.
            std::copy(p.begin(), p.end(), frame.begin());
            float result = 0;
            RunError error;
            EXPECT_EQ(EvaluateObject(o, frame.data(), unset.data(), result, error), 1)
                << (error.message ? error.message : "");
            return result;
        };
        for (const Point& p : c.inside) {
            EXPECT_GE(value(p), 0) << p[0] << " " << p[1] << " " << p[2];
        }
        for (const Point& p : c.outside) {
            EXPECT_LT(value(p), 0) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

}  // namespace
}  // namespace quarvel
