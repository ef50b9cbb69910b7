// quarvel-cli check: compile a file and list its objects or its errors.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

const char kCheckHelp[] =
    "  check FILE.qv [--library LIB.qv]\n"
    "      Compile FILE.qv (against the objects of LIB.qv when given). On success print one line\n"
    "      per object in source order, 'NAME XDIM ADIM', and exit 0. On compile errors print\n"
    "      every error as 'FILE:LINE:COLUMN: MESSAGE' and exit 1.\n";

// Reads the whole command line before it opens any file, so a usage error is reported without a
// single compile message.
int RunCheck(int argc, char** argv)
{
    std::string file;
    std::string library;
    const std::vector<Argument> args = SplitArguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        if (!IsOption(args[i])) {
            if (!file.empty()) {
                return UsageError("check: takes one file");
            }
            file = arg;
        } else if (arg == "--library") {
            // A library name that is already set means the option was given twice. An empty name
            // is refused too, because LoadProgram takes it to mean that no library is wanted.
            if (i + 1 >= args.size() || !library.empty() || args[i + 1].text.empty()) {
                return UsageError("check: --library takes one file");
            }
            // Stepping over the value here keeps the next round from taking it for the source
            // file.
            library = args[++i].text;
        } else {
            return UsageError("check: unknown option '" + arg + "'");
        }
    }
    if (file.empty()) {
        return UsageError("check: no file given");
    }
    Program program;
    int rc = LoadProgram(file, library, program);
    // LoadProgram has already printed the reason, so only its exit code is passed on.
    if (rc != kExitOk) {
        return rc;
    }
    for (const CompiledObjectPtr& object : program.objects) {
        // An object declared as ball(x[3],a[0]) prints as "ball 3 0".
        std::printf("%s %d %d\n", object->name.c_str(), object->xDim, object->aDim);
    }
    return kExitOk;
}

}  // namespace quarvel::cli
