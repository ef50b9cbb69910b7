#include "lang/builtins.h"

// Placeholder bodies; replaced by the real built-ins.

namespace quarvel {

QUARVEL_EVAL(EvalSphere)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalCylinderX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalCylinderY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalCylinderZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConeX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConeY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalConeZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalTorusZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalTorusX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalTorusY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllCylX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllCylY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllCylZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllConeX)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllConeY)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllConeZ)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalNoiseG)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalEllipsoid)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalBlock)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalBezierPatch)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalSoft)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckSoft)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalBezierVolume)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalBlobby)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_CHECK(CheckBlobby)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    return 1;
}

QUARVEL_EVAL(EvalMetaball)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalFmapBlob)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalSuperEll)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

QUARVEL_EVAL(EvalBsplineVolume)
{
    (void)args;
    (void)strings;
    (void)ctx;
    return 0.0f;
}

}  // namespace quarvel
