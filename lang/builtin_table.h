// The table of built-in functions. The row number is part of the compiled code (a call of row r
// is code word 33 + r, and number literals start at kConstantBase), so rows are never reordered.
#pragma once

#include "lang/eval_context.h"

namespace quarvel {

struct BuiltinRow
{
    const char* name;  // lower case, unique; nullptr ends the table
    int argCount;      // 1 .. 10
    int argKinds[10];  // ArgKind per argument; 0 beyond argCount
    BuiltinEvalFn evaluate;  // nullptr for the elementary rows 0 .. 18 (computed by the evaluator)
    BuiltinCheckFn check;    // nullptr when the row has none
};

inline constexpr int kBuiltinRowCount = 66;
inline constexpr int kFirstBuiltinCode = 33;
inline constexpr int kConstantBase = kFirstBuiltinCode + kBuiltinRowCount;  // 99
inline constexpr int kLastElementaryRow = 18;

// kBuiltinRowCount rows and the terminating row with a null name.
extern const BuiltinRow BuiltinTable[kBuiltinRowCount + 1];

// Row of the built-in whose name equals lowerName, searched from the first row; -1 if none.
int FindBuiltin(const char* lowerName);

}  // namespace quarvel
