#include "lang/evaluator.h"

namespace quarvel {

namespace {
float g_eps = 1e-6f;
float g_alpha = 0.0f;
}  // namespace

// Placeholder until the evaluator lands.
int EvaluateObject(const CompiledObject& object, float* frame, int* unsetFlags, float& result,
                   RunError& error)
{
    (void)object;
    (void)frame;
    (void)unsetFlags;
    (void)result;
    error.message = "Function is not implemented yet";
    return 0;
}

int SetEps(float v)
{
    if (!(v > 0.0f && v < 1.0f)) {
        return 0;
    }
    g_eps = v;
    return 1;
}
float GetEps() { return g_eps; }

int SetAlpha(float v)
{
    if (!(v >= -1.0f && v <= 1.0f)) {
        return 0;
    }
    g_alpha = v;
    return 1;
}
float GetAlpha() { return g_alpha; }

}  // namespace quarvel
