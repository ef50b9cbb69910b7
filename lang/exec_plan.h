// Execution plan: a form of an object's code derived once, when the object is compiled or copied,
// that the evaluator runs faster than the raw postfix words. It never changes what is computed: the
// code words stay the definition.
#pragma once

#include <vector>

namespace quarvel {

struct CompiledObject;

struct ExecPlan
{
    std::vector<int> words;  // layout private to the evaluator
    int maxStack = 0;        // value-stack cells the evaluator needs for this object
};

// Builds object.plan from object.code. Returns 0 when memory runs out.
int BuildExecPlan(CompiledObject& object);

}  // namespace quarvel
