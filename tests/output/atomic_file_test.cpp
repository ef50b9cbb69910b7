// What AtomicFile does with what it finds at the target: links, devices, folders, long names.
#include "output/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// A reservation is a hint only: the file holds exactly the bytes written, whether the hint was far
// above them, below them, came after the first writes or could never be met, and no block stays
// set aside past the end (the temporary file becomes the target, so the target shows it).
TEST(AtomicFile, ReservedFilesHoldExactlyTheBytesWritten)
{
    ScratchDir dir;
    std::string body(40000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    std::string want = body + "tail";
    want[0] = '#';
    want[30000] = '@';
    struct Case
    {
        const char* name;
        unsigned long long reserve;
        bool afterFirstWrite;
    };
    for (const Case& c :
         {Case{"far more than written", 16ull << 20, false}, Case{"less than written", 100, false},
          Case{"exactly what is written", want.size(), false},
          Case{"after the first writes", 16ull << 20, true},
          Case{"more than any disk holds", 1ull << 60, false}}) {
        SCOPED_TRACE(c.name);
        const std::string target = dir / "target";
        std::ofstream(target) << "old contents";
        AtomicFile file;
        ASSERT_EQ(file.Open(target), 1);
        if (!c.afterFirstWrite) {
            EXPECT_EQ(file.Reserve(c.reserve), 1);
        }
        ASSERT_EQ(file.Write(body.data(), 20000), 1);
        if (c.afterFirstWrite) {
            EXPECT_EQ(file.Reserve(c.reserve), 1);
        }
        ASSERT_EQ(file.WriteAt(0, "#", 1), 1);
        ASSERT_EQ(file.Write(body.data() + 20000, body.size() - 20000), 1);
        ASSERT_EQ(file.WriteAt(30000, "@", 1), 1);
        ASSERT_EQ(file.Write("tail", 4), 1);
        ASSERT_EQ(file.Commit(), 1);
        EXPECT_TRUE(Slurp(target) == want);
        EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"target"});
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, static_cast<off_t>(want.size()));
        const long long block = st.st_blksize;
        EXPECT_LE(st.st_blocks * 512LL, (st.st_size + block - 1) / block * block);
    }
    AtomicFile closed;
    EXPECT_EQ(closed.Reserve(10), 0);
}

// Devices and FIFOs are written in place: a reservation must neither touch them nor stop the
// bytes getting through.
TEST(AtomicFile, ReserveLeavesDevicesAndFifosAlone)
{
    AtomicFile null;
    ASSERT_EQ(null.Open("/dev/null"), 1);
    EXPECT_EQ(null.Reserve(1ull << 30), 1);
    EXPECT_EQ(null.Write("nothing", 7), 1);
    EXPECT_EQ(null.Commit(), 1);
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    ScratchDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = Slurp(fifo); });
    const std::string text(100000, 'p');  // more than the pipe holds: the reader must drain it
    AtomicFile file;
    const int opened = file.Open(fifo);
    EXPECT_EQ(opened, 1);
    if (opened) {
        EXPECT_EQ(file.Reserve(1 << 20), 1);
        EXPECT_EQ(file.Write(text.data(), text.size()), 1);
        EXPECT_EQ(file.Commit(), 1);
    } else {
        ::close(::open(fifo.c_str(), O_WRONLY));  // lets the reader go
    }
    reader.join();
    EXPECT_TRUE(got == text);
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"pipe"});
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
