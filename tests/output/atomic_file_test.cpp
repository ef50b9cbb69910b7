// What AtomicFile does with what it finds at the target: links, devices, folders, long names.
#include "output/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/output/test_files.h"

namespace quarvel {
namespace {

using testing::ListDir;
using testing::ScratchDir;
using testing::Slurp;

int WriteFile(const std::string& path, const std::string& text)
{
    AtomicFile file;
    return file.Open(path) && file.Write(text.data(), text.size()) && file.Commit();
}

TEST(AtomicFile, SymbolicLinkIsFollowedAndStaysALink)
{
    ScratchDir dir;
    ::mkdir((dir / "real").c_str(), 0755);
    std::ofstream(dir / "real/shot.bmp") << "old";
    ASSERT_EQ(::symlink("real/shot.bmp", (dir / "link.bmp").c_str()), 0);
    ASSERT_EQ(WriteFile(dir / "link.bmp", "new"), 1);
    struct stat st;
    ASSERT_EQ(::lstat((dir / "link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(dir / "real/shot.bmp"), "new");
    EXPECT_EQ(ListDir(dir / "real"), std::vector<std::string>{"shot.bmp"});
    // A link that leads nowhere is replaced by the file.
    ASSERT_EQ(::symlink("nowhere/x", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(WriteFile(dir / "dangling", "file"), 1);
    ASSERT_EQ(::lstat((dir / "dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(AtomicFile, DevicesAreWrittenInPlace)
{
    ASSERT_EQ(WriteFile("/dev/null", "nothing"), 1);
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    AtomicFile full;
    ASSERT_EQ(full.Open("/dev/full"), 1);
    EXPECT_EQ(full.Write("x", 1), 1);  // buffered; the device refuses at the flush
    EXPECT_EQ(full.Commit(), 0);
    EXPECT_EQ(full.ErrorNumber(), ENOSPC);
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(AtomicFile, FolderIsRefusedAtOpen)
{
    ScratchDir dir;
    AtomicFile file;
    EXPECT_EQ(file.Open(dir.Path()), 0);
    EXPECT_STREQ(file.Message(), "the target is a folder");
    EXPECT_EQ(file.ErrorNumber(), EISDIR);
}

TEST(AtomicFile, LongNamesAndShortTemporaryNames)
{
    ScratchDir dir;
    const std::string name(250, 'n');
    AtomicFile file;
    ASSERT_EQ(file.Open(dir / name), 1);
    const std::vector<std::string> during = ListDir(dir.Path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".~qv", 0), 0u) << during[0];
    EXPECT_LT(during[0].size(), 32u);
    ASSERT_EQ(file.Write("abc", 3), 1);
    ASSERT_EQ(file.Commit(), 1);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{name});
}

TEST(AtomicFile, WriteAtPatchesAndAppendsGoOn)
{
    ScratchDir dir;
    AtomicFile file;
    ASSERT_EQ(file.Open(dir / "f"), 1);
    ASSERT_EQ(file.Write("0123456789", 10), 1);
    ASSERT_EQ(file.WriteAt(2, "ab", 2), 1);
    ASSERT_EQ(file.Write("XY", 2), 1);
    ASSERT_EQ(file.WriteAt(0, "#", 1), 1);
    ASSERT_EQ(file.Commit(), 1);
    EXPECT_EQ(Slurp(dir / "f"), "#1ab456789XY");
}

// Temporary files that an ended process left are removed by the next write to the same target;
// those of a live process and those of other targets stay.
TEST(AtomicFile, StaleTemporariesOfTheTargetAreRemoved)
{
    ScratchDir dir;
    // A child opens a target and ends without cleaning up (as after a SIGKILL); another keeps
    // its file open while the parent writes.
    auto leave = [&](const std::string& target, int waitFd) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            AtomicFile* file = new AtomicFile;  // never destroyed: its temporary file stays
            const int opened = file->Open(target);
            char c;
            if (waitFd >= 0 && ::read(waitFd, &c, 1) < 0) {
                ::_exit(2);
            }
            ::_exit(opened ? 0 : 1);
        }
        return pid;
    };
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t live = leave(dir / "a.stl", pipeFds[0]);
    struct Reap  // the live child must not outlive a failed assertion
    {
        pid_t pid;
        ~Reap()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap{live};
    for (int i = 0; i < 500 && ListDir(dir.Path()).empty(); ++i) {
        ::usleep(10000);
    }
    ASSERT_EQ(ListDir(dir.Path()).size(), 1u);
    int status = 0;
    const pid_t dead = leave(dir / "a.stl", -1);
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    const pid_t other = leave(dir / "b.stl", -1);
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_EQ(ListDir(dir.Path()).size(), 3u);

    ASSERT_EQ(WriteFile(dir / "a.stl", "new"), 1);
    const std::vector<std::string> left = ListDir(dir.Path());
    EXPECT_EQ(left.size(), 3u);  // a.stl, the live child's and b.stl's temporary files
    EXPECT_EQ(Slurp(dir / "a.stl"), "new");
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    reap.pid = -1;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // Both children are gone now: a write to each target clears what they left.
    ASSERT_EQ(WriteFile(dir / "a.stl", "newer"), 1);
    ASSERT_EQ(WriteFile(dir / "b.stl", "b"), 1);
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"a.stl", "b.stl"}));
}

TEST(AtomicFile, SameTargetFileComparesFilesNotNames)
{
    ScratchDir dir;
    ::mkdir((dir / "d").c_str(), 0755);
    std::ofstream(dir / "d/f") << "f";
    std::ofstream(dir / "g") << "g";
    ASSERT_EQ(::symlink("d/f", (dir / "soft").c_str()), 0);
    ASSERT_EQ(::link((dir / "d/f").c_str(), (dir / "hard").c_str()), 0);
    struct Case
    {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {dir / "d/f", dir / "d/../d/f", true},
        {dir / "d/new", dir / "d/./new", true},  // neither exists yet
        {dir / "soft", dir / "d/f", true},
        {dir / "hard", dir / "d/f", true},
        {dir / "g", dir / "d/f", false},
        {dir / "d/new", dir / "new", false},
        {dir / "d/new", dir / "d/f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(SameTargetFile(c.a, c.b), c.same);
    }
}

}  // namespace
}  // namespace quarvel
