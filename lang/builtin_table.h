// The table of built-in functions. The row number is part of the compiled code (a call of row r
// is code word kFirstBuiltinCode + r, and number literals start at kConstantBase; see
// lang/code_words.h), so rows are never reordered.
#pragma once

#include "lang/code_words.h"
#include "lang/eval_context.h"

namespace quarvel {

struct BuiltinRow
{
    const char* name;  // lower case, unique; nullptr ends the table
    int argCount;      // 1 .. 10
    int argKinds[10];  // ArgKind per argument; 0 beyond argCount
    // nullptr for rows 0 .. kLastElementaryRow, which the evaluators compute themselves.
    BuiltinEvalFn evaluate;
    BuiltinCheckFn check;  // nullptr when the row has none
};

// kBuiltinRowCount rows and the terminating row with a null name.
extern const BuiltinRow BuiltinTable[kBuiltinRowCount + 1];

// Row of the built-in whose name equals lowerName, searched from the first row; -1 if none.
int FindBuiltin(const char* lowerName);

}  // namespace quarvel
