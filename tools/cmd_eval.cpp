// quarvel-cli eval: evaluate one object of a file at one point.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lang/evaluator.h"
#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

const char kEvalHelp[] =
    "  eval FILE.qv [--object NAME] [--x V1,V2,...] [--a V1,...] [--eps E] [--alpha A]\n"
    "       [--library LIB.qv]\n"
    "      Compile FILE.qv and evaluate the named object (default: the first) with the given\n"
    "      x[] and a[]; elements not given are 0, more elements than the object has are an\n"
    "      error. --eps sets EPS (0 < E < 1, default 1e-6), --alpha sets ALPHA (-1 <= A <= 1,\n"
    "      default 0). On success print the value ('%.9g') and exit 0; on a run error print\n"
    "      'FILE:LINE:COLUMN: MESSAGE' and exit 1. Compile errors are reported as by check.\n";

// Parses the options, compiles the file, lays the given values out in a frame and evaluates the
// object once. Each step returns at its first failure, so a value is printed only after all of
// them succeeded.
int RunEval(int argc, char** argv)
{
    std::string file;
    std::string library;
    std::string objectName;
    std::vector<float> x;
    std::vector<float> a;
    // These remember that a list was given, so that a second --x or --a is refused instead of
    // replacing the first.
    bool haveX = false;
    bool haveA = false;
    const std::vector<Argument> args = SplitArguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char* arg = args[i].text.c_str();
        const bool hasValue = i + 1 < args.size();
        // Without a following argument this is empty, so each branch tests hasValue before it
        // relies on the text.
        const std::string next = hasValue ? args[i + 1].text : "";
        if (!IsOption(args[i])) {
            if (!file.empty()) {
                return UsageError("eval: takes one file");
            }
            file = arg;
        } else if (std::strcmp(arg, "--library") == 0 || std::strcmp(arg, "--object") == 0) {
            // The character after the two dashes tells the options apart: l for --library, o for
            // --object. The reference lets both share the checks below.
            std::string& target = arg[2] == 'l' ? library : objectName;
            if (!hasValue || !target.empty()) {
                return UsageError(std::string("eval: ") + arg + " takes one value");
            }
            target = next;
            ++i;
            // An empty value is refused because an empty name means no library, or the first
            // object, further down.
            if (target.empty()) {
                return UsageError(std::string("eval: ") + arg + " takes one value");
            }
        } else if (std::strcmp(arg, "--x") == 0 || std::strcmp(arg, "--a") == 0) {
            const bool isX = arg[2] == 'x';
            bool& seen = isX ? haveX : haveA;
            if (!hasValue || seen) {
                return UsageError(std::string("eval: ") + arg + " takes one list");
            }
            seen = true;
            ++i;
            if (!ParseFloatList(next, isX ? x : a)) {
                return UsageError(std::string("eval: malformed list after ") + arg + ": '" + next +
                                  "'");
            }
        } else if (std::strcmp(arg, "--eps") == 0 || std::strcmp(arg, "--alpha") == 0) {
            const bool isEps = arg[2] == 'e';
            float v = 0.0f;
            if (!hasValue || !ParseFloat(next, v)) {
                return UsageError(std::string("eval: ") + arg + " takes a number");
            }
            ++i;
            // The setters check the range themselves and take effect at once, so both values are
            // in place before the program is compiled and evaluated. If an option is repeated, the
            // last value stays.
            if (isEps ? !SetEps(v) : !SetAlpha(v)) {
                return UsageError(isEps ? "eval: --eps must be above 0 and below 1"
                                        : "eval: --alpha must be from -1 to 1");
            }
        } else {
            return UsageError(std::string("eval: unknown option '") + arg + "'");
        }
    }
    if (file.empty()) {
        return UsageError("eval: no file given");
    }
    Program program;
    int rc = LoadProgram(file, library, program);
    if (rc != kExitOk) {
        return rc;
    }
    const CompiledObject* object = PickObject(program, objectName);
    if (object == nullptr) {
        return kExitUsage;
    }
    // Too many values would run into cells of the frame that belong to something else. Too few are
    // fine, because the frame starts out as zeros.
    if (static_cast<int>(x.size()) > object->xDim || static_cast<int>(a.size()) > object->aDim) {
        char text[160];
        std::snprintf(text, sizeof text, "eval: object '%s' takes %d x and %d a values",
                      object->name.c_str(), object->xDim, object->aDim);
        return UsageError(text);
    }
    std::vector<float> frame;
    std::vector<int> flags;
    try {
        // The frame has room for the object's own cells and for those that the objects it calls
        // need. Each term is widened before the addition, so the sum is not computed as an int.
        const size_t cells =
            static_cast<size_t>(object->frameSize) + static_cast<size_t>(object->calleeFrameNeed);
        frame.assign(cells, 0.0f);
        // There is one flag for each cell of the frame, and all start as 1.
        flags.assign(cells, 1);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", file.c_str());
        return kExitFailed;
    }
    std::copy(x.begin(), x.end(), frame.begin());
    // The a values follow the full block of x values, not just the ones given. With x[3] and --x
    // 1,2 the first three cells are 1, 2 and 0, and a starts at cell 3.
    std::copy(a.begin(), a.end(), frame.begin() + object->xDim);
    float result = 0.0f;
    RunError error;
    if (!EvaluateObject(*object, frame.data(), flags.data(), result, error)) {
        // A run error goes to standard output in the same form as a compile error. The position
        // may lie in the library, so RunErrorFile chooses the path.
        std::printf("%s:%d:%d: %s\n", RunErrorFile(program, error).c_str(), error.line,
                    error.column, error.message);
        return kExitFailed;
    }
    // Nine significant digits are enough to read back exactly the same float. For the function 25
    // - x[1]^2 - x[2]^2 - x[3]^2 and --x 1,2 this prints 20.
    std::printf("%.9g\n", static_cast<double>(result));
    return kExitOk;
}

}  // namespace quarvel::cli
