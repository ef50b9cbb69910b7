/*
 * Checks when SourceCache returns the compilation it holds and when it compiles a file again. Most
 * tests write files, give them fixed times, request a path, mark the result and request it again:
 * a mark that survives means the same compilation came back. Reuse depends on the program's file
 * time, on the library's state and time, and on whether the compilation used the library. Fixed
 * times matter because the order of program and library decides several cases, and files written
 * one after the other could get equal times.
 */
#include "sources/source_cache.h"

#include <gtest/gtest.h>

#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

using test::SetFileTime;
using test::TempDir;

// File times count nanoseconds; kT0 is a whole second, so small offsets from it stay within that
// second.
constexpr FileTime kSecond = 1000000000LL;
constexpr FileTime kT0 = 1700000000LL * kSecond;

const char kProgram[] = "f(x[1], a[0]) {\n  f = x[1] + 1;\n}\n";
const char kLibrary[] = "lib(x[1], a[0]) {\n  lib = 2 * x[1];\n}\n";
// Compiles only when a library that defines lib is offered to it.
const char kCallsLibrary[] = "g(x[1], a[0]) {\n  g = lib(x, 0);\n}\n";
const char kBrokenLibrary[] = "lib(x[1], a[0]) {\n  lib = 2 * x[1]\n}\n";

// A cache test: marks a returned source so that a later request can tell whether it got the
// same compilation back or a fresh one.
class SourceCacheTest : public ::testing::Test
{
protected:
    // A negative value, which no real error column can be, so a fresh compilation cannot look
    // marked.
    static constexpr int kMark = -12345;

    // Passes null through, so it can wrap a request directly and leave the null check to the test.
    // It overwrites the error column, so tests that mark a source compare messages but not
    // columns.
    CompiledSource* Mark(CompiledSource* source)
    {
        if (source != nullptr) {
            source->firstErrorColumn = kMark;
        }
        return source;
    }
    static bool IsMarked(const CompiledSource* source)
    {
        // Null counts as unmarked, so a false result alone does not show that a new compilation
        // came back.
        return source != nullptr && source->firstErrorColumn == kMark;
    }

    // Loads path as the cache's library.
    void SetLibrary(const std::string& path)
    {
        auto library = std::make_unique<CompiledSource>();
        // Load also returns 1 for a library with compile errors, which lets such a library be set
        // too. A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_EQ(library->Load(path, nullptr), 1);
        cache.SetLibrary(std::move(library));
    }

    TempDir dir;
    SourceCache cache;
};

TEST_F(SourceCacheTest, UnchangedFileIsCompiledOnceAndATouchCompilesItAgain)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.Write("p.qv", kProgram);
    ASSERT_TRUE(SetFileTime(path, kT0));
    CompiledSource* first = Mark(cache.GetCompiled(path));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetCompiled(path), first);
    EXPECT_TRUE(IsMarked(first));
    // The second request added no entry.
    EXPECT_EQ(cache.Count(), 1);

    // Saved again 10 microseconds later: same second, still a change.
    ASSERT_TRUE(SetFileTime(path, kT0 + 10000));
    CompiledSource* again = cache.GetCompiled(path);
    ASSERT_NE(again, nullptr);
    // The mark is tested rather than the address, since a new compilation may be placed where the
    // old one was.
    EXPECT_FALSE(IsMarked(again));
    EXPECT_EQ(again->fileTime, kT0 + 10000);
    // The new compilation replaces the old one instead of joining it.
    EXPECT_EQ(cache.Count(), 1);
}

TEST_F(SourceCacheTest, PathsAreComparedByteForByte)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.Write("p.qv", kProgram);
    CompiledSource* a = cache.GetCompiled(path);
    // The same file under another spelling: the paths differ as strings, so it gets an entry of
    // its own, and entries stand in the order of the requests.
    CompiledSource* b = cache.GetCompiled(dir.Path("./p.qv"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Sources()[0].get(), a);
    EXPECT_EQ(cache.Sources()[1].get(), b);
}

