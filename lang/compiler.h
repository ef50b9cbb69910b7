// The Quarvel compiler: a single-pass recursive-descent parser that emits code while it parses,
// with no syntax tree. Statements are laid out for forward execution, expressions in postfix order.
#pragma once

#include "lang/compiled_object.h"

namespace quarvel {

// Compiles a NUL-terminated program with line-feed line ends. objectsOut and errorsOut are emptied
// first. libraryObjects (may be nullptr) are objects the program may call without defining them.
// Returns 0 when memory runs out (both lists are then empty), otherwise 1; with 1 and no errors
// objectsOut holds one object per definition in text order, with errors objectsOut is empty.
int CompileProgram(const char* text, CompiledObjectList& objectsOut, CompileErrorList& errorsOut,
                   const CompiledObjectList* libraryObjects);

}  // namespace quarvel
