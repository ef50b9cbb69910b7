/*
 * Connects entries of the builtin table with functions that evaluate a whole row of points, and
 * answers what a row evaluator must know about its arguments. The first three functions look up a
 * table row by its evaluation or check function, not by its number, and give a cautious or empty
 * answer for a number out of range. The last two work on one row call: they test whether a value
 * is the same in the live lanes, and resolve an array argument once for all of them.
 */
#include "lang/builtin_rows.h"

#include <cstdint>
#include <cstring>

#include "lang/builtin_table.h"
#include "lang/builtins.h"
#include "lang/eval_context.h"

namespace quarvel {

namespace {

// Copies the bit pattern, so comparing results tells 0.0 from -0.0 and finds a NaN equal to itself
// when the bits match, unlike a float comparison.
std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

// Path 0 selects the plain row function and path 1 its Avx2 counterpart. The result is nullptr for
// arguments out of range, a table row without an evaluator, or an evaluator that has no pair, so
// callers must check it.
BuiltinRowFn BuiltinRowFunction(int row, int path)
{
    // By the evaluation function, so that the pairing cannot slip when rows are added.
    struct Pair
    {
        BuiltinEvalFn evaluate;
        BuiltinRowFn row[kRowPathCount];
    };
    static const Pair kPairs[] = {
        {EvalSphere, {RowSphere, RowSphereAvx2}},
        {EvalCylinderX, {RowCylinderX, RowCylinderXAvx2}},
        {EvalCylinderY, {RowCylinderY, RowCylinderYAvx2}},
        {EvalCylinderZ, {RowCylinderZ, RowCylinderZAvx2}},
        {EvalConeX, {RowConeX, RowConeXAvx2}},
        {EvalConeY, {RowConeY, RowConeYAvx2}},
        {EvalConeZ, {RowConeZ, RowConeZAvx2}},
        {EvalTorusZ, {RowTorusZ, RowTorusZAvx2}},
        {EvalTorusX, {RowTorusX, RowTorusXAvx2}},
        {EvalTorusY, {RowTorusY, RowTorusYAvx2}},
        {EvalEllCylX, {RowEllCylX, RowEllCylXAvx2}},
        {EvalEllCylY, {RowEllCylY, RowEllCylYAvx2}},
        {EvalEllCylZ, {RowEllCylZ, RowEllCylZAvx2}},
        {EvalEllConeX, {RowEllConeX, RowEllConeXAvx2}},
        {EvalEllConeY, {RowEllConeY, RowEllConeYAvx2}},
        {EvalEllConeZ, {RowEllConeZ, RowEllConeZAvx2}},
        {EvalNoiseG, {RowNoiseG, RowNoiseGAvx2}},
        {EvalEllipsoid, {RowEllipsoid, RowEllipsoidAvx2}},
        {EvalBlock, {RowBlock, RowBlockAvx2}},
        {EvalSoft, {RowSoft, RowSoftAvx2}},
        {EvalBlobby, {RowBlobby, RowBlobbyAvx2}},
        {EvalMetaball, {RowMetaball, RowMetaballAvx2}},
        {EvalFmapBlob, {RowFmapBlob, RowFmapBlobAvx2}},
        {EvalSuperEll, {RowSuperEll, RowSuperEllAvx2}},
        {EvalRotate3dZ, {RowRotate3dZ, RowRotate3dZAvx2}},
        {EvalRotate3dY, {RowRotate3dY, RowRotate3dYAvx2}},
        {EvalRotate3dX, {RowRotate3dX, RowRotate3dXAvx2}},
        {EvalScale3d, {RowScale3d, RowScale3dAvx2}},
        {EvalShift3d, {RowShift3d, RowShift3dAvx2}},
        {EvalBlendUni, {RowBlendUni, RowBlendUniAvx2}},
        {EvalBlendInt, {RowBlendInt, RowBlendIntAvx2}},
        {EvalTwistZ, {RowTwistZ, RowTwistZAvx2}},
        {EvalTwistY, {RowTwistY, RowTwistYAvx2}},
        {EvalTwistX, {RowTwistX, RowTwistXAvx2}},
        {EvalStretch3d, {RowStretch3d, RowStretch3dAvx2}},
        {EvalTaperZ, {RowTaperZ, RowTaperZAvx2}},
        {EvalTaperY, {RowTaperY, RowTaperYAvx2}},
        {EvalTaperX, {RowTaperX, RowTaperXAvx2}},
        {EvalBezierPatch, {RowBezierPatch, RowBezierPatchAvx2}},
        {EvalBezierVolume, {RowBezierVolume, RowBezierVolumeAvx2}},
        {EvalBsplineVolume, {RowBsplineVolume, RowBsplineVolumeAvx2}},
        {EvalConvPoint, {RowConvPoint, RowConvPointAvx2}},
        {EvalConvTriangle, {RowConvTriangle, RowConvTriangleAvx2}},
        {EvalConvCurve, {RowConvCurve, RowConvCurveAvx2}},
        {EvalConvLine, {RowConvLine, RowConvLineAvx2}},
        {EvalConvMesh, {RowConvMesh, RowConvMeshAvx2}},
        {EvalConvArc, {RowConvArc, RowConvArcAvx2}},
    };
    // Each pair lists two functions. With a larger kRowPathCount the missing entries would
    // silently be null, so the build stops here instead.
    static_assert(kRowPathCount == 2);
    // The range tests come first because the later operands index the table.
    if (row < 0 || row >= kBuiltinRowCount || BuiltinTable[row].evaluate == nullptr || path < 0 ||
        path >= kRowPathCount) {
        return nullptr;
    }
    for (const Pair& p : kPairs) {
        if (p.evaluate == BuiltinTable[row].evaluate) {
            return p.row[path];
        }
    }
    return nullptr;
}

// Compares the evaluator, so table rows that share one get the same answer; a row without an
// evaluator gives false.
bool BuiltinWritesArrays(int row)
{
    if (row < 0 || row >= kBuiltinRowCount) {
        return false;
    }
    const BuiltinEvalFn f = BuiltinTable[row].evaluate;
    return f == EvalRotate3dZ || f == EvalRotate3dY || f == EvalRotate3dX || f == EvalScale3d ||
           f == EvalShift3d || f == EvalTwistZ || f == EvalTwistY || f == EvalTwistX ||
           f == EvalStretch3d || f == EvalTaperZ || f == EvalTaperY || f == EvalTaperX;
}

// Bit k of the result stands for argument k: 1u << 3 | 1u << 4 is 24 and names arguments 3 and 4.
// A check function not listed here, or a row out of range, yields all bits, so no argument is left
// out by mistake.
unsigned BuiltinCheckArgs(int row)
{
    if (row < 0 || row >= kBuiltinRowCount) {
        return ~0u;
    }
    const BuiltinCheckFn f = BuiltinTable[row].check;
    // The blends read their two parameters a1 and a2, the tapers their end scales, the scalings
    // their factors (shape_ops.cpp); f1 and f2, the ends and the point vary from lane to lane.
    if (f == CheckBlendUni || f == CheckBlendInt || f == CheckTaperZ || f == CheckTaperY ||
        f == CheckTaperX) {
        return 1u << 3 | 1u << 4;
    }
    if (f == CheckScale3d) {
        return 1u << 1 | 1u << 2 | 1u << 3;
    }
    if (f == CheckStretch3d) {
        return 1u << 2 | 1u << 3 | 1u << 4;
    }
    return ~0u;
}

// Needs firstLive to be a valid lane, as it is read even when n is 0. With values 2, 9, 2 and live
// flags 1, 0, 1 the result is true, because the 9 sits in a dead lane.
bool UniformOverLive(const BuiltinRowCall& call, const float* v)
{
    const std::uint32_t first = Bits(v[call.firstLive]);
    unsigned differ = 0;
    for (int j = 0; j < call.n; ++j) {
        // The comparison gives 0 or 1, so the lowest bit of live[j] decides whether a difference
        // counts. There is no early exit; all n values must be readable.
        differ |= static_cast<unsigned>(Bits(v[j]) != first) & call.live[j];
    }
    return differ == 0;
}

// Returns 0 when the argument varies between lanes, leaving base and size untouched, so the caller
// has to resolve it per lane. Returns 1 when one answer holds for the row; size 0 then means the
// array was refused, and base is not set.
int ResolveRowArray(const BuiltinRowCall& call, int k, int& base, int& size)
{
    if (call.argUniform[k] == 0) {
        return 0;
    }
    // The same refusals as for one point: ResolveArrayArg over the frame of columns, whose cell c
    // starts at frame + c * kRowWidth; it checks the cells against the object's frame size, so
    // frame + base stays inside the columns' first ones.
    const EvalContext ctx{call.object, call.frame, nullptr, 0, EvalSettings{call.eps, call.alpha}};
    float* cells = nullptr;
    int n = 0;
    // The argument is uniform, so the first live lane speaks for the others; a dead lane's value
    // may differ.
    if (!ResolveArrayArg(ctx, call.args[k][call.firstLive], cells, n)) {
        size = 0;
        return 1;
    }
    // Only the distance from the frame's start matters, as a cell number. If cells is frame + 5,
    // base is 5 and that cell's column starts at frame + 5 * kRowWidth; reading through cells
    // itself would hit the wrong column or lane.
    base = static_cast<int>(cells - call.frame);
    size = n;
    return 1;
}

}  // namespace quarvel
