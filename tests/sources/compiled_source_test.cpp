/*
 * Loads small programs from a temporary directory and checks what a CompiledSource holds
 * afterwards: objects, first error, path and file time. Load returning 1 means that the file was
 * read, not that it compiled, so a test that needs a good program also looks at firstErrorMessage.
 * A load that returns 0 leaves neither objects nor an error message. The tests of display names
 * and cloning set some fields by hand instead of loading a file that would produce them.
 */
#include "sources/compiled_source.h"

#include <cstring>
#include <gtest/gtest.h>

#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

using test::TempDir;

// The second object calls the first, so the tests that compare compiled code also cover a call.
const char kTwoObjects[] =
    "ball(x[3], a[0]) {\n"
    "  ball = 1 - x[1]*x[1] - x[2]*x[2] - x[3]*x[3];\n"
    "}\n"
    "twice(x[3], a[1]) {\n"
    "  twice = a[1] * ball(x, 0);\n"
    "}\n";

// An error on line 3: the result statement lacks its semicolon.
const char kErrorOnLine3[] =
    "f(x[1], a[0]) {\n"
    "  f = x[1]\n"
    "}\n";

// Expects text with line feeds only: a CR LF already in it would become CR CR LF.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

TEST(CompiledSourceTest, NewSourceIsEmptyAndDatedBeforeAnyLoad)
{
    CompiledSource source;
    EXPECT_EQ(source.fileTime, kNeverLoadedFileTime);
    EXPECT_TRUE(source.objects.empty());
    EXPECT_EQ(source.firstErrorMessage, nullptr);
    EXPECT_EQ(source.FormatError(), "");
}

TEST(CompiledSourceTest, LoadsObjectsInSourceOrderAndFindsThemByExactName)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    CompiledSource source;
    ASSERT_EQ(source.Load(dir.Write("two.qv", kTwoObjects), nullptr), 1);
    ASSERT_EQ(source.firstErrorMessage, nullptr) << source.FormatError();
    ASSERT_EQ(source.objects.size(), 2u);
    EXPECT_EQ(source.objects[0]->name, "ball");
    EXPECT_EQ(source.objects[1]->name, "twice");
    EXPECT_EQ(source.FindObject("twice"), source.objects[1].get());
    EXPECT_EQ(source.FindObject("Twice"), nullptr);
    EXPECT_EQ(source.FindObject("twic"), nullptr);
    EXPECT_EQ(source.path, dir.Path("two.qv"));
}

TEST(CompiledSourceTest, CrLfLineEndsGiveTheSameLinesAsLineFeeds)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    CompiledSource lf, crlf;
    ASSERT_EQ(lf.Load(dir.Write("lf.qv", kErrorOnLine3), nullptr), 1);
    ASSERT_EQ(crlf.Load(dir.Write("crlf.qv", WithCrLf(kErrorOnLine3)), nullptr), 1);
    ASSERT_NE(lf.firstErrorMessage, nullptr);
    EXPECT_STREQ(lf.firstErrorMessage, "Semicolon expected");
    EXPECT_EQ(lf.firstErrorLine, 3);
    EXPECT_STREQ(crlf.firstErrorMessage, lf.firstErrorMessage);
    EXPECT_EQ(crlf.firstErrorLine, lf.firstErrorLine);
    EXPECT_EQ(crlf.firstErrorColumn, lf.firstErrorColumn);
    EXPECT_EQ(lf.FormatError(),
              "Program contains errors:\nError text: Semicolon expected\nLine: 3");
    // One error anywhere leaves no objects at all.
    EXPECT_TRUE(lf.objects.empty());

    CompiledSource good, goodCrLf;
    ASSERT_EQ(good.Load(dir.Write("g.qv", kTwoObjects), nullptr), 1);
    ASSERT_EQ(goodCrLf.Load(dir.Write("gc.qv", WithCrLf(kTwoObjects)), nullptr), 1);
    ASSERT_EQ(good.objects.size(), goodCrLf.objects.size());
    for (size_t i = 0; i < good.objects.size(); ++i) {
        EXPECT_EQ(good.objects[i]->code, goodCrLf.objects[i]->code);
        // Equal positions show that the carriage returns shift no line or column that a run-time
        // error would report.
        EXPECT_EQ(good.objects[i]->positions, goodCrLf.objects[i]->positions);
    }
}

