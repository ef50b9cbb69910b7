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
        if (fuzz::CompileText(std::string(reinterpret_cast<const char*>(data), size), objects,
                              errors, nullptr)) {
            fuzz::CopyAndFree(objects);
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
