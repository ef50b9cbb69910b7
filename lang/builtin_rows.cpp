#include "lang/builtin_rows.h"

#include <cstring>

#include "lang/builtin_table.h"
#include "lang/builtins.h"
#include "lang/eval_context.h"

namespace quarvel {

BuiltinRowFn BuiltinRowFunction(int row)
{
    // By the evaluation function, so that the pairing cannot slip when rows are added.
    struct Pair
    {
        BuiltinEvalFn evaluate;
        BuiltinRowFn row;
    };
    static const Pair kPairs[] = {
        {EvalSphere, RowSphere},       {EvalCylinderX, RowCylinderX}, {EvalCylinderY, RowCylinderY},
        {EvalCylinderZ, RowCylinderZ}, {EvalConeX, RowConeX},         {EvalConeY, RowConeY},
        {EvalConeZ, RowConeZ},         {EvalTorusZ, RowTorusZ},       {EvalTorusX, RowTorusX},
        {EvalTorusY, RowTorusY},       {EvalEllCylX, RowEllCylX},     {EvalEllCylY, RowEllCylY},
        {EvalEllCylZ, RowEllCylZ},     {EvalEllConeX, RowEllConeX},   {EvalEllConeY, RowEllConeY},
        {EvalEllConeZ, RowEllConeZ},   {EvalNoiseG, RowNoiseG},       {EvalEllipsoid, RowEllipsoid},
        {EvalBlock, RowBlock},         {EvalSoft, RowSoft},           {EvalBlobby, RowBlobby},
        {EvalMetaball, RowMetaball},   {EvalFmapBlob, RowFmapBlob},   {EvalSuperEll, RowSuperEll},
        {EvalRotate3dZ, RowRotate3dZ}, {EvalRotate3dY, RowRotate3dY}, {EvalRotate3dX, RowRotate3dX},
        {EvalScale3d, RowScale3d},     {EvalShift3d, RowShift3d},     {EvalBlendUni, RowBlendUni},
        {EvalBlendInt, RowBlendInt},   {EvalTwistZ, RowTwistZ},       {EvalTwistY, RowTwistY},
        {EvalTwistX, RowTwistX},       {EvalStretch3d, RowStretch3d}, {EvalTaperZ, RowTaperZ},
        {EvalTaperY, RowTaperY},       {EvalTaperX, RowTaperX},
    };
    if (row < 0 || row >= kBuiltinRowCount || BuiltinTable[row].evaluate == nullptr) {
        return nullptr;
    }
    for (const Pair& p : kPairs) {
        if (p.evaluate == BuiltinTable[row].evaluate) {
            return p.row;
        }
    }
    return nullptr;
}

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

int ResolveRowArray(const BuiltinRowCall& call, int k, int& base, int& size)
{
    if (call.argUniform[k] == 0) {
        return 0;
    }
    // The same refusals as for one point: ResolveArrayArg over the frame of columns, whose cell c
    // starts at frame + c * kRowWidth; it checks the cells against the object's frame size, so
    // frame + base stays inside the columns' first ones.
    const EvalContext ctx{call.object, call.frame, nullptr, 0};
    float* cells = nullptr;
    int n = 0;
    if (!ResolveArrayArg(ctx, call.args[k][call.firstLive], cells, n)) {
        size = 0;
        return 1;
    }
    base = static_cast<int>(cells - call.frame);
    size = n;
    return 1;
}

}  // namespace quarvel
