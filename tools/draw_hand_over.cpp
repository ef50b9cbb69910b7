// quarvel-cli's drawing commands run in quarvel-cli-draw: the same tool, linked with the drawing
// libraries (Qt, OpenGL, EGL and the forty-odd libraries they bring). Loading those takes about
// ten milliseconds at every start, so the commands that only compute (check, eval, polygonize)
// start without them, and a drawing command replaces this process by quarvel-cli-draw with the
// same arguments and the same open files.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {
namespace {

bool IsDrawing(const char* command)
{
    return std::strcmp(command, "render") == 0 || std::strcmp(command, "plot") == 0 ||
           std::strcmp(command, "raytrace") == 0;
}

// quarvel-cli-draw lies beside this executable, in the build tree as where they are installed. It
// is found from the path the kernel gives for this process, so that neither a search path nor
// the working folder can put another program in its place. Empty when that path is not known.
std::string DrawToolPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    const std::string path(self, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string()
                                      : path.substr(0, slash + 1) + "quarvel-cli-draw";
}

[[noreturn]] void CannotStart(const char* command, const std::string& tool, int errorNumber)
{
    std::fprintf(stderr, "quarvel-cli: %s: cannot start %s: %s\n", command,
                 tool.empty() ? "quarvel-cli-draw" : tool.c_str(), std::strerror(errorNumber));
    std::_Exit(kExitUsage);  // nothing is set up yet that would need ending
}

}  // namespace

void HandOverDrawing(int argc, char** argv)
{
    if (argc < 2 || !IsDrawing(argv[1])) {
        return;
    }
    errno = 0;
    const std::string tool = DrawToolPath();
    if (tool.empty()) {
        CannotStart(argv[1], tool, errno != 0 ? errno : ENOENT);
    }
    ::execv(tool.c_str(), argv);
    CannotStart(argv[1], tool, errno);
}

// HandOverDrawing takes these commands before the dispatch reaches them.
int RunRender(int, char**)
{
    return kExitUsage;
}

int RunPlot(int, char**)
{
    return kExitUsage;
}

int RunRaytrace(int, char**)
{
    return kExitUsage;
}

}  // namespace quarvel::cli
