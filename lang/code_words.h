// The code words of a compiled object (CompiledObject::code), defined once for the code generator
// (parser.cpp), the plan builder (exec_plan.cpp) and the evaluation context (eval_context.cpp).
// The numbers are part of every compiled object: never renumber them.
//
// Statements lie in forward order, each a statement word and its operands. Expressions are postfix,
// and their words are read from the last one backwards: an operator word stands after its
// operands, an operand word after its own operand words. Besides the words below, an expression
// holds
//   ~offset (negative)              a local scalar at cell xDim + aDim + offset;
//   kFirstBuiltinCode + row         a call of built-in row, after its arguments (last one nearest);
//   kConstantBase + k (and above)   number literal k of the object's constants.
#pragma once

namespace quarvel {

enum CodeWord : int {
    // Expression: a string argument, after its index in the string pool.
    kWordString = 0,
    // Statements, each followed by its operands:
    kWordArrayInit = 1,      // size, local offset, first constant: fills the array
    kWordAssign = 2,         // local offset, end of the expression after it
    kWordAssignElement = 3,  // local offset, size, end of the index expression; the word after
                             // the index is the end of the value expression that follows it
    kWordJump = 4,           // target
    kWordIf = 5,             // target when false, end of the condition after it
    kWordIfElse = 6,         // as kWordIf; the then part ends in a jump over the else part
    kWordWhile = 7,          // target when false, end of the condition after it
    kWordResult = 8,         // end of the expression after it
    // Expressions:
    kWordElement = 9,    // after its index, the array's size and base cell: element of the array
    kWordArrayArg = 10,  // after the array's size and base cell: the array as a built-in argument
    kWordCall = 11,      // after the second and the first array's base (-1 when absent) and the
                         // callee's index: an object call
    // Two operands, the right one nearer to the operator word.
    kWordAnd = 12,
    kWordOr = 13,
    kWordLess = 14,
    kWordGreater = 15,
    kWordLessEqual = 16,
    kWordGreaterEqual = 17,
    kWordEqual = 18,
    kWordNotEqual = 19,
    kWordAdd = 20,
    kWordSubtract = 21,
    kWordMultiply = 22,
    kWordDivide = 23,
    kWordPower = 24,
    kWordProduct = 25,  // @, the same value as &
    kWordIntersection = 26,
    kWordUnion = 27,
    kWordDifference = 28,
    // One operand.
    kWordNot = 29,
    kWordUnaryPlus = 30,
    kWordUnaryMinus = 31,
    kWordComplement = 32,  // ~, the same value as unary minus
};

// Rows of the built-in table (lang/builtin_table.h): a call of row r is the word
// kFirstBuiltinCode + r, and number literals start right after the last row.
inline constexpr int kBuiltinRowCount = 66;
inline constexpr int kFirstBuiltinCode = kWordComplement + 1;               // 33
inline constexpr int kConstantBase = kFirstBuiltinCode + kBuiltinRowCount;  // 99

// The elementary rows, computed by the evaluators themselves (their plan operations are
// kOpSqrt + row, lang/exec_plan.h); the rows after them have evaluation functions.
inline constexpr int kRowSqrt = 0;
inline constexpr int kRowExp = 1;
inline constexpr int kRowLog = 2;
inline constexpr int kRowLogd = 3;
inline constexpr int kRowSin = 4;
inline constexpr int kRowCos = 5;
inline constexpr int kRowTan = 6;
inline constexpr int kRowAsin = 7;
inline constexpr int kRowAcos = 8;
inline constexpr int kRowAtan = 9;
inline constexpr int kRowAbs = 10;
inline constexpr int kRowSinh = 11;
inline constexpr int kRowCosh = 12;
inline constexpr int kRowTanh = 13;
inline constexpr int kRowSign = 14;
inline constexpr int kRowMod = 15;
inline constexpr int kRowMax = 16;
inline constexpr int kRowMin = 17;
inline constexpr int kRowAtan2 = 18;
inline constexpr int kLastElementaryRow = kRowAtan2;

}  // namespace quarvel
