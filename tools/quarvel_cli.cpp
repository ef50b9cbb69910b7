// quarvel-cli: the batch face of Quarvel's cores.
#include <cstdio>
#include <cstring>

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
        "Exit codes: 0 success, 1 compile or run errors, 2 bad command line or unreadable\n"
        "input, 3 an output file could not be written.\n",
        quarvel::cli::kCheckHelp, quarvel::cli::kEvalHelp, quarvel::cli::kPolygonizeHelp,
        quarvel::cli::kRenderHelp, quarvel::cli::kPlotHelp, quarvel::cli::kRaytraceHelp);
}

}  // namespace

int main(int argc, char** argv)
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
