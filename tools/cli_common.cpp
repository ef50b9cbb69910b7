#include "tools/cli_common.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "lang/compiler.h"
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
    if (!CompileProgram(text.c_str(), objects, errors, library)) {
        std::fprintf(stderr, "%s: out of memory while compiling\n", path.c_str());
        return kExitUsage;
    }
    for (const CompileError& e : errors) {
        std::printf("%s:%d:%d: %s\n", path.c_str(), e.line, e.column, e.message);
    }
    return errors.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int LoadProgram(const std::string& path, const std::string& libraryPath, Program& program)
{
    program.path = path;
    program.libraryPath = libraryPath;
    if (!libraryPath.empty()) {
        int rc = CompileFile(libraryPath, nullptr, program.library);
        if (rc != kExitOk) {
            return rc;
        }
    }
    return CompileFile(path, libraryPath.empty() ? nullptr : &program.library, program.objects);
}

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
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const CompiledObject* object = FindCompiledObject(program.objects, lower);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: no object named '%s'\n", program.path.c_str(), name.c_str());
    }
    return object;
}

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

int ParseFloatList(const std::string& text, std::vector<float>& values)
{
    values.clear();
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) {
            return 0;
        }
        char* end = nullptr;
        errno = 0;
        float v = std::strtof(item.c_str(), &end);
        if (end == item.c_str() || *end != '\0' || errno == ERANGE) {
            return 0;
        }
        values.push_back(v);
        if (comma == std::string::npos) {
            return 1;
        }
        start = comma + 1;
    }
}

int ParseIntList(const std::string& text, int count, int low, int high, int* out)
{
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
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

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "quarvel-cli: %s\nTry 'quarvel-cli --help'.\n", message.c_str());
    return kExitUsage;
}

}  // namespace quarvel::cli
