// quarvel-cli check: compile a file and list its objects or its errors.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

const char kCheckHelp[] =
    "  check FILE.qv [--library LIB.qv]\n"
    "      Compile FILE.qv (against the objects of LIB.qv when given). On success print one line\n"
    "      per object in source order, 'NAME XDIM ADIM', and exit 0. On compile errors print\n"
    "      every error as 'FILE:LINE:COLUMN: MESSAGE' and exit 1.\n";

int RunCheck(int argc, char** argv)
{
    std::string file;
    std::string library;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0) {
            if (i + 1 >= argc || !library.empty()) {
                return UsageError("check: --library takes one file");
            }
            library = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageError(std::string("check: unknown option '") + argv[i] + "'");
        } else if (file.empty()) {
            file = argv[i];
        } else {
            return UsageError("check: takes one file");
        }
    }
    if (file.empty()) {
        return UsageError("check: no file given");
    }
    Program program;
    int rc = LoadProgram(file, library, program);
    if (rc != kExitOk) {
        return rc;
    }
    for (const CompiledObjectPtr& object : program.objects) {
        std::printf("%s %d %d\n", object->name.c_str(), object->xDim, object->aDim);
    }
    return kExitOk;
}

}  // namespace quarvel::cli
