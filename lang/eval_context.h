// What one evaluation in flight needs, passed along instead of kept in process-wide state, so that
// several evaluations can run at once on different threads.
#pragma once

#include "lang/compiled_object.h"

namespace quarvel {

// A run-time failure: a static message and the position of the code word where it was detected
// (line and column 0 when that word has none).
struct RunError
{
    const char* message = nullptr;
    int line = 0;
    int column = 0;
    // The object whose code word failed: the evaluated object, or the copy of a called object
    // when the failure happened inside a call (line and column are in that object's source).
    const CompiledObject* object = nullptr;
};

// The interpreter settings one run evaluates with: the zero threshold Eps (a value v counts as
// zero when |v| < eps) and the set operators' parameter Alpha. The process-wide values (SetEps,
// SetAlpha in lang/evaluator.h) are the user's settings; a run copies them into its settings when
// it is prepared, so that runs with different values can go on at once on different threads and
// a change of the user's settings never reaches a run already under way.
struct EvalSettings
{
    float eps = 1e-6f;
    float alpha = 0.0f;
};

// The running object and its frame; replaced for the duration of each nested object call.
struct EvalContext
{
    const CompiledObject* object = nullptr;
    float* frame = nullptr;     // object->frameSize + object->calleeFrameNeed cells
    int* unsetFlags = nullptr;  // as many ints as frame; 1 marks an unassigned cell
    long long budget = 0;       // executed statements left, shared by callees
    EvalSettings settings;      // the same for the callees
};

// Argument kinds of a built-in row.
enum ArgKind { kArgReal = 0, kArgString = 1, kArgArray = 2 };

// Evaluation function of a built-in row. args holds the argument values in reverse order (args[0]
// is the last argument); array arguments are references to resolve with ResolveArrayArg.
// May write into the cells of its array arguments.
using BuiltinEvalFn = float (*)(const float* args, const StringPool& strings, EvalContext& ctx);

// Check function of a built-in row: 1 lets the evaluation proceed; otherwise it reports its
// message with ReportRunError at wordIndex (the call's last word) and returns 0.
using BuiltinCheckFn = int (*)(const float* args, const StringPool& strings, RunError& error,
                               const CompiledObject& object, int wordIndex, EvalContext& ctx);

// Turns the value of an array argument (the index of its code word kWordArrayArg, as a float) into
// the first cell of that array in the running frame and its size. Returns 0 (cells and size
// untouched) when the reference is not an array-argument word of the running object, or the size is
// not above 0, or the array would not lie inside the frame.
int ResolveArrayArg(const EvalContext& ctx, float reference, float*& cells, int& size);

// Fills error with message and the position recorded for object.code[wordIndex] (0, 0 if none).
void ReportRunError(const CompiledObject& object, const char* message, RunError& error,
                    int wordIndex);

}  // namespace quarvel
