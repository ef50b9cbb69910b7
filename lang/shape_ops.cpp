#include "lang/builtins.h"

// Placeholder bodies; replaced by the real built-ins.

namespace quarvel {

QUARVEL_EVAL(EvalRotate3dZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalRotate3dY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalRotate3dX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalScale3d)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckScale3d)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalShift3d)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalBlendUni)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckBlendUni)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalBlendInt)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckBlendInt)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalTwistZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalTwistY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalTwistX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalStretch3d)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckStretch3d)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalTaperZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckTaperZ)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalTaperY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckTaperY)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalTaperX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckTaperX)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

}  // namespace quarvel
