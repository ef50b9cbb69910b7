// Evaluation and check functions of the built-in rows 19 .. 65: geometric primitives
// (primitives.cpp), shape operations (shape_ops.cpp) and convolution primitives (convolution.cpp).
//
// Memory safety: sources are untrusted. A built-in reads and writes only inside the arrays it was
// given, using the sizes ResolveArrayArg reports; where an array is shorter than what the
// primitive would read, it returns kInvalidArgument instead of reading past it.
#pragma once

#include "lang/builtin_rows.h"
#include "lang/eval_context.h"

namespace quarvel {

// Returned (not reported) by a primitive for unusable arguments; the evaluation continues with it.
inline constexpr float kInvalidArgument = -1111111106560.0f;

#define QUARVEL_EVAL(name) \
    float name(const float* args, const StringPool& strings, EvalContext& ctx)
#define QUARVEL_CHECK(name)                                                 \
    int name(const float* args, const StringPool& strings, RunError& error, \
             const CompiledObject& object, int wordIndex, EvalContext& ctx)

// Row forms (lang/builtin_rows.h), each in a baseline and an AVX2 build (name and nameAvx2;
// without AVX2 code generation both are baseline code). QUARVEL_ROW_DEFINE(name) { body } defines
// both from one body; they compute the same bits (no fused multiply-add in these files).
#define QUARVEL_ROW(name)           \
    int name(BuiltinRowCall& call); \
    int name##Avx2(BuiltinRowCall& call)

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUARVEL_ROW_AVX2_ATTRIBUTES __attribute__((target("avx2"), flatten))
#else
#define QUARVEL_ROW_AVX2_ATTRIBUTES
#endif

#define QUARVEL_ROW_DEFINE(name)                                     \
    static inline int name##Body(BuiltinRowCall& call);              \
    int name(BuiltinRowCall& call)                                   \
    {                                                                \
        return name##Body(call);                                     \
    }                                                                \
    QUARVEL_ROW_AVX2_ATTRIBUTES int name##Avx2(BuiltinRowCall& call) \
    {                                                                \
        return name##Body(call);                                     \
    }                                                                \
    static inline int name##Body(BuiltinRowCall& call)

// Shared by the rows whose check always succeeds.
QUARVEL_CHECK(CheckAlwaysOk);

// primitives.cpp
QUARVEL_EVAL(EvalSphere);
QUARVEL_EVAL(EvalCylinderX);
QUARVEL_EVAL(EvalCylinderY);
QUARVEL_EVAL(EvalCylinderZ);
QUARVEL_EVAL(EvalConeX);
QUARVEL_EVAL(EvalConeY);
QUARVEL_EVAL(EvalConeZ);
QUARVEL_EVAL(EvalTorusZ);
QUARVEL_EVAL(EvalTorusX);
QUARVEL_EVAL(EvalTorusY);
QUARVEL_EVAL(EvalEllCylX);
QUARVEL_EVAL(EvalEllCylY);
QUARVEL_EVAL(EvalEllCylZ);
QUARVEL_EVAL(EvalEllConeX);
QUARVEL_EVAL(EvalEllConeY);
QUARVEL_EVAL(EvalEllConeZ);
QUARVEL_EVAL(EvalNoiseG);
QUARVEL_EVAL(EvalEllipsoid);
QUARVEL_EVAL(EvalBlock);
QUARVEL_EVAL(EvalBezierPatch);
QUARVEL_EVAL(EvalSoft);
QUARVEL_CHECK(CheckSoft);
QUARVEL_EVAL(EvalBezierVolume);
QUARVEL_EVAL(EvalBlobby);
QUARVEL_CHECK(CheckBlobby);
QUARVEL_EVAL(EvalMetaball);
QUARVEL_EVAL(EvalFmapBlob);
QUARVEL_EVAL(EvalSuperEll);
QUARVEL_EVAL(EvalBsplineVolume);
QUARVEL_ROW(RowSphere);
QUARVEL_ROW(RowCylinderX);
QUARVEL_ROW(RowCylinderY);
QUARVEL_ROW(RowCylinderZ);
QUARVEL_ROW(RowConeX);
QUARVEL_ROW(RowConeY);
QUARVEL_ROW(RowConeZ);
QUARVEL_ROW(RowTorusZ);
QUARVEL_ROW(RowTorusX);
QUARVEL_ROW(RowTorusY);
QUARVEL_ROW(RowEllCylX);
QUARVEL_ROW(RowEllCylY);
QUARVEL_ROW(RowEllCylZ);
QUARVEL_ROW(RowEllConeX);
QUARVEL_ROW(RowEllConeY);
QUARVEL_ROW(RowEllConeZ);
QUARVEL_ROW(RowNoiseG);
QUARVEL_ROW(RowEllipsoid);
QUARVEL_ROW(RowBlock);
QUARVEL_ROW(RowSoft);
QUARVEL_ROW(RowBlobby);
QUARVEL_ROW(RowMetaball);
QUARVEL_ROW(RowFmapBlob);
QUARVEL_ROW(RowSuperEll);
QUARVEL_ROW(RowBezierPatch);
QUARVEL_ROW(RowBezierVolume);
QUARVEL_ROW(RowBsplineVolume);

// shape_ops.cpp
QUARVEL_EVAL(EvalRotate3dZ);
QUARVEL_EVAL(EvalRotate3dY);
QUARVEL_EVAL(EvalRotate3dX);
QUARVEL_EVAL(EvalScale3d);
QUARVEL_CHECK(CheckScale3d);
QUARVEL_EVAL(EvalShift3d);
QUARVEL_EVAL(EvalBlendUni);
QUARVEL_CHECK(CheckBlendUni);
QUARVEL_EVAL(EvalBlendInt);
QUARVEL_CHECK(CheckBlendInt);
QUARVEL_EVAL(EvalTwistZ);
QUARVEL_EVAL(EvalTwistY);
QUARVEL_EVAL(EvalTwistX);
QUARVEL_EVAL(EvalStretch3d);
QUARVEL_CHECK(CheckStretch3d);
QUARVEL_EVAL(EvalTaperZ);
QUARVEL_CHECK(CheckTaperZ);
QUARVEL_EVAL(EvalTaperY);
QUARVEL_CHECK(CheckTaperY);
QUARVEL_EVAL(EvalTaperX);
QUARVEL_CHECK(CheckTaperX);
QUARVEL_ROW(RowRotate3dZ);
QUARVEL_ROW(RowRotate3dY);
QUARVEL_ROW(RowRotate3dX);
QUARVEL_ROW(RowScale3d);
QUARVEL_ROW(RowShift3d);
QUARVEL_ROW(RowBlendUni);
QUARVEL_ROW(RowBlendInt);
QUARVEL_ROW(RowTwistZ);
QUARVEL_ROW(RowTwistY);
QUARVEL_ROW(RowTwistX);
QUARVEL_ROW(RowStretch3d);
QUARVEL_ROW(RowTaperZ);
QUARVEL_ROW(RowTaperY);
QUARVEL_ROW(RowTaperX);

// convolution.cpp
QUARVEL_EVAL(EvalConvPoint);
QUARVEL_EVAL(EvalConvTriangle);
QUARVEL_EVAL(EvalConvCurve);
QUARVEL_EVAL(EvalConvLine);
QUARVEL_EVAL(EvalConvMesh);
QUARVEL_EVAL(EvalConvArc);
QUARVEL_ROW(RowConvPoint);
QUARVEL_ROW(RowConvTriangle);
QUARVEL_ROW(RowConvCurve);
QUARVEL_ROW(RowConvLine);
QUARVEL_ROW(RowConvMesh);
QUARVEL_ROW(RowConvArc);

}  // namespace quarvel
