// quarvel-cli used carelessly or with intent: one file named twice, links, FIFOs and devices at the
// target, long names, signals in the middle of a run, standard output that cannot be written,
// objects whose loop does not end, and the option forms users type without thinking.
#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/tools/cli_run.h"

extern char** environ;

namespace quarvel::testing {
namespace {

const char kBall[] =
    "ball(x[3],a[0]) {\n"
    "  ball = 30 - x[1]^2 - x[2]^2 - x[3]^2;\n"
    "}\n";

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every name in dir, hidden ones (the temporary files) included.
std::vector<std::string> ListAll(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::string& dir)
{
    for (const std::string& name : ListAll(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            RemoveTree(path);
        } else {
            ::unlink(path.c_str());
        }
    }
    ::rmdir(dir.c_str());
}

class HostileUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir = ::testing::TempDir() + "hostile_" + std::to_string(::getpid()) + "_" + test;
        RemoveTree(m_dir);
        ::mkdir(m_dir.c_str(), 0755);
        m_ball = In("ball.qv");
        std::ofstream(m_ball) << kBall;
    }
    void TearDown() override { RemoveTree(m_dir); }
    std::string In(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
    std::string m_ball;
};

TEST_F(HostileUse, OneFileNamedTwiceIsRefusedBeforeAnyWork)
{
    ::mkdir(In("out").c_str(), 0755);
    std::ofstream(In("out/kept.stl")) << "kept";
    ASSERT_EQ(::symlink("out/kept.stl", In("link.stl").c_str()), 0);
    ASSERT_EQ(::link(In("out/kept.stl").c_str(), In("hard.stl").c_str()), 0);
    struct Case
    {
        std::string args;
        const char* err;
    };
    const Case cases[] = {
        // A file that does not exist yet, by two spellings of its folder.
        {"--polygons " + In("out/c.stl") + " -o " + In("out/../out/c.stl"),
         "--polygons and -o name the same file"},
        // An existing file and a link to it.
        {"--polygons " + In("link.stl") + " -o " + In("out/kept.stl"),
         "--polygons and -o name the same file"},
        // Two hard links of one file.
        {"-o " + In("hard.stl") + " --polygons " + In("out/kept.stl"),
         "--polygons and -o name the same file"},
        // The source itself as the polygon file.
        {"--polygons " + In("out/../ball.qv"), "--polygons names the input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = RunCli("polygonize " + m_ball + " " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ListAll(In("out")), std::vector<std::string>{"kept.stl"});
        EXPECT_EQ(Slurp(In("out/kept.stl")), "kept");
        EXPECT_EQ(Slurp(m_ball), kBall);
    }
}

// What is at the target is respected: the file a link names is replaced and the link stays; a
// FIFO is written into (its reader gets what a file would hold); a device stays a device, and a
// full one fails as a full disk does; a name of 250 bytes is written like any other.
TEST_F(HostileUse, TargetsAreWrittenAsWhatTheyAre)
{
    const std::string args = "polygonize " + m_ball + " --grid 6,6,6 --polygons ";
    CliResult r = RunCli(args + In("plain.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected = Slurp(In("plain.txt"));
    ASSERT_FALSE(expected.empty());

    ::mkdir(In("real").c_str(), 0755);
    std::ofstream(In("real/p.txt")) << "old";
    ASSERT_EQ(::symlink("real/p.txt", In("link.txt").c_str()), 0);
    r = RunCli(args + In("link.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat(In("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(In("real/p.txt")), expected);
    EXPECT_EQ(ListAll(In("real")), std::vector<std::string>{"p.txt"});

    ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Slurp(In("fifo")); });
    r = RunCli(args + In("fifo"));
    // Had the tool not opened the FIFO, this open lets the reader go on. It is closed before the
    // join: a reader still taking the tool's bytes sees the end of the file only once every
    // writer has closed.
    const int unblock = ::open(In("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) {
        ::close(unblock);
    }
    reader.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(received == expected);
    ASSERT_EQ(::lstat(In("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    r = RunCli(args + "/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    r = RunCli(args + "/dev/full");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;

    const std::string longName(250, 'n');
    ::mkdir(In("long").c_str(), 0755);
    r = RunCli(args + In("long/" + longName));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ListAll(In("long")), std::vector<std::string>{longName});
    EXPECT_TRUE(Slurp(In("long/" + longName)) == expected);
}

// An output that cannot be written is found before the run: a folder or a folder that is missing
// fails at once, even for an object that would take long to sample.
TEST_F(HostileUse, UnwritableOutputFailsBeforeSampling)
{
    const std::string slow = In("slow.qv");
    std::ofstream(slow) << "slow(x[3],a[0]) {\n"
                           "  i = 0; while i < 1000000 loop i = i + 1; endloop;\n"
                           "  slow = 1 - x[1]^2;\n"
                           "}\n";
    ::mkdir(In("taken.stl").c_str(), 0755);
    for (const std::string& args : {"-o " + In("taken.stl"), "--polygons " + In("no/such.txt")}) {
        SCOPED_TRACE(args);
        const auto start = std::chrono::steady_clock::now();
        const CliResult r = RunCli("polygonize " + slow + " " + args);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_LT(seconds, 5.0);  // the whole grid would take minutes
    }
}

// Starts quarvel-cli with args (split at blanks) with default signal dispositions and output to
// /dev/null; returns its process id.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string cli = QUARVEL_CLI;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, cli.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Waits until a temporary file shows in dir (the polygon file is opened as sampling starts).
bool AwaitTemporaryFile(const std::string& dir)
{
    for (int i = 0; i < 500; ++i) {
        for (const std::string& name : ListAll(dir)) {
            if (name.rfind(".~qv", 0) == 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A signal in the middle of sampling leaves no temporary file and ends the tool by that signal.
// After a SIGKILL the temporary file stays; the next write to the same target removes it.
TEST_F(HostileUse, SignalsDuringSamplingLeaveNoTemporaryFile)
{
    const std::string slow = In("slow.qv");
    std::ofstream(slow) << "slow(x[3],a[0]) {\n"
                           "  i = 0; while i < 100000 loop i = i + 1; endloop;\n"
                           "  slow = 1 - x[1]^2;\n"
                           "}\n";
    ::mkdir(In("out").c_str(), 0755);
    const std::vector<std::string> args = {"polygonize",    slow, "--threads",    "1", "--polygons",
                                           In("out/p.txt"), "-o", In("out/m.stl")};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        const pid_t pid = Spawn(args);
        ASSERT_GT(pid, 0);
        if (!AwaitTemporaryFile(In("out"))) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            FAIL() << "no temporary file appeared";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        const std::vector<std::string> left = ListAll(In("out"));
        if (signal != SIGKILL) {
            EXPECT_TRUE(left.empty()) << left.front();
        } else {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].rfind(".~qv", 0), 0u) << left[0];
        }
    }
    const CliResult r =
        RunCli("polygonize " + m_ball + " --grid 4,4,4 --polygons " + In("out/p.txt"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ListAll(In("out")), std::vector<std::string>{"p.txt"});
}

TEST_F(HostileUse, StandardOutputThatCannotBeWrittenFails)
{
    for (const char* redirection : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirection);
        const std::string err = In("err.txt");
        const std::string cmd = std::string(QUARVEL_CLI) + " check " + m_ball + " " + redirection +
                                " 2>" + err + " </dev/null";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_NE(Slurp(err).find("quarvel-cli: write error on standard output: "),
                  std::string::npos)
            << Slurp(err);
    }
}

// An object that loops for ever at every point ends the run early with one message naming it;
// one that loops at a single point still gives its polygons, that point counting as outside.
TEST_F(HostileUse, EndlessLoopsEndTheRunEarly)
{
    const std::string spin = In("spin.qv");
    std::ofstream(spin) << "spin(x[3],a[0]) {\n"
                           "  while x[1] < 100 loop endloop;\n"
                           "  spin = 1;\n"
                           "}\n";
    CliResult r =
        RunCli("polygonize " + spin + " --grid 40,2,2 --threads 1 --polygons " + In("spin.txt"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, spin +
                         ": the loop of object 'spin' does not end: the statement budget ran out "
                         "at 32 points, so the run stopped\n");
    EXPECT_EQ(ListAll(m_dir), (std::vector<std::string>{"ball.qv", "spin.qv"}));

    const std::string dot = In("dot.qv");
    std::ofstream(dot) << "dot(x[3],a[0]) {\n"
                          "  while x[1] = 0 and x[2] = 0 and x[3] = 0 loop endloop;\n"
                          "  dot = 0.8 - x[1]^2 - x[2]^2 - x[3]^2;\n"
                          "}\n";
    r = RunCli("polygonize " + dot + " --grid 4,4,4 --box -1,-1,-1,1,1,1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("polygons "), std::string::npos);
    EXPECT_EQ(r.out.find("polygons 0 "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("failed to evaluate at 1 of 125 grid points"), std::string::npos) << r.err;
}

// "--name=value" is "--name value", "--" ends the options (a file may then start with a dash),
// and numbers below the smallest normal float are numbers.
TEST_F(HostileUse, GnuOptionFormsAndSubnormalNumbers)
{
    CliResult r = RunCli("polygonize " + m_ball +
                         " --grid 8,8,8 --box -9,-10,-8,11,10,8 --polygons " + In("a.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunCli("polygonize --grid=8,8,8 --box=-9,-10,-8,11,10,8 --polygons=" + In("b.txt") +
               " -- " + m_ball);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Slurp(In("a.txt")) == Slurp(In("b.txt")));

    // A file whose name starts with a dash, in the folder the tool runs in.
    std::ofstream(In("-dash.qv")) << kBall;
    const std::string cmd =
        "cd " + m_dir + " && " + QUARVEL_CLI + " check -- -dash.qv >" + In("out.txt") + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(In("out.txt"));
    EXPECT_EQ(Slurp(In("out.txt")), "ball 3 0\n");
    r = RunCli("check -dash.qv");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown option '-dash.qv'"), std::string::npos) << r.err;
    r = RunCli("check --library -- " + m_ball);  // an option's value may be "--"
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--: cannot read file"), std::string::npos) << r.err;

    r = RunCli("eval " + m_ball + " --eps 1e-38 --x 1,2,3");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "16\n");
    r = RunCli("polygonize " + m_ball + " --eps=1e-38 --grid 2,2,2 --box 0,0,0,1e-40,1e-40,1e-40");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunCli("polygonize " + m_ball + " --box 0,0,0,1e39,1,1");
    EXPECT_EQ(r.exitCode, 2);  // beyond the largest float
}

}  // namespace
}  // namespace quarvel::testing
