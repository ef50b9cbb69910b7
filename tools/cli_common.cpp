/*
 * Turns the argument strings of a subcommand into checked values, compiles its source files and
 * reports what goes wrong. Arguments pass through SplitArguments first and then the number
 * parsers; LoadProgram fills a Program, from which PickObject chooses the object to work on. The
 * pointer and the path reference handed out later refer into that Program, so it must outlive
 * them. The parsers return 0 on failure, while the loading, checking and error functions return an
 * exit code in which 0 means success, so their results must not be tested the same way.
 */
#include "tools/cli_common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lang/compiler.h"
#include "output/atomic_file.h"
#include "polygonizer/model_polygonize.h"
#include "sources/source_text.h"

namespace quarvel::cli {

namespace {

// Compiles one file; prints what LoadProgram documents. library may be nullptr.
int CompileFile(const std::string& path, const CompiledObjectList* library,
                CompiledObjectList& objects)
{
    std::string text;
    if (!ReadSourceFile(path, text, nullptr)) {
        std::fprintf(stderr, "%s: cannot read file\n", path.c_str());
        return kExitUsage;
    }
    CompileErrorList errors;
    // A false result means that the compiler ran out of memory. Mistakes in the source leave the
    // result true and are found in the error list, so both must be checked.
    if (!CompileProgram(text.c_str(), objects, errors, library)) {
        std::fprintf(stderr, "%s: out of memory while compiling\n", path.c_str());
        return kExitUsage;
    }
    // Compile errors are a result of the command and go to standard output, unlike the two
    // messages above.
    for (const CompileError& e : errors) {
        std::printf("%s:%d:%d: %s\n", path.c_str(), e.line, e.column, e.message);
    }
    return errors.empty() ? kExitOk : kExitFailed;
}

}  // namespace

// The paths are stored before anything is compiled. RunErrorFile later reads them, and takes an
// empty library path to mean that there is no library.
int LoadProgram(const std::string& path, const std::string& libraryPath, Program& program)
{
    program.path = path;
    program.libraryPath = libraryPath;
    if (!libraryPath.empty()) {
        // The library comes first because the program is compiled against its objects. If it
        // fails, the program is not compiled at all, so the errors of only one file are printed.
        int rc = CompileFile(libraryPath, nullptr, program.library);
        if (rc != kExitOk) {
            return rc;
        }
    }
    return CompileFile(path, libraryPath.empty() ? nullptr : &program.library, program.objects);
}

// The object stays owned by the program's list, so the caller must neither delete it nor keep it
// longer than the program.
const CompiledObject* PickObject(const Program& program, const std::string& name)
{
    if (name.empty()) {
        if (program.objects.empty()) {
            std::fprintf(stderr, "%s: the program defines no object\n", program.path.c_str());
            return nullptr;
        }
        return program.objects.front().get();
    }
    std::string lower;
    for (char c : name) {
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a plain char holds for non-ASCII bytes where char is signed. A name typed as BALL is
        // looked up as ball, while the message below shows it as typed.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const CompiledObject* object = FindCompiledObject(program.objects, lower);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: no object named '%s'\n", program.path.c_str(), name.c_str());
    }
    return object;
}

// The library's path is returned only if the name is absent from the program and present in the
// library. An error without an object falls back to the program's path.
const std::string& RunErrorFile(const Program& program, const RunError& error)
{
    // A call finds its callee among the program's earlier objects before the library, so a name
    // the program defines is the program's own.
    if (error.object != nullptr && !program.libraryPath.empty() &&
        FindCompiledObject(program.objects, error.object->name) == nullptr &&
        FindCompiledObject(program.library, error.object->name) != nullptr) {
        return program.libraryPath;
    }
    return program.path;
}

int ParseFloat(const std::string& text, float& v)
{
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise be mistaken for one of this number.
    errno = 0;
    v = std::strtof(text.c_str(), &end);
    // The first test catches text without a number, such as an empty string, the second catches
    // leftovers, as in 1.5x.
    if (end == text.c_str() || *end != '\0') {
        return 0;
    }
    // strtof reports ERANGE for subnormal results as for overflows; only an overflow (which
    // gives an infinity from finite digits) is out of range.
    return errno != ERANGE || !std::isinf(v);
}

// The old contents are dropped first. After a failure the list holds the items before the bad one,
// so callers must go by the return value.
int ParseFloatList(const std::string& text, std::vector<float>& values)
{
    values.clear();
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty item stands for an empty text, a doubled comma or a comma at the end, as in
        // "1,,2" or "1,".
        if (item.empty()) {
            return 0;
        }
        float v = 0.0f;
        if (!ParseFloat(item, v)) {
            return 0;
        }
        values.push_back(v);
        if (comma == std::string::npos) {
            return 1;
        }
        start = comma + 1;
    }
}

