#include "lang/compiler.h"

namespace quarvel {

// Placeholder until the parser lands: compiles nothing.
int CompileProgram(const char* text, CompiledObjectList& objectsOut, CompileErrorList& errorsOut,
                   const CompiledObjectList* libraryObjects)
{
    (void)text;
    (void)libraryObjects;
    objectsOut.clear();
    errorsOut.clear();
    return 1;
}

}  // namespace quarvel
