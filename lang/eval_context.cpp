#include "lang/eval_context.h"

#include <cmath>

#include "lang/code_words.h"

namespace quarvel {

int ResolveArrayArg(const EvalContext& ctx, float reference, float*& cells, int& size)
{
    if (ctx.object == nullptr || !std::isfinite(reference)) {
        return 0;
    }
    const std::vector<int>& code = ctx.object->code;
    if (reference < 2.0f || reference >= static_cast<float>(code.size())) {
        return 0;
    }
    const int p = static_cast<int>(reference);  // truncated
    if (code[p] != kWordArrayArg) {
        return 0;
    }
    const int n = code[p - 2];
    const int base = code[p - 1];
    // The compiler only emits arrays of the running object's own frame; refuse anything else so a
    // built-in can never be handed cells outside it.
    if (n <= 0 || base < 0 || base > ctx.object->frameSize - n) {
        return 0;
    }
    cells = ctx.frame + base;
    size = n;
    return 1;
}

void ReportRunError(const CompiledObject& object, const char* message, RunError& error,
                    int wordIndex)
{
    error.message = message;
    error.object = &object;
    error.line = 0;
    error.column = 0;
    if (wordIndex >= 0 && 2 * static_cast<size_t>(wordIndex) + 1 < object.positions.size()) {
        error.line = object.positions[2 * wordIndex];
        error.column = object.positions[2 * wordIndex + 1];
    }
}

}  // namespace quarvel
