#include "app/instance_socket.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarvel {

namespace {

// Whether path names a folder of uid's that no one else may enter. With fix set, a folder of
// uid's that others could enter is closed to them instead (only its owner could have made it
// so). Opened without following a symbolic link, so the checks and the change hit the folder
// itself.
bool PrivateFolder(const std::string& path, unsigned uid, bool fix)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    if (ok && (st.st_mode & 077) != 0) {
        ok = fix && ::fchmod(fd, 0700) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

int InstanceSocketPath(const std::string& runtimeDir, const std::string& tmpDir, unsigned uid,
                       std::string& path)
{
    const std::string name = "quarvel-" + std::to_string(uid);
    std::string folder;
    if (!runtimeDir.empty() && runtimeDir.front() == '/' && PrivateFolder(runtimeDir, uid, false)) {
        folder = runtimeDir;
    } else {
        const std::string base = tmpDir.empty() || tmpDir.front() != '/' ? "/tmp" : tmpDir;
        folder = base + "/" + name;
        // A folder that is there already (made by an earlier start, or by someone else) is
        // accepted only after the checks below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return 0;
        }
        if (!PrivateFolder(folder, uid, true)) {
            return 0;
        }
    }
    const std::string socket = folder + "/" + name + ".socket";
    if (socket.size() >= sizeof(sockaddr_un::sun_path)) {
        return 0;
    }
    path = socket;
    return 1;
}

std::string DefaultInstanceSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    std::string path;
    if (!InstanceSocketPath(runtime != nullptr ? runtime : "", tmp != nullptr ? tmp : "/tmp",
                            static_cast<unsigned>(::getuid()), path)) {
        return {};
    }
    return path;
}

bool SocketPeerIsUser(long long fd, unsigned uid)
{
    if (fd < 0) {
        return false;
    }
    struct ucred cred;
    socklen_t size = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof cred) {
        return false;
    }
    return cred.uid == uid;
}

}  // namespace quarvel
