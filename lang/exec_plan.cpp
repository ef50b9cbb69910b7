#include "lang/exec_plan.h"

#include "lang/compiled_object.h"

namespace quarvel {

// Placeholder until the evaluator's plan lands.
int BuildExecPlan(CompiledObject& object)
{
    object.plan = ExecPlan{};
    return 1;
}

}  // namespace quarvel