TEST_F(SourceCacheTest, UnreadableFileIsNotCachedAndDropsItsStaleEntry)
{
    ASSERT_TRUE(dir.ok());
    // A second file that stays valid, to show that only the failing path loses its entry.
    const std::string other = dir.Write("other.qv", kProgram);
    ASSERT_NE(cache.GetCompiled(other), nullptr);
    const std::string path = dir.Write("p.qv", kProgram);
    ASSERT_TRUE(SetFileTime(path, kT0));
    ASSERT_NE(cache.GetCompiled(path), nullptr);
    ASSERT_EQ(cache.Count(), 2);

    // Rewritten with a stray carriage return.
    dir.Write("p.qv", "f(x[1], a[0]) {\r f = 1;\n}\n");
    // The time has to differ from kT0, or the cache would return the compilation it already holds
    // without reading the file.
    ASSERT_TRUE(SetFileTime(path, kT0 + kSecond));
    EXPECT_EQ(cache.GetCompiled(path), nullptr);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Sources()[0]->path, other);

    EXPECT_EQ(cache.GetCompiled(dir.Path("missing.qv")), nullptr);
    EXPECT_EQ(cache.GetCompiled(dir.Path("")), nullptr);  // a directory
    EXPECT_EQ(cache.Count(), 1);
}

TEST_F(SourceCacheTest, CompileErrorsAreCachedLikeAnyOtherSource)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.Write("bad.qv", "f(x[1], a[0]) {\n  f = 1\n}\n");
    // The mark replaces the column of the error, which FormatError does not print.
    CompiledSource* source = Mark(cache.GetCompiled(path));
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->FormatError(), "");
    EXPECT_EQ(cache.GetCompiled(path), source);
    EXPECT_TRUE(IsMarked(source));
}

TEST_F(SourceCacheTest, ProgramOlderThanTheLibraryIsCompiledOnEveryRequest)
{
    ASSERT_TRUE(dir.ok());
    const std::string lib = dir.Write("lib.qv", kLibrary);
    const std::string path = dir.Write("g.qv", kCallsLibrary);
    // The library is one second newer than the program, so no compilation of the program counts as
    // current, however recent it is.
    ASSERT_TRUE(SetFileTime(lib, kT0 + kSecond));
    ASSERT_TRUE(SetFileTime(path, kT0));
    SetLibrary(lib);
    for (int request = 0; request < 3; ++request) {
        SCOPED_TRACE(request);
        CompiledSource* source = cache.GetCompiled(path);
        ASSERT_NE(source, nullptr);
        EXPECT_FALSE(IsMarked(source));
        EXPECT_EQ(source->firstErrorMessage, nullptr) << source->FormatError();
        // Marked for the next round: the first request could only be fresh, so requests 1 and 2
        // are the ones that prove recompiling.
        Mark(source);
    }
}

TEST_F(SourceCacheTest, ProgramNewerThanTheLibraryStaysCurrentUntilEitherChanges)
{
    ASSERT_TRUE(dir.ok());
    const std::string lib = dir.Write("lib.qv", kLibrary);
    const std::string path = dir.Write("g.qv", kCallsLibrary);
    ASSERT_TRUE(SetFileTime(lib, kT0));
    // The reverse of the test above: here the program is one second newer than the library.
    ASSERT_TRUE(SetFileTime(path, kT0 + kSecond));
    SetLibrary(lib);
    CompiledSource* source = Mark(cache.GetCompiled(path));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->firstErrorMessage, nullptr) << source->FormatError();
    EXPECT_TRUE(IsMarked(cache.GetCompiled(path)));

    // The library file changes on disk while the cache holds the old compilation of it: the
    // library is not current, so programs are compiled afresh.
    ASSERT_TRUE(SetFileTime(lib, kT0 + 1));
    // The library's time moved by one nanosecond and is still almost a second older than the
    // program. So the order of the two is unchanged, and what counts is that the library no longer
    // matches the time it was loaded with.
    source = cache.GetCompiled(path);
    EXPECT_FALSE(IsMarked(source));
    Mark(source);
    // Compiling the program does not bring the library up to date, so the next request compiles
    // again as well.
    EXPECT_FALSE(IsMarked(cache.GetCompiled(path)));
}