// Reads "300,200" with a count of 2 by stopping at the comma, stepping over it and then requiring
// the end of the text. Both "300" and "300,200,1" are refused. Numbers before a bad one are
// already in out when 0 is returned.
int ParseIntList(const std::string& text, int count, int low, int high, int* out)
{
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // The range is checked while the value is still a long, so the cast to int below cannot
        // cut it off.
        if (end == p || errno == ERANGE || v < low || v > high) {
            return 0;
        }
        out[i] = static_cast<int>(v);
        if (i + 1 < count) {
            if (*end != ',') {
                return 0;
            }
            p = end + 1;
        } else if (*end != '\0') {
            return 0;
        }
    }
    return 1;
}

std::vector<Argument> SplitArguments(int argc, char** argv, const std::vector<std::string>& flags)
{
    std::vector<Argument> out;
    bool options = true;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options) {
            out.push_back({arg, true});
        } else if (arg == "--") {
            options = false;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 &&
                   arg.find('=') != std::string::npos) {
            // The split is at the first equals sign, so the value itself may contain more of them.
            const std::size_t eq = arg.find('=');
            out.push_back({arg.substr(0, eq), false});
            out.push_back({arg.substr(eq + 1), true});
        } else {
            out.push_back({arg, false});
            const bool flag = std::find(flags.begin(), flags.end(), arg) != flags.end();
            // An option at the very end gets no value here, and the subcommand has to notice that
            // it is missing.
            if (IsOption(out.back()) && !flag && i + 1 < argc) {
                // Marking the value as an operand keeps a negative number, as in --alpha -1, from
                // being read as an option.
                out.push_back({argv[++i], true});  // its value, whatever it looks like
            }
        }
    }
    return out;
}

bool IsOption(const Argument& argument)
{
    return !argument.operand && argument.text.size() > 1 && argument.text[0] == '-';
}

int CheckOutputFiles(const std::string& command, const std::vector<OutputName>& outputs,
                     const std::vector<std::string>& inputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputName& o = outputs[i];
        if (o.path.empty()) {
            continue;
        }
        // Starting at i + 1 compares each pair of outputs once and never an output with itself.
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (!outputs[j].path.empty() && SameTargetFile(o.path, outputs[j].path)) {
                return UsageError(command + ": " + o.option + " and " + outputs[j].option +
                                  " name the same file");
            }
        }
        for (const std::string& input : inputs) {
            if (!input.empty() && SameTargetFile(o.path, input)) {
                return UsageError(command + ": " + o.option + " names the input file '" + input +
                                  "'");
            }
        }
    }
    return kExitOk;
}

int OutputError(const std::string& command, const std::string& path, const char* message,
                int errorNumber)
{
    // Callers may pass a null message, which must not reach the %s below.
    if (message == nullptr) {
        message = "cannot write the file";
    }
    if (errorNumber != 0) {
        std::fprintf(stderr, "quarvel-cli: %s: %s: %s (%s)\n", command.c_str(), path.c_str(),
                     message, std::strerror(errorNumber));
    } else {
        std::fprintf(stderr, "quarvel-cli: %s: %s: %s\n", command.c_str(), path.c_str(), message);
    }
    return kExitOutput;
}

int ProbeOutputFile(const std::string& command, const std::string& path)
{
    AtomicFile probe;
    if (!probe.Probe(path)) {
        // The failure goes through OutputError, so it reads and exits like a failure during the
        // real write.
        return OutputError(command, path, probe.Message(), probe.ErrorNumber());
    }
    return kExitOk;
}

void PrintEndlessLoop(const std::string& file, const std::string& object)
{
    std::fprintf(stderr, "%s: the %s, so the run stopped\n", file.c_str(),
                 EndlessLoopText(object).c_str());
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "quarvel-cli: %s\nTry 'quarvel-cli --help'.\n", message.c_str());
    return kExitUsage;
}

}  // namespace quarvel::cli
