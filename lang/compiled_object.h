// A compiled Quarvel function: flat code words for the evaluator, with the source position of every
// word, the number literals, the string literals and private deep copies of the objects it calls.
//
// Ownership: a CompiledObject owns everything it holds, callees included. Whoever makes a copy
// (CopyCompiledObject) owns the copy; lists own their elements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lang/exec_plan.h"

namespace quarvel {

// String literals stored back to back, each NUL-terminated.
struct StringPool
{
    int count = 0;
    std::vector<char> text;  // total length == text.size()

    // The index-th literal, or nullptr when index is not in 0 .. count-1.
    const char* Get(int index) const;
    // Appends a literal and returns its index.
    int Add(const char* s, int length);
};

struct CompiledObject;
using CompiledObjectPtr = std::unique_ptr<CompiledObject>;
using CompiledObjectList = std::vector<CompiledObjectPtr>;

struct CompiledObject
{
    std::string name;  // lower case
    int xDim = 0;
    int aDim = 0;
    int frameSize = 0;  // xDim + aDim + cells of all locals
    std::vector<int> code;
    std::vector<int> positions;  // (line, column) pair per code word: 2 * code.size() entries
    std::vector<float> constants;
    StringPool strings;
    CompiledObjectList callees;  // in order of first call
    int calleeFrameNeed = 0;     // max (frameSize + calleeFrameNeed) over callees, 0 if none

    // Derived from code by BuildExecPlan when the object is finished; copied with the object.
    ExecPlan plan;
};

// Deep copy including every callee; nullptr when memory runs out.
CompiledObjectPtr CopyCompiledObject(const CompiledObject& object);
// Frees the object, its arrays, pool and callees (the same as resetting the owning pointer).
void FreeCompiledObject(CompiledObjectPtr& object);

// Lookup by exact comparison of lower-case names; nullptr / -1 when absent.
CompiledObject* FindCompiledObject(const CompiledObjectList& list, const std::string& name);
int IndexOfCompiledObject(const CompiledObjectList& list, const CompiledObject* object);

// One compile error: a static message text and the position of the token where it was found.
struct CompileError
{
    const char* message = nullptr;
    int line = 0;
    int column = 0;
};
using CompileErrorList = std::vector<CompileError>;

}  // namespace quarvel
