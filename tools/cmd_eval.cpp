// quarvel-cli eval (placeholder until the command lands).
#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

const char kEvalHelp[] = "  eval (not available yet)\n";

int RunEval(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return UsageError("eval: not available yet");
}

}  // namespace quarvel::cli
