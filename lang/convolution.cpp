#include "lang/builtins.h"

// Placeholder bodies; replaced by the real built-ins.

namespace quarvel {

QUARVEL_EVAL(EvalConvPoint)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConvTriangle)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConvCurve)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConvLine)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConvMesh)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConvArc)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

}  // namespace quarvel
