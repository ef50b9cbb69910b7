// quarvel-cli eval, run as a user would.
#include <gtest/gtest.h>
#include <string>

#include "tests/tools/cli_run.h"

namespace quarvel::testing {
namespace {

const char kSource[] =
    "ball(x[3],a[1]) {\n"
    "  ball = a[1]^2 - x[1]^2 - x[2]^2 - x[3]^2;\n"
    "}\n"
    "Ratio(x[2],a[0]) {\n"
    "  ratio = x[1] / x[2] + (1 & 1);\n"
    "}\n";

class EvalCommand : public ::testing::Test
{
protected:
    void SetUp() override { m_file = WriteTempFile("eval_cmd.qv", kSource); }
    CliResult Eval(const std::string& args) { return RunCli("eval " + m_file + " " + args); }
    std::string m_file;
};

TEST_F(EvalCommand, PrintsTheValue)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"--x 1,2,2 --a 3", "0\n"},
        {"--x 0.5 --a 1", "0.75\n"},  // missing elements are 0
        {"", "0\n"},
        {"--object RATIO --x 1,3", "0.919119835\n"},  // 1/3 + 2 - sqrt(2), '%.9g'
        {"--object ratio --x 1,3 --alpha 1", "1.33333337\n"},
        {"--object ratio --x 1,4 --eps 0.5", "0.835786462\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = Eval(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(EvalCommand, RunErrorsCarryTheirPosition)
{
    CliResult r = Eval("--object ratio --x 1,0");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, m_file + ":5:16: Division by zero\n");
    // Eps decides what counts as zero.
    r = Eval("--object ratio --x 1,0.25 --eps 0.5");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, m_file + ":5:16: Division by zero\n");
    // A negative Alpha is accepted; the set operator then fails.
    r = Eval("--object ratio --x 1,1 --alpha -0.5");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, m_file + ":5:28: Value of ALPHA should be in range 0.0 .. 1.0\n");
}

TEST_F(EvalCommand, CommandLineErrors)
{
    const char* cases[] = {
        "--x 1,2,3,4",  // more elements than x has
        "--a 1,2",      // more than a has
        "--x 1,,2",     // malformed list
        "--x",          // no list
        "--eps 0",      // refused by the setter
        "--eps 1",      "--eps abc", "--alpha 1.5", "--alpha", "--object nothere",
        "--frobnicate", "second.qv",
    };
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        const CliResult r = Eval(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
    const CliResult r = RunCli("eval");
    EXPECT_EQ(r.exitCode, 2);
}

TEST(EvalCommandFiles, CompileErrorsUnreadableFilesAndLibraries)
{
    const std::string broken = WriteTempFile("eval_broken.qv", "f(x[1],a[0]) {\n  f = ;\n}\n");
    CliResult r = RunCli("eval " + broken);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, broken + ":2:7: Expression expected\n");

    r = RunCli("eval " + ::testing::TempDir() + "no_such_file.qv");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot read file"), std::string::npos);

    // An object calling a library object; a run error inside the library object is reported.
    const std::string lib =
        WriteTempFile("eval_lib.qv", "half(x[1],a[0]) {\n  half = 1 / x[1];\n}\n");
    const std::string user =
        WriteTempFile("eval_user.qv", "f(x[1],a[0]) {\n  f = half(x, a) + 1;\n}\n");
    r = RunCli("eval " + user + " --library " + lib + " --x 4");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1.25\n");
    // The position is in the library's source, so the line names the library file.
    r = RunCli("eval " + user + " --library " + lib + " --x 0");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, lib + ":2:12: Division by zero\n");
    // A failure in the program's own code names the program file.
    const std::string own =
        WriteTempFile("eval_own.qv", "f(x[1],a[0]) {\n  f = half(x, a) / (x[1] - 4);\n}\n");
    r = RunCli("eval " + own + " --library " + lib + " --x 4");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, own + ":2:18: Division by zero\n");
}

}  // namespace
}  // namespace quarvel::testing
