// quarvel-cli polygonize (placeholder until the command lands).
#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

const char kPolygonizeHelp[] = "  polygonize (not available yet)\n";

int RunPolygonize(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return UsageError("polygonize: not available yet");
}

}  // namespace quarvel::cli