TEST(CompiledSourceTest, UnreadableFilesFailAndLeaveTheSourceEmpty)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    struct Case
    {
        const char* name;
        std::string path;
    };
    // The first and last entries only name a path: nothing is written for the missing file, and
    // the pipe is created below. An empty name gives the directory itself.
    const Case cases[] = {
        {"missing file", dir.Path("missing.qv")},
        {"directory", dir.Path("")},
        {"stray carriage return", dir.Write("cr.qv", "f(x[1], a[0]) {\r  f = 1;\n}\n")},
        {"carriage return at the end", dir.Write("crend.qv", "f(x[1], a[0]) { f = 1; }\r")},
        {"old Mac line ends", dir.Write("mac.qv", "f(x[1], a[0]) {\r f = 1;\r}\r")},
        {"named pipe without a writer", dir.Path("pipe.qv")},
    };
    // Opening a pipe for reading normally waits for a writer, so a Load that did so would hang
    // here rather than fail.
    ASSERT_EQ(::mkfifo(dir.Path("pipe.qv").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledSource source;
        // A good load first, so that the failing one has objects and a file time to clear.
        ASSERT_EQ(source.Load(dir.Write("good.qv", kTwoObjects), nullptr), 1);
        EXPECT_EQ(source.Load(c.path, nullptr), 0);
        EXPECT_TRUE(source.objects.empty());
        EXPECT_EQ(source.firstErrorMessage, nullptr);
        // The path is that of the file that failed, not of the one loaded before it.
        EXPECT_EQ(source.path, c.path);
        EXPECT_EQ(source.fileTime, kNeverLoadedFileTime);
        EXPECT_EQ(source.IsCurrent(nullptr), 0);
    }
}

TEST(CompiledSourceTest, IsCurrentFollowsTheFileTimeAtNanosecondResolution)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.Write("t.qv", kTwoObjects);
    // A whole second in nanoseconds, so that t0 + 1000 is one microsecond later and a comparison
    // in seconds would miss the change.
    const FileTime t0 = 1700000000LL * 1000000000LL;
    ASSERT_TRUE(test::SetFileTime(path, t0));
    CompiledSource source;
    ASSERT_EQ(source.Load(path, nullptr), 1);
    EXPECT_EQ(source.fileTime, t0);
    EXPECT_EQ(source.IsCurrent(nullptr), 1);
    // Saved again within the same second.
    ASSERT_TRUE(test::SetFileTime(path, t0 + 1000));
    EXPECT_EQ(source.IsCurrent(nullptr), 0);
    // With the recorded time back on the file, the source is current again without another load.
    ASSERT_TRUE(test::SetFileTime(path, t0));
    EXPECT_EQ(source.IsCurrent(nullptr), 1);
    // A file that is gone has no time to match, so the source is not current.
    std::filesystem::remove(path);
    EXPECT_EQ(source.IsCurrent(nullptr), 0);
}

TEST(CompiledSourceTest, DisplayNameIsThePartAfterTheLastSlash)
{
    CompiledSource source;
    source.path = "/home/user/models/ring.qv";
    EXPECT_EQ(source.DisplayName(true), "/home/user/models/ring.qv");
    EXPECT_EQ(source.DisplayName(false), "ring.qv");
    source.path = "plain.qv";
    EXPECT_EQ(source.DisplayName(false), "plain.qv");
    // Nothing follows the last slash, so the short name is empty.
    source.path = "dir/";
    EXPECT_EQ(source.DisplayName(false), "");
}

TEST(CompiledSourceTest, CloneIsADeepCopy)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    CompiledSource source;
    ASSERT_EQ(source.Load(dir.Write("two.qv", kTwoObjects), nullptr), 1);
    // Set by hand because a program that fails to compile has no objects, and the copy must be
    // seen to carry both objects and an error.
    source.firstErrorMessage = "Semicolon expected";
    source.firstErrorLine = 4;
    source.firstErrorColumn = 7;
    CompiledSourcePtr copy = source.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path, source.path);
    EXPECT_EQ(copy->fileTime, source.fileTime);
    EXPECT_EQ(copy->FormatError(),
              "Program contains errors:\nError text: Semicolon expected\nLine: 4");
    EXPECT_EQ(copy->firstErrorColumn, 7);
    ASSERT_EQ(copy->objects.size(), source.objects.size());
    for (size_t i = 0; i < source.objects.size(); ++i) {
        // Different addresses with equal contents: the objects are copied, not shared.
        EXPECT_NE(copy->objects[i].get(), source.objects[i].get());
        EXPECT_EQ(copy->objects[i]->name, source.objects[i]->name);
        EXPECT_EQ(copy->objects[i]->code, source.objects[i]->code);
    }
    source.objects.clear();  // the copy owns its own objects
    EXPECT_NE(copy->FindObject("ball"), nullptr);
}

}  // namespace
}  // namespace quarvel
