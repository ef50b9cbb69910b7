// Limits of the language. The only size a valid program meets is the size of a source file
// (sources/source_text.h): everything a source of that size can declare fits below the limits
// here. They keep hostile sources (people share ".qv" files) from exhausting the stack or memory,
// or from running for ever.
//
// Operator chains of any length cost no machine stack: the parser reads them in loops, the plan
// builder decodes the code with an explicit stack and the evaluators run flat tapes. What still
// nests on the machine stack is syntactic nesting (parentheses, conditions, signs, calls as
// arguments) while parsing, and object calls while evaluating; both are bounded below, sized so
// that an ASan build, whose frames are several times larger, stays well inside a worker thread's
// stack.
#pragma once

namespace quarvel {

// Depth of syntactic nesting (parentheses, conditions, signs, calls, indexes, if and while) the
// recursive-descent parser accepts. Only a hostile or broken file writes more.
inline constexpr int kMaxNesting = 200;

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
// Each level is one nested evaluation on the machine stack: about 0.3 KB per point and 1.2 KB per
// row (1.6 KB and 5.7 KB under ASan), so the deepest chain fits a thread's default 8 MiB stack
// with room to spare even under ASan. In memory a copy of a small object costs about 0.6 KB, and
// a chain of n objects keeps n^2 / 2 copies, since every caller keeps private copies of the
// objects it calls: about 280 MB for 1000 objects (kMaxProgramUnits bounds the total).
inline constexpr int kMaxCallDepth = 1024;

// Sizes of one compiled object. A source file of 16 MB yields at most about one code word and one
// constant per character and cannot declare more cells than a loop can fill; the limits bound
// what a hostile source can make one object take, keep every index inside an int and every code
// word index and array index exact in a 32-bit float (2^24).
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzz builds keep objects small, so that no single input takes seconds or gigabytes.
inline constexpr int kMaxCodeWords = 1 << 20;
inline constexpr int kMaxConstants = 1 << 18;
inline constexpr int kMaxFrameCells = 1 << 18;
#else
inline constexpr int kMaxCodeWords = 1 << 24;
inline constexpr int kMaxConstants = 1 << 24;
// Cells of the whole frame an evaluation needs: xDim + aDim + locals, and the callees' frames
// behind them (64 MB of values and as much of unset flags at the limit).
inline constexpr int kMaxFrameCells = 1 << 24;
#endif

// Everything one compilation keeps (every object with its private callee copies), in units of
// code words, each object counting kObjectOverheadUnits extra for its own bookkeeping. Deep copies
// make every caller carry its callees' code, so a short hostile text could otherwise make copies
// of copies grow exponentially.
inline constexpr long long kObjectOverheadUnits = 32;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// As much as one object's code: a fuzzed chain of calls copied up to the bound then takes a
// fraction of a second, not seconds.
inline constexpr long long kMaxProgramUnits = kMaxCodeWords;
#else
// A chain of 1000 small objects, each calling the one before, keeps about 2 * 10^7 units.
inline constexpr long long kMaxProgramUnits = 1LL << 25;
#endif

}  // namespace quarvel
