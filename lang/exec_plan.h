// Execution plan: a form of an object's code derived once, when the object is compiled, that the
// evaluator runs faster than the raw postfix words. It never changes what is computed: the code
// words stay the definition, and every value and every error (with its word's position) is the one
// the backward walk over the postfix words gives.
//
// Layout. Each expression becomes a tape: a flat run of operations in exactly the order in which
// the backward walk completes its nodes. For op(L, R) that is R's tape, then L's, then op; for a
// built-in call the last argument's tape first. Run over a value stack, the tape therefore computes
// the same operations in the same order (which decides which error is reported first, and what a
// built-in that writes into its array argument does to operands evaluated after it), and leaves the
// arguments of a call in reverse order on the stack: element 0 is the last argument, as built-ins
// expect. Operands are decoded once (constant values, absolute cells, rows, callee indexes, the
// code word whose position an error carries). Statements are decoded into records that point at
// their tapes and at the records that follow them, so jumps go straight to the next statement.
//
// A tape is a plain sequence of stack operations with no pointers into one point's data, so it can
// equally be run over many points at once (one stack row per operation).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "lang/code_words.h"

namespace quarvel {

struct CompiledObject;

// Tape operations. Fields of PlanOp they use: word (the code word whose position a failure
// carries), a, b, c (decoded integers) and k (an immediate value).
enum PlanOpCode : std::int32_t {
    kOpEnd,        // pops the expression's value and ends the tape
    kOpBad,        // malformed code: fails with "Bad code is generated for object"
    kOpConst,      // pushes k
    kOpLocal,      // pushes scalar cell a; fails when unset
    kOpElem,       // pops an index; pushes element of the array at cell a of size b; c: index word
    kOpElemK,      // pushes cell a (element with a constant index in range); fails when unset
    kOpIndexFail,  // a constant index out of range: fails with "Array index out of range" at word
    kOpArrayArg,   // checks cells a .. a+b-1 are set; pushes word (the array-argument reference)
    kOpCall,       // calls callee a with arrays at cells b (first) and c (second), -1 when absent
    // Two operands, popped: L (top), R (below it).
    kOpAnd,
    kOpOr,
    kOpLt,
    kOpGt,
    kOpLe,
    kOpGe,
    kOpEq,
    kOpNe,
    kOpAdd,
    kOpSub,
    kOpMul,
    kOpDiv,
    kOpPow,
    kOpInter,  // & and @
    kOpUnion,  // |
    kOpDiff,   // backslash
    // Two operands, one of them the immediate k: ...R (R = k, L popped) and ...L (L = k, R popped).
    kOpAddR,
    kOpSubR,
    kOpMulR,
    kOpDivR,
    kOpPowR,
    kOpAddL,
    kOpSubL,
    kOpMulL,
    kOpDivL,
    kOpLtR,
    kOpGtR,
    kOpLeR,
    kOpGeR,
    kOpPowInt,  // L ^ R for a constant integer R: a = |R| (at most kMaxPowerSteps), b = sign of R
    // One operand.
    kOpNot,
    kOpNeg,  // unary minus and ~ (unary plus emits nothing)
    // The elementary built-ins, computed here; two-argument ones pop their first argument (top) and
    // their second (below it).
    kOpSqrt,
    kOpExp,
    kOpLog,
    kOpLogd,
    kOpSin,
    kOpCos,
    kOpTan,
    kOpAsin,
    kOpAcos,
    kOpAtan,
    kOpAbs,
    kOpSinh,
    kOpCosh,
    kOpTanh,
    kOpSign,
    kOpMod,
    kOpMax,
    kOpMin,
    kOpAtan2,
    kOpBuiltin,  // row a with b arguments: check function, then evaluation function
};

// The elementary built-in row r runs as the operation kOpSqrt + r; the rows after them as
// kOpBuiltin.
static_assert(kOpSqrt + kRowSqrt == kOpSqrt);
static_assert(kOpSqrt + kRowExp == kOpExp);
static_assert(kOpSqrt + kRowLog == kOpLog);
static_assert(kOpSqrt + kRowLogd == kOpLogd);
static_assert(kOpSqrt + kRowSin == kOpSin);
static_assert(kOpSqrt + kRowCos == kOpCos);
static_assert(kOpSqrt + kRowTan == kOpTan);
static_assert(kOpSqrt + kRowAsin == kOpAsin);
static_assert(kOpSqrt + kRowAcos == kOpAcos);
static_assert(kOpSqrt + kRowAtan == kOpAtan);
static_assert(kOpSqrt + kRowAbs == kOpAbs);
static_assert(kOpSqrt + kRowSinh == kOpSinh);
static_assert(kOpSqrt + kRowCosh == kOpCosh);
static_assert(kOpSqrt + kRowTanh == kOpTanh);
static_assert(kOpSqrt + kRowSign == kOpSign);
static_assert(kOpSqrt + kRowMod == kOpMod);
static_assert(kOpSqrt + kRowMax == kOpMax);
static_assert(kOpSqrt + kRowMin == kOpMin);
static_assert(kOpSqrt + kRowAtan2 == kOpAtan2);
static_assert(kOpSqrt + kLastElementaryRow + 1 == kOpBuiltin);

struct PlanOp
{
    PlanOpCode op = kOpBad;
    std::int32_t word = -1;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    float k = 0.0f;
};

enum PlanStmtKind : std::int32_t {
    kStEnd,        // the code ended without a result (or a statement is malformed)
    kStInit,       // copy b constants from index c into cells a ..
    kStAssign,     // cell a = tape
    kStElemIndex,  // element assignment: index = tape, checked against the array at cell a of
                   // size b; then always its kStElemValue record (next)
    kStElemValue,  // the element chosen by the kStElemIndex before it = tape (same statement)
    kStJump,       // go to target
    kStCond,       // if, while: tape counts as zero -> target, else next
    kStResult,     // result = tape
};

struct PlanStmt
{
    PlanStmtKind kind = kStEnd;
    std::int32_t word = -1;  // the statement's code word (positions of its failures)
    std::int32_t next = 0;   // index of the statement that follows
    std::int32_t target = 0;
    std::int32_t tape = 0;  // index of the first op of its expression
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

struct ExecPlan
{
    std::vector<PlanOp> ops;      // every tape, each closed by kOpEnd
    std::vector<PlanStmt> stmts;  // stmts[0] is the statement at code word 0
    int maxStack = 0;             // value-stack cells an evaluation needs, callees included
    int callDepth = 0;            // nested evaluations one evaluation makes, itself included
    bool built = false;
};

// ceil and floor without a library call (the baseline x86-64 target has no rounding instruction,
// and indexes are rounded on every element access). Exact for every double; magnitudes of 2^52
// and above (integers already), infinities and NaN come back unchanged.
inline double Ceil(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0)) {
        return v;
    }
    const double t = static_cast<double>(static_cast<long long>(v));  // towards zero
    return t < v ? t + 1.0 : t;
}

inline double Floor(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0)) {
        return v;
    }
    const double t = static_cast<double>(static_cast<long long>(v));
    return t > v ? t - 1.0 : t;
}

// Rounding of indexes and sizes: c = ceil(v), minus 1 when c - v > 0.5, so exact halves go up
// (2.5 -> 3, -2.5 -> -2). Done in double, where c - v is exact; NaN stays NaN (and so fails every
// range check).
inline double RoundHalfUp(double v)
{
    double c = Ceil(v);
    if (c - v > 0.5) {
        c -= 1.0;
    }
    return c;
}

// x ^ n for an integer n is 1 multiplied n times by x, rounding after every step. Beyond this many
// steps the product is finished by pow in double precision instead: by then it has settled at 0 or
// infinity (where only its sign still changes) unless |x| is within about 10% of 1, and a
// multiplication per step would let one operator of a hostile source run for minutes.
inline constexpr int kMaxPowerSteps = 1024;

// Builds object.plan from object.code (and the plans of its callees first, where missing).
// Malformed code becomes operations that fail at run time. Returns 0 when memory runs out.
int BuildExecPlan(CompiledObject& object);

}  // namespace quarvel
