// Limits of the language that no real program reaches. They keep hostile sources (people share
// ".qv" files) from exhausting the parser's or the evaluator's stack or from running for ever.
// Sized so that an ASan build, whose frames are several times larger, stays well inside an 8 MiB
// stack.
#pragma once

namespace quarvel {

// Depth of syntactic nesting (parentheses, conditions, signs, calls) the recursive-descent parser
// accepts.
inline constexpr int kMaxNesting = 200;

// Height of each expression's code tree. A left-associative chain (a sum of many terms) is one
// level of nesting but a tree as high as its length, and real programs write sums of hundreds of
// terms; the plan builder walks the tree recursively, so it is bounded too.
inline constexpr int kMaxExpressionHeight = 2000;

// Executed statements one EvaluateObject may run (callees included) before it fails; a while
// loop that never ends stops here instead of hanging a render.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzz builds (fuzz/) stop endless loops sooner, so that no single input runs for seconds: a row
// of 256 lanes that loops for ever costs the whole budget in every lane, under the sanitizers.
inline constexpr long long kStatementBudget = 10000;
#else
inline constexpr long long kStatementBudget = 100000000;
#endif

// Depth of chains of object calls (an object calls an earlier one, which calls an earlier one...).
// Each level is one nested EvaluateObject on the machine stack.
inline constexpr int kMaxCallDepth = 64;

// Sizes of one compiled object. Real objects have a few hundred code words; these bound the
// memory a hostile source can make one object take and keep every index well inside an int.
inline constexpr int kMaxCodeWords = 1 << 20;
inline constexpr int kMaxConstants = 1 << 18;
inline constexpr int kMaxFrameCells = 1 << 16;  // xDim + aDim + locals, and each callee's frame

}  // namespace quarvel
