// Pieces shared by the fuzz targets: the input layout and the checks every target applies.
//
// Input layout (all targets read the same corpus files):
//   SOURCE [ '\0' TRAILER ]
// SOURCE is a ".qv" text as it would be read from disk. When it holds a form feed (a byte the
// language never accepts), the part before it is compiled first and offered as the function
// library to the part after it. TRAILER is raw bytes that the evaluating target turns into Eps,
// Alpha and sample points; a plain source file has none and gets defaults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "lang/compiled_object.h"
#include "lang/compiler.h"
#include "sources/source_text.h"

namespace quarvel::fuzz {

// Stops the run with a message; libFuzzer reports the abort as a crash and saves the input.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Require(bool ok, const char* what)
{
    if (!ok) {
        Fail(what);
    }
}

// Messages are static texts, but each module may hold its own copy of one: compare the texts.
inline bool SameMessage(const char* a, const char* b)
{
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

struct SplitInput
{
    std::string_view source;   // up to the first NUL
    std::string_view trailer;  // behind the first NUL
};

inline SplitInput Split(const std::uint8_t* data, size_t size)
{
    std::string_view all(reinterpret_cast<const char*>(data), size);
    SplitInput in;
    const size_t nul = all.find('\0');
    in.source = all.substr(0, nul);
    if (nul != std::string_view::npos) {
        in.trailer = all.substr(nul + 1);
    }
    return in;
}

// A program compiled the way a source file is: line ends converted, then CompileProgram. Checks the
// contracts of CompileProgram's result. Returns 0 when the text is unreadable (stray carriage
// return) or memory ran out.
inline int CompileText(std::string text, CompiledObjectList& objects, CompileErrorList& errors,
                       const CompiledObjectList* library)
{
    if (!ConvertLineEnds(text)) {
        return 0;
    }
    const int ok = CompileProgram(text.c_str(), objects, errors, library);
    if (!ok) {
        Require(objects.empty() && errors.empty(), "CompileProgram failed with non-empty lists");
        return 0;
    }
    Require(errors.empty() || objects.empty(), "objects returned together with errors");
    for (const CompileError& e : errors) {
        Require(e.message != nullptr, "compile error without a message");
        Require(e.line >= 1 && e.column >= 1, "compile error without a position");
    }
    for (const CompiledObjectPtr& object : objects) {
        Require(object != nullptr, "null object in the list");
        Require(object->positions.size() == 2 * object->code.size(),
                "positions do not pair with code words");
        Require(object->frameSize >= object->xDim + object->aDim && object->xDim >= 0 &&
                    object->aDim >= 0 && object->calleeFrameNeed >= 0,
                "impossible frame sizes");
    }
    return 1;
}

// Whether copy is a faithful deep copy of object (no shared callees, the same words and texts).
inline bool SameObject(const CompiledObject& a, const CompiledObject& b)
{
    if (a.name != b.name || a.xDim != b.xDim || a.aDim != b.aDim || a.frameSize != b.frameSize ||
        a.code != b.code || a.positions != b.positions || a.strings.count != b.strings.count ||
        a.strings.text != b.strings.text || a.calleeFrameNeed != b.calleeFrameNeed ||
        a.callees.size() != b.callees.size() || a.constants.size() != b.constants.size()) {
        return false;
    }
    for (size_t i = 0; i < a.constants.size(); ++i) {  // bitwise, so NaN equals itself
        if (std::memcmp(&a.constants[i], &b.constants[i], sizeof(float)) != 0) {
            return false;
        }
    }
    for (size_t i = 0; i < a.callees.size(); ++i) {
        if (a.callees[i].get() == b.callees[i].get() || !SameObject(*a.callees[i], *b.callees[i])) {
            return false;
        }
    }
    return true;
}

// Copies every object, checks the copy and frees it.
inline void CopyAndFree(const CompiledObjectList& objects)
{
    for (const CompiledObjectPtr& object : objects) {
        CompiledObjectPtr copy = CopyCompiledObject(*object);
        Require(copy != nullptr, "CopyCompiledObject failed without memory pressure");
        Require(copy.get() != object.get() && SameObject(*object, *copy), "copy differs");
        FreeCompiledObject(copy);
        Require(copy == nullptr, "FreeCompiledObject left the pointer set");
    }
}

// A library and a program compiled against it, from one SOURCE.
struct CompiledInput
{
    CompiledObjectList library;
    CompiledObjectList objects;
    bool haveLibrary = false;
};

inline void CompileInput(std::string_view source, CompiledInput& out)
{
    CompileErrorList errors;
    const size_t ff = source.find('\f');
    if (ff == std::string_view::npos) {
        CompileText(std::string(source), out.objects, errors, nullptr);
        return;
    }
    CompileErrorList libErrors;
    out.haveLibrary =
        CompileText(std::string(source.substr(0, ff)), out.library, libErrors, nullptr) == 1 &&
        libErrors.empty();
    CompileText(std::string(source.substr(ff + 1)), out.objects, errors,
                out.haveLibrary ? &out.library : nullptr);
}

}  // namespace quarvel::fuzz
