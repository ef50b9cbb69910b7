// What AtomicFile does with what it finds at the target: links, devices, folders, long names.
#include "output/atomic_file.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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

}  // namespace
}  // namespace quarvel