TEST_F(SourceCacheTest, ChangingTheLibraryCompilesAgainEvenWhenTheNewOneIsOlder)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.Write("g.qv", kCallsLibrary);
    // Ten seconds newer than the library set below, so comparing file times alone would keep the
    // compilation made without it.
    ASSERT_TRUE(SetFileTime(path, kT0 + 10 * kSecond));

    // No library: the call cannot be resolved.
    CompiledSource* source = cache.GetCompiled(path);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->firstErrorMessage, nullptr);
    EXPECT_STREQ(source->firstErrorMessage, "Unassigned identificator used in expression");

    // A library older than the program is set: the program is compiled against it.
    const std::string lib = dir.Write("lib.qv", kLibrary);
    ASSERT_TRUE(SetFileTime(lib, kT0));
    SetLibrary(lib);
    source = Mark(cache.GetCompiled(path));
    ASSERT_NE(source, nullptr);
    // The first compilation was never marked, so the error having gone is what shows that the
    // program was compiled again.
    EXPECT_EQ(source->firstErrorMessage, nullptr) << source->FormatError();
    EXPECT_TRUE(IsMarked(cache.GetCompiled(path)));

    // The library is removed: a compilation that used it is stale.
    cache.SetLibrary(nullptr);
    source = cache.GetCompiled(path);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(IsMarked(source));
    // The call to lib is unresolved again, as it was before the library was set.
    EXPECT_NE(source->firstErrorMessage, nullptr);
}

TEST_F(SourceCacheTest, ProgramWithoutLibraryCallsStaysCurrentWhenTheLibraryGoes)
{
    ASSERT_TRUE(dir.ok());
    const std::string lib = dir.Write("lib.qv", kLibrary);
    // hh calls h from its own file, so the library contributes nothing to this compilation,
    // although it is set while compiling.
    const std::string path = dir.Write(
        "own.qv", "h(x[1], a[0]) {\n  h = x[1];\n}\nhh(x[1], a[0]) {\n  hh = h(x, 0);\n}\n");
    ASSERT_TRUE(SetFileTime(lib, kT0));
    ASSERT_TRUE(SetFileTime(path, kT0 + kSecond));
    SetLibrary(lib);
    CompiledSource* source = Mark(cache.GetCompiled(path));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->firstErrorMessage, nullptr) << source->FormatError();
    cache.SetLibrary(nullptr);
    // Unlike in the test above, neither the file nor anything it used has changed, so the
    // compilation is kept.
    EXPECT_TRUE(IsMarked(cache.GetCompiled(path)));
}

TEST_F(SourceCacheTest, ErrorFoundWithTheLibraryIsNotKeptWhenTheLibraryGoes)
{
    ASSERT_TRUE(dir.ok());
    const std::string lib = dir.Write("lib.qv", kLibrary);
    // The call on line 2 needs the library; the statement on line 5 lacks its semicolon, which
    // is found missing at the brace on line 6.
    const std::string path =
        dir.Write("g.qv", "g(x[1], a[0]) {\n  g = lib(x, 0);\n}\nh(x[1], a[0]) {\n  h = 1\n}\n");
    ASSERT_TRUE(SetFileTime(lib, kT0));
    ASSERT_TRUE(SetFileTime(path, kT0 + kSecond));
    SetLibrary(lib);
    CompiledSource* source = cache.GetCompiled(path);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->firstErrorMessage, nullptr);
    EXPECT_EQ(source->firstErrorLine, 6);

    // Without the library the first error is the unresolved call.
    cache.SetLibrary(nullptr);
    source = cache.GetCompiled(path);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->firstErrorMessage, nullptr);
    EXPECT_STREQ(source->firstErrorMessage, "Unassigned identificator used in expression");
    EXPECT_EQ(source->firstErrorLine, 2);
}

TEST_F(SourceCacheTest, LibraryWithErrorsIsNotOfferedToPrograms)
{
    ASSERT_TRUE(dir.ok());
    const std::string lib = dir.Write("lib.qv", kBrokenLibrary);
    const std::string path = dir.Write("g.qv", kCallsLibrary);
    ASSERT_TRUE(SetFileTime(lib, kT0));
    ASSERT_TRUE(SetFileTime(path, kT0 + kSecond));
    SetLibrary(lib);
    // The cache accepts the broken library and keeps its error, but programs are compiled as if
    // none were set.
    ASSERT_NE(cache.Library()->firstErrorMessage, nullptr);
    CompiledSource* source = Mark(cache.GetCompiled(path));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->firstErrorMessage, nullptr);
    EXPECT_STREQ(source->firstErrorMessage, "Unassigned identificator used in expression");
    // A library with errors makes no program current.
    EXPECT_FALSE(IsMarked(cache.GetCompiled(path)));
}

}  // namespace
}  // namespace quarvel
