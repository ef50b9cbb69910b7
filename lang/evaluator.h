// The evaluator: runs a compiled object for one point.
#pragma once

#include "lang/compiled_object.h"
#include "lang/eval_context.h"

namespace quarvel {

// The caller has written x[] and a[] into frame (object.frameSize + object.calleeFrameNeed cells)
// and provides unsetFlags of the same length. Returns 1 and stores the value in result, or 0 with
// error filled and result untouched. A result that is not a number is always the quiet NaN with
// its sign bit clear. Every operation that needs Eps or Alpha, the called objects' included,
// takes it from settings. Safe to call on several threads at once with different frames, with
// the same or different settings.
// Allocates nothing as long as the object's value stack (callees included, object.plan.maxStack)
// fits the cells kept on the machine stack; a larger one is taken from the heap for this one
// evaluation, and when that fails the evaluation fails with "Out of memory".
int EvaluateObject(const CompiledObject& object, float* frame, int* unsetFlags,
                   const EvalSettings& settings, float& result, RunError& error);
// The same with the user's settings as they are now (CurrentEvalSettings).
int EvaluateObject(const CompiledObject& object, float* frame, int* unsetFlags, float& result,
                   RunError& error);

// The zero threshold of the language (initially 1e-6): accepts 0 < v < 1, else returns 0 and keeps
// the old value.
int SetEps(float v);
float GetEps();

// Parameter of the set operators (initially 0): accepts -1 <= v <= 1, else returns 0 and keeps the
// old value. A negative value passes but makes every set operation fail at run time.
int SetAlpha(float v);
float GetAlpha();

// The user's Eps and Alpha as they are now, for a run about to be prepared. Safe on any thread.
EvalSettings CurrentEvalSettings();

}  // namespace quarvel
