/*
 * Holds the language's built-in functions as a constant table and finds a row by name. A row gives
 * the argument count and kinds of a call and the functions that compute and check it; the
 * elementary rows have null pointers in both places. Since a row's position is part of the
 * compiled code, compile-time assertions tie the elementary names to their row constants and pin
 * the table's end. The lookup walks the same table up to the row with a null name. The table is
 * constexpr so that the assertions can read it, and the header's extern declaration gives it
 * external linkage.
 */
#include "lang/builtin_table.h"

#include <cstring>

#include "lang/builtins.h"

namespace quarvel {

// Rows 0 .. 18 are the elementary functions (kRowSqrt .. kRowAtan2), computed by the evaluators;
// rows 19 .. 65 are the geometric primitives, shape operations and convolution primitives. The row
// number is the code word minus kFirstBuiltinCode.
// clang-format off
constexpr BuiltinRow BuiltinTable[kBuiltinRowCount + 1] = {
    /*  0 */ {"sqrt", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  1 */ {"exp", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  2 */ {"log", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  3 */ {"logd", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  4 */ {"sin", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  5 */ {"cos", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  6 */ {"tan", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  7 */ {"asin", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  8 */ {"acos", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /*  9 */ {"atan", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 10 */ {"abs", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 11 */ {"sinh", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 12 */ {"cosh", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 13 */ {"tanh", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 14 */ {"sign", 1, {kArgReal, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 15 */ {"mod", 2, {kArgReal, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 16 */ {"max", 2, {kArgReal, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 17 */ {"min", 2, {kArgReal, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 18 */ {"atan2", 2, {kArgReal, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
    /* 19 */ {"qvrotate3dz", 2, {kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, EvalRotate3dZ, CheckAlwaysOk},
    /* 20 */ {"qvrotate3dy", 2, {kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, EvalRotate3dY, CheckAlwaysOk},
    /* 21 */ {"qvrotate3dx", 2, {kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0, 0}, EvalRotate3dX, CheckAlwaysOk},
    /* 22 */ {"qvsphere", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalSphere, nullptr},
    /* 23 */ {"qvcylinderx", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalCylinderX, nullptr},
    /* 24 */ {"qvcylindery", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalCylinderY, nullptr},
    /* 25 */ {"qvcylinderz", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalCylinderZ, nullptr},
    /* 26 */ {"qvconex", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalConeX, nullptr},
    /* 27 */ {"qvconey", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalConeY, nullptr},
    /* 28 */ {"qvconez", 3, {kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0, 0}, EvalConeZ, nullptr},
    /* 29 */ {"qvtorusz", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalTorusZ, nullptr},
    /* 30 */ {"qvtorusx", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalTorusX, nullptr},
    /* 31 */ {"qvtorusy", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalTorusY, nullptr},
    /* 32 */ {"qvellcylx", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalEllCylX, nullptr},
    /* 33 */ {"qvellcyly", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalEllCylY, nullptr},
    /* 34 */ {"qvellcylz", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalEllCylZ, nullptr},
    /* 35 */ {"qvellconex", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalEllConeX, nullptr},
    /* 36 */ {"qvellconey", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalEllConeY, nullptr},
    /* 37 */ {"qvellconez", 4, {kArgArray, kArgArray, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalEllConeZ, nullptr},
    /* 38 */ {"qvconvpoint", 4, {kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0}, EvalConvPoint, nullptr},
    /* 39 */ {"qvconvtriangle", 4, {kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0}, EvalConvTriangle, nullptr},
    /* 40 */ {"qvconvcurve", 4, {kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0, 0}, EvalConvCurve, nullptr},
    /* 41 */ {"qvscale3d", 4, {kArgArray, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalScale3d, CheckScale3d},
    /* 42 */ {"qvshift3d", 4, {kArgArray, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalShift3d, CheckAlwaysOk},
    /* 43 */ {"qvnoiseg", 4, {kArgArray, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0, 0}, EvalNoiseG, nullptr},
    /* 44 */ {"qvellipsoid", 5, {kArgArray, kArgArray, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalEllipsoid, nullptr},
    /* 45 */ {"qvblock", 5, {kArgArray, kArgArray, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalBlock, nullptr},
    /* 46 */ {"qvconvline", 5, {kArgArray, kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0}, EvalConvLine, nullptr},
    /* 47 */ {"qvconvmesh", 5, {kArgArray, kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0, 0, 0}, EvalConvMesh, nullptr},
    /* 48 */ {"qvbezierpatch", 5, {kArgArray, kArgReal, kArgReal, kArgArray, kArgArray, 0, 0, 0, 0, 0}, EvalBezierPatch, nullptr},
    /* 49 */ {"qvblenduni", 5, {kArgReal, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalBlendUni, CheckBlendUni},
    /* 50 */ {"qvblendint", 5, {kArgReal, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalBlendInt, CheckBlendInt},
    /* 51 */ {"qvtwistz", 5, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalTwistZ, CheckAlwaysOk},
    /* 52 */ {"qvtwisty", 5, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalTwistY, CheckAlwaysOk},
    /* 53 */ {"qvtwistx", 5, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalTwistX, CheckAlwaysOk},
    /* 54 */ {"qvstretch3d", 5, {kArgArray, kArgArray, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalStretch3d, CheckStretch3d},
    /* 55 */ {"qvtaperz", 5, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalTaperZ, CheckTaperZ},
    /* 56 */ {"qvtapery", 5, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalTaperY, CheckTaperY},
    /* 57 */ {"qvtaperx", 5, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0, 0, 0}, EvalTaperX, CheckTaperX},
    /* 58 */ {"qvsoft", 6, {kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0, 0}, EvalSoft, CheckSoft},
    /* 59 */ {"qvbeziervolume", 6, {kArgArray, kArgReal, kArgReal, kArgReal, kArgArray, kArgArray, 0, 0, 0, 0}, EvalBezierVolume, nullptr},
    /* 60 */ {"qvblobby", 7, {kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0}, EvalBlobby, CheckBlobby},
    /* 61 */ {"qvmetaball", 7, {kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgReal, 0, 0, 0}, EvalMetaball, CheckAlwaysOk},
    /* 62 */ {"qvfmapblob", 7, {kArgArray, kArgReal, kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, 0, 0, 0}, EvalFmapBlob, nullptr},
    /* 63 */ {"qvsuperell", 7, {kArgArray, kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, kArgReal, 0, 0, 0}, EvalSuperEll, nullptr},
    /* 64 */ {"qvconvarc", 8, {kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgArray, kArgReal, 0, 0}, EvalConvArc, nullptr},
    /* 65 */ {"qvbsplinevolume", 9, {kArgArray, kArgReal, kArgReal, kArgReal, kArgReal, kArgReal, kArgReal, kArgArray, kArgArray, 0}, EvalBsplineVolume, nullptr},
    {nullptr, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr},
};
// clang-format on

namespace {

// Compares two NUL-terminated names at compile time, which the assertions below need because
// std::strcmp cannot be used in a constant expression. Neither pointer may be null: reading
// through one makes the assertion fail to compile.
constexpr bool SameName(const char* a, const char* b)
{
    // Only a is tested for its end. If b ends first, its NUL differs from a's character and the
    // second condition stops the loop, so neither name is read past its terminator.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a, so the characters here are equal
    // only when both names have ended. For "sin" against "sinh" it stops at index 3 with NUL
    // against 'h', which gives false.
    return *a == *b;
}

// The elementary rows' names, in the order of the kRow constants (and so of their plan
// operations); the primitives follow, and the table ends after kBuiltinRowCount rows.
static_assert(SameName(BuiltinTable[kRowSqrt].name, "sqrt"));
// The constants serve as indices here, so moving a table row or renumbering a constant alone stops
// the build. With exp and log swapped in the table, for example, FindBuiltin would return 1 for
// "log", which is the row number of exp.
static_assert(SameName(BuiltinTable[kRowExp].name, "exp"));
static_assert(SameName(BuiltinTable[kRowLog].name, "log"));
static_assert(SameName(BuiltinTable[kRowLogd].name, "logd"));
static_assert(SameName(BuiltinTable[kRowSin].name, "sin"));
static_assert(SameName(BuiltinTable[kRowCos].name, "cos"));
static_assert(SameName(BuiltinTable[kRowTan].name, "tan"));
static_assert(SameName(BuiltinTable[kRowAsin].name, "asin"));
static_assert(SameName(BuiltinTable[kRowAcos].name, "acos"));
static_assert(SameName(BuiltinTable[kRowAtan].name, "atan"));
static_assert(SameName(BuiltinTable[kRowAbs].name, "abs"));
static_assert(SameName(BuiltinTable[kRowSinh].name, "sinh"));
static_assert(SameName(BuiltinTable[kRowCosh].name, "cosh"));
static_assert(SameName(BuiltinTable[kRowTanh].name, "tanh"));
static_assert(SameName(BuiltinTable[kRowSign].name, "sign"));
static_assert(SameName(BuiltinTable[kRowMod].name, "mod"));
// max and min have the same argument count, kinds and null functions, so their names are the only
// thing in the table that tells a swap of the two rows apart.
static_assert(SameName(BuiltinTable[kRowMax].name, "max"));
static_assert(SameName(BuiltinTable[kRowMin].name, "min"));
static_assert(SameName(BuiltinTable[kRowAtan2].name, "atan2"));
// Pins the border between the two groups from both sides: row 18 has no evaluation function, and
// row 19 is the first primitive. An elementary row added without moving kLastElementaryRow would
// put another name at row 19 and fail here.
static_assert(BuiltinTable[kLastElementaryRow].evaluate == nullptr &&
              SameName(BuiltinTable[kLastElementaryRow + 1].name, "qvrotate3dz"));
// Catches a wrong number of rows. With one row missing, the terminator would move up to index 65
// and the first condition would fail; one row too many has more initialisers than the array has
// elements and does not compile. The order of the primitives after row 19 is not checked, so it
// must be kept by hand.
static_assert(BuiltinTable[kBuiltinRowCount - 1].name != nullptr &&
              BuiltinTable[kBuiltinRowCount].name == nullptr);

}  // namespace

// Returns a row number, not a code word: "qvsphere" gives 22, and its call is word 33 + 22 = 55.
// The comparison is exact and the table's names are lower case, so the caller must lower the name
// first; "Sin" is not found.
int FindBuiltin(const char* lowerName)
{
    // The null name is tested before the comparison because std::strcmp must not be given a null
    // pointer. It also bounds the loop, so the terminating row has to stay last.
    for (int row = 0; BuiltinTable[row].name != nullptr; ++row) {
        if (std::strcmp(BuiltinTable[row].name, lowerName) == 0) {
            return row;
        }
    }
    // Row 0 is a valid result (sqrt), so callers must compare with -1 or test for a negative
    // value, not for zero.
    return -1;
}

// The parameters come from the macro, which gives every check function the same signature so that
// the table can hold a pointer to it. None of them is needed here; the casts to void keep the
// compiler from warning about unused parameters.
QUARVEL_CHECK(CheckAlwaysOk)
{
    (void)args;
    (void)strings;
    (void)error;
    (void)object;
    (void)wordIndex;
    (void)ctx;
    // 1 means that the arguments are accepted; error is left as the caller passed it.
    return 1;
}

}  // namespace quarvel
