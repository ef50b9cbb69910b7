// quarvel-cli check, run as a user would.
#include <gtest/gtest.h>
#include <string>

#include "tests/tools/cli_run.h"

namespace quarvel {
namespace {

using testing::RunCli;
using testing::WriteTempFile;

// Slab, X and A are declared with capitals but used in lower case, so the expected "slab 2 0" also
// shows that names match regardless of case and are listed in lower case.
const char kTwoObjects[] =
    "-- two objects\n"
    "ball(x[3], a[1]) { ball = a[1]^2 - x[1]^2 - x[2]^2 - x[3]^2; }\n"
    "Slab(X[2], A[0]) { slab = 1 - x[1]^2; }\n";

// The cases in this suite tell three exit codes apart: 0 for a program that compiles, 1 for source
// errors, which go to standard output, and 2 for files that cannot be read or bad arguments,
// reported on standard error.
TEST(CheckCommand, ListsTheObjectsOfAProgram)
{
    const std::string path = WriteTempFile("check_two.qv", kTwoObjects);
    testing::CliResult r = RunCli("check " + path);
    EXPECT_EQ(r.exitCode, 0);
    // Each line holds the object's name, then the sizes of x and a: ball(x[3], a[1]) gives "ball 3
    // 1".
    EXPECT_EQ(r.out, "ball 3 1\nslab 2 0\n");
    EXPECT_EQ(r.err, "");

    r = RunCli(std::string("check ") + QUARVEL_SOURCE_DIR + "/examples/torus_and_sphere.qv");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "torus_and_sphere 3 0\n");

    // A program without objects is a success with nothing to list.
    r = RunCli("check " + WriteTempFile("check_empty.qv", "-- nothing yet\n"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST(CheckCommand, PrintsEveryErrorWithItsPosition)
{
    const std::string path =
        std::string(QUARVEL_SOURCE_DIR) + "/examples/error_missing_semicolon.qv";
    testing::CliResult r = RunCli("check " + path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, path + ":7:3: Semicolon expected\n" + path + ":8:1: Object name expected\n");
    EXPECT_EQ(r.err, "");

    const std::string two =
        WriteTempFile("check_errors.qv", "t(x[3], a[0])\n{\n  y = $;\n  z 1;\n  t = y;\n}\n");
    r = RunCli("check " + two);
    EXPECT_EQ(r.exitCode, 1);
    // Columns count from 1 and blanks count too: the $ in "  y = $;" is at column 7, and the 1
    // standing where the assign mark belongs is at column 5. The second message shows that
    // checking goes on after the first error.
    EXPECT_EQ(r.out, two + ":3:7: Expression expected\n" + two + ":4:5: Assign mark expected\n");
}

TEST(CheckCommand, LineEnds)
{
    // Carriage return + line feed reads like a line feed: same objects, same error positions.
    std::string crlf = kTwoObjects;
    // After the insertion the line feed sits at i + 1, so the search resumes at i + 2; starting
    // any earlier would find the same one again and never end.
    for (size_t i = crlf.find('\n'); i != std::string::npos; i = crlf.find('\n', i + 2)) {
        crlf.insert(i, "\r");
    }
    testing::CliResult r = RunCli("check " + WriteTempFile("check_crlf.qv", crlf));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ball 3 1\nslab 2 0\n");
    const std::string bad =
        WriteTempFile("check_crlf_error.qv", "t(x[3], a[0])\r\n{\r\n t = ;\r\n}");
    r = RunCli("check " + bad);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, bad + ":3:6: Expression expected\n");

    // A carriage return that is not followed by a line feed makes the file unreadable.
    const std::string stray = WriteTempFile("check_stray_cr.qv", "t(x[3], a[0])\r{ t = 1; }\n");
    r = RunCli("check " + stray);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, stray + ": cannot read file\n");
}

TEST(CheckCommand, UnreadableFile)
{
    // The leading :: is needed because plain testing means quarvel::testing here. WriteTempFile
    // puts the process id before its names, so it does not create this one.
    const std::string missing = ::testing::TempDir() + "check_no_such_file.qv";
    testing::CliResult r = RunCli("check " + missing);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, missing + ": cannot read file\n");
    // A folder is not a readable source either.
    r = RunCli("check " + ::testing::TempDir());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, ::testing::TempDir() + ": cannot read file\n");
}

TEST(CheckCommand, Library)
{
    const std::string lib =
        WriteTempFile("check_lib.qv", "box(x[3], a[0]) { box = 1 - x[1]^2; }\n");
    const std::string prog =
        WriteTempFile("check_prog.qv", "t(x[3], a[0]) { t = box(x, a) | 0.5; }\n");
    testing::CliResult r = RunCli("check " + prog + " --library " + lib);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "t 3 0\n");  // the library's objects are not listed
    // The option may also stand before the program file, with the same result.
    r = RunCli("check --library " + lib + " " + prog);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "t 3 0\n");

    // Without the library the call has no callee.
    r = RunCli("check " + prog);
    EXPECT_EQ(r.exitCode, 1);
    // Column 21 is the b of box, the start of the call.
    EXPECT_EQ(r.out, prog + ":1:21: Unassigned identificator used in expression\n");

    // A library with errors is reported under its own path.
    const std::string badLib = WriteTempFile("check_bad_lib.qv", "box(x[3], a[0]) { box = ; }\n");
    r = RunCli("check " + prog + " --library " + badLib);
    EXPECT_EQ(r.exitCode, 1);
    // The exact match also shows that the program's call to box adds no second error when the
    // library itself fails to compile.
    EXPECT_EQ(r.out, badLib + ":1:25: Expression expected\n");

    const std::string missing = ::testing::TempDir() + "check_no_such_lib.qv";
    r = RunCli("check " + prog + " --library " + missing);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, missing + ": cannot read file\n");
}

TEST(CheckCommand, BadCommandLines)
{
    const std::string prog = WriteTempFile("check_ok.qv", "t(x[3], a[0]) { t = 1; }\n");
    // In order: no file, two files, an option without its value, an option given twice, and an
    // unknown option.
    const std::string cases[] = {
        "check",
        "check " + prog + " " + prog,
        "check " + prog + " --library",
        "check " + prog + " --library " + prog + " --library " + prog,
        "check " + prog + " --frobnicate",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        testing::CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // With a start position of 0, rfind can match only at the very beginning, so this checks
        // the prefix and leaves the rest of the message free.
        EXPECT_EQ(r.err.rfind("quarvel-cli: check: ", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace quarvel
