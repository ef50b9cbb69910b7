// quarvel-cli: the batch face of Quarvel's cores. The same main serves quarvel-cli-draw, which also
// runs the drawing commands (see HandOverDrawing).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "output/atomic_file.h"
#include "tools/cli_common.h"
#include "tools/commands.h"

namespace {

void PrintHelp(std::FILE* out)
{
    std::fprintf(
        out,
        "Usage: quarvel-cli COMMAND [OPTIONS]\n"
        "\n"
        "Commands:\n"
        "%s\n%s\n%s\n%s\n%s\n%s\n"
        "Options take their value as '--box V' or '--box=V'; '--' ends the options.\n"
        "Exit codes: 0 success, 1 compile or run errors (an object whose loop does not end\n"
        "included), 2 bad command line or unreadable input, 3 an output file or standard\n"
        "output could not be written.\n",
        quarvel::cli::kCheckHelp, quarvel::cli::kEvalHelp, quarvel::cli::kPolygonizeHelp,
        quarvel::cli::kRenderHelp, quarvel::cli::kPlotHelp, quarvel::cli::kRaytraceHelp);
}

bool g_stdoutClosed = false;  // standard output was closed when the tool started

// A standard stream closed by whoever started us would let the next open() take its number, and
// the tool's printf would land in an output file. Each closed one gets a placeholder: /dev/null
// for input and errors, /dev/full for output, so that printing then fails as a write to a closed
// stream fails (reported by FinishOutput as such).
void ReserveStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int placeholder =
            ::open(fd == 1 ? "/dev/full" : "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
        g_stdoutClosed = g_stdoutClosed || fd == 1;
    }
}

// What coreutils do at exit: what was printed must have reached standard output. A failed write
// or close (a full disk, /dev/full, a closed stream) is reported on standard error and turns a
// success into exit code 3, as any output that cannot be written.
int FinishOutput(int rc)
{
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    int errorNumber = g_stdoutClosed ? EBADF : errno;
    // A close that fails with EBADF after nothing was written is no loss (stdout was not there).
    bool closeFailed = false;
    if (!failed) {
        errno = 0;
        closeFailed = std::fclose(stdout) != 0 && errno != EBADF;
        errorNumber = errno;
    }
    if (failed || closeFailed) {
        std::fprintf(stderr, "quarvel-cli: write error on standard output: %s\n",
                     std::strerror(errorNumber != 0 ? errorNumber : EIO));
        return rc == quarvel::cli::kExitOk ? quarvel::cli::kExitOutput : rc;
    }
    return rc;
}

int Dispatch(int argc, char** argv)
{
    using namespace quarvel::cli;
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
        std::strcmp(command, "help") == 0) {
        PrintHelp(stdout);
        return kExitOk;
    }
    if (std::strcmp(command, "check") == 0) {
        return RunCheck(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "eval") == 0) {
        return RunEval(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "polygonize") == 0) {
        return RunPolygonize(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "render") == 0) {
        return RunRender(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "plot") == 0) {
        return RunPlot(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "raytrace") == 0) {
        return RunRaytrace(argc - 2, argv + 2);
    }
    return UsageError(std::string("unknown command '") + command + "'");
}

}  // namespace

int main(int argc, char** argv)
{
    quarvel::cli::HandOverDrawing(argc, argv);
    ReserveStandardStreams();
    // An interrupted run leaves no temporary file beside its outputs.
    quarvel::RemoveTemporaryFilesOnSignals();
    return FinishOutput(Dispatch(argc, argv));
}
