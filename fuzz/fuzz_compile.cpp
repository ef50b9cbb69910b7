// Any bytes through the path a source file takes: line-end conversion, CompileProgram (against a
// library when the input holds a form feed), then a deep copy and free of every object.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    using namespace quarvel;
    // The whole input as one file, NUL bytes and all (the compiler stops at the first NUL).
    {
        CompiledObjectList objects;
        CompileErrorList errors;
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (fuzz::CompileText(text, objects, errors, nullptr)) {
            fuzz::CopyAndFree(objects);
            // Compiling is deterministic: the same text gives the same objects and errors.
            CompiledObjectList again;
            CompileErrorList againErrors;
            fuzz::Require(fuzz::CompileText(text, again, againErrors, nullptr) == 1,
                          "second compile failed");
            fuzz::Require(again.size() == objects.size() && againErrors.size() == errors.size(),
                          "second compile differs");
            for (size_t i = 0; i < objects.size(); ++i) {
                fuzz::Require(fuzz::SameObject(*objects[i], *again[i]), "second compile differs");
            }
            for (size_t i = 0; i < errors.size(); ++i) {
                fuzz::Require(fuzz::SameMessage(errors[i].message, againErrors[i].message) &&
                                  errors[i].line == againErrors[i].line &&
                                  errors[i].column == againErrors[i].column,
                              "second compile reports other errors");
            }
        }
    }
    // Library and program split at a form feed.
    const fuzz::SplitInput in = fuzz::Split(data, size);
    if (in.source.find('\f') != std::string_view::npos) {
        fuzz::CompiledInput compiled;
        fuzz::CompileInput(in.source, compiled);
        fuzz::CopyAndFree(compiled.library);
        fuzz::CopyAndFree(compiled.objects);
    }
    return 0;
}
