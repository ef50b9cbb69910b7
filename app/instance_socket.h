// Where the local socket lives through which a second start of the program hands its file to
// the running one. It is named from the user id, not from the environment, and lies in a folder
// that only the user can enter, so another user can neither reach the running program nor stand
// in for it and receive the user's file names.
#pragma once

#include <string>

namespace quarvel {

// Picks the socket's folder: runtimeDir (the session's XDG_RUNTIME_DIR) when it is an absolute
// path of a folder owned by uid that nobody else may enter; otherwise tmpDir/quarvel-<uid>,
// made with mode 0700 when missing. An existing one must be a real folder (not a symbolic link)
// owned by uid; access others had to it is taken away. Returns 1 and sets path to
// "<folder>/quarvel-<uid>.socket"; returns 0 (path untouched) when no such folder can be had or
// the path would be too long for a socket: the program then runs without the hand-over.
int InstanceSocketPath(const std::string& runtimeDir, const std::string& tmpDir, unsigned uid,
                       std::string& path);

// The same for this process: XDG_RUNTIME_DIR, TMPDIR (or /tmp) and getuid(). Returns an empty
// text when no safe place exists.
std::string DefaultInstanceSocketPath();

// Whether the other end of the connected local socket fd runs as uid (its credentials as the
// kernel gives them). false when they cannot be read.
bool SocketPeerIsUser(long long fd, unsigned uid);

}  // namespace quarvel
