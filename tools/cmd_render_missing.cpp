// quarvel-cli render, plot and raytrace in a build without the Qt and OpenGL libraries: says so.
#include <cstdio>

#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

// Stands in for the drawing commands, so that code calling them links without Qt or OpenGL. Each
// Run function ignores its arguments, prints one line on standard error and returns kExitUsage,
// and HandOverDrawing does nothing. The real commands define the same functions, so a program can
// link one set or the other.
void HandOverDrawing(int, char**) {}

const char kRenderHelp[] =
    "  render FILE.qv -o IMAGE.png ...\n"
    "      Not in this build (it was built without the GUI libraries).\n";

int RunRender(int, char**)
{
    // Goes to standard error, which keeps standard output empty for scripts.
    std::fprintf(stderr, "quarvel-cli: render: not in this build (built without the GUI)\n");
    return kExitUsage;
}

const char kPlotHelp[] =
    "  plot FILE.qv -o IMAGE ...\n"
    "      Not in this build (it was built without the GUI libraries).\n";

int RunPlot(int, char**)
{
    std::fprintf(stderr, "quarvel-cli: plot: not in this build (built without the GUI)\n");
    return kExitUsage;
}

const char kRaytraceHelp[] =
    "  raytrace FILE.qv -o IMAGE.png ...\n"
    "      Not in this build (it was built without the GUI libraries).\n";

int RunRaytrace(int, char**)
{
    std::fprintf(stderr, "quarvel-cli: raytrace: not in this build (built without the GUI)\n");
    return kExitUsage;
}

}  // namespace quarvel::cli
