// Compiling small sources in tests.
#pragma once

#include <string>

#include "lang/compiled_object.h"
#include "lang/compiler.h"
#include "tests/lang/code_listing.h"

namespace quarvel::testing {

struct Compiled
{
    int status = -1;
    CompiledObjectList objects;
    CompileErrorList errors;

    // "LINE:COLUMN: MESSAGE" of the first error, or "" without errors.
    std::string FirstError() const
    {
        if (errors.empty()) {
            return "";
        }
        return std::to_string(errors[0].line) + ":" + std::to_string(errors[0].column) + ": " +
               errors[0].message;
    }
    // Every error as "LINE:COLUMN: MESSAGE", one per line.
    std::string AllErrors() const
    {
        std::string s;
        for (const CompileError& e : errors) {
            s += std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message + "\n";
        }
        return s;
    }
};

inline Compiled Compile(const std::string& text, const CompiledObjectList* library = nullptr)
{
    Compiled c;
    c.status = CompileProgram(text.c_str(), c.objects, c.errors, library);
    return c;
}

// The listing of the first object of text, or its first error.
inline std::string ListFirst(const std::string& text, const CompiledObjectList* library = nullptr)
{
    Compiled c = Compile(text, library);
    if (!c.errors.empty()) {
        return "error " + c.FirstError();
    }
    if (c.objects.empty()) {
        return "no object";
    }
    return CodeListing(*c.objects.front()).Text();
}

}  // namespace quarvel::testing
