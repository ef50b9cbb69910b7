#include "app/instance_socket.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

// A scratch folder of its own for each test, removed with what the test put in it.
class SocketPlace : public ::testing::Test
{
protected:
    std::string root;
    unsigned uid = static_cast<unsigned>(::getuid());

    void SetUp() override
    {
        char pattern[] = "/tmp/quarvel-socket-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Folder(const std::string& name, mode_t mode)
    {
        const std::string path = root + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), mode), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);  // past the umask
        return path;
    }
    mode_t Mode(const std::string& path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    std::string Own(const std::string& folder)
    {
        return folder + "/quarvel-" + std::to_string(uid);
    }
};

TEST_F(SocketPlace, ThePrivateRuntimeFolderIsUsed)
{
    const std::string runtime = Folder("runtime", 0700);
    std::string path;
    ASSERT_EQ(InstanceSocketPath(runtime, root, uid, path), 1);
    EXPECT_EQ(path, runtime + "/quarvel-" + std::to_string(uid) + ".socket");
}

TEST_F(SocketPlace, OtherwiseAPrivateFolderInTheTemporaryOne)
{
    const std::string open = Folder("open", 0755);
    struct Row
    {
        const char* name;
        std::string runtime;
    } rows[] = {{"no runtime folder", ""},
                {"relative", "runtime"},
                {"others may enter", open},
                {"missing", root + "/missing"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string path;
        ASSERT_EQ(InstanceSocketPath(r.runtime, root, uid, path), 1);
        EXPECT_EQ(path, Own(root) + "/quarvel-" + std::to_string(uid) + ".socket");
        EXPECT_EQ(Mode(Own(root)), 0700u);
    }
    EXPECT_EQ(Mode(open), 0755u);  // the runtime folder is not changed, only passed over
    // A folder of ours that others could enter is closed to them.
    ASSERT_EQ(::chmod(Own(root).c_str(), 0777), 0);
    std::string path;
    ASSERT_EQ(InstanceSocketPath("", root, uid, path), 1);
    EXPECT_EQ(Mode(Own(root)), 0700u);
}

TEST_F(SocketPlace, AFolderSomeoneElseMadeIsRefused)
{
    // A symbolic link in the folder's place, pointing at a folder the link's maker controls.
    const std::string elsewhere = Folder("elsewhere", 0700);
    ASSERT_EQ(::symlink(elsewhere.c_str(), Own(root).c_str()), 0);
    std::string path = "untouched";
    EXPECT_EQ(InstanceSocketPath("", root, uid, path), 0);
    EXPECT_EQ(path, "untouched");
    ASSERT_EQ(::unlink(Own(root).c_str()), 0);
    // A folder that belongs to another user: ours, seen by the next user id.
    const unsigned other = uid + 1;
    Folder("quarvel-" + std::to_string(other), 0700);
    EXPECT_EQ(InstanceSocketPath("", root, other, path), 0);
    // A plain file in the folder's place.
    ASSERT_EQ(::close(::creat(Own(root).c_str(), 0600)), 0);
    EXPECT_EQ(InstanceSocketPath("", root, uid, path), 0);
}

TEST_F(SocketPlace, APathTooLongForASocketIsRefused)
{
    std::string deep = root;
    while (deep.size() < 120) {
        deep += "/deeper";
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    std::string path;
    EXPECT_EQ(InstanceSocketPath(deep, deep, uid, path), 0);
}

TEST(SocketPeer, TheOtherEndsUserIsKnown)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(SocketPeerIsUser(pair[0], static_cast<unsigned>(::getuid())));
    EXPECT_FALSE(SocketPeerIsUser(pair[0], static_cast<unsigned>(::getuid()) + 1));
    EXPECT_FALSE(SocketPeerIsUser(-1, static_cast<unsigned>(::getuid())));
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace
}  // namespace quarvel
