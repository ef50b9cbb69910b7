// The interval evaluator: bounds on every value a compiled object can return over a box of x[]
// values, for skipping the regions of space that cannot hold a surface.
//
// Contract. EvaluateObjectInterval succeeds only when, for every point whose x[] and a[] cells lie
// in the given input intervals, EvaluateObject succeeds and returns a number (not NaN, not
// infinite) inside the returned interval. Whenever that cannot be shown it gives "unknown" (0):
// an operation that may fail at some point of the box (a divisor near 0, the root of a possibly
// negative number, an unset cell, an index that may lie outside its array, the statement budget),
// a value that may overflow, a loop whose count depends on the box beyond the fork limit, or an
// operation without an interval form (the built-ins without one, object calls deeper than the
// limits). Bounds are computed in double precision and widened outward by a margin that covers
// the single-precision rounding of every operation, so a float evaluation at a point of the box
// always lands inside.
//
// Conditions whose outcome the box leaves open run both ways: each way is followed on its own
// copy of the frame, and the result is the hull of all ways. The number of ways and the total
// work are bounded (kIntervalMaxPaths, kIntervalMaxWork), so a hostile object costs at most a
// fixed amount of work before it is reported unknown.
#pragma once

#include <vector>

#include "lang/compiled_object.h"

namespace quarvel {

struct Interval
{
    double lo = 0.0;
    double hi = 0.0;
};

// Ways through undecided conditions one evaluation may follow, object calls included.
inline constexpr int kIntervalMaxPaths = 64;
// Operations and statements one evaluation may run over all its ways.
inline constexpr long long kIntervalMaxWork = 200000;

// Scratch for interval evaluations, reused from call to call (one per thread).
class IntervalWorkspace
{
public:
    std::vector<Interval> stack;
    // Operations and statements one evaluation may run over all its ways (at most
    // kIntervalMaxWork); beyond them its bounds are unknown.
    long long maxWork = kIntervalMaxWork;
};

// Whether every operation of object and of its callees has an interval form (the built-ins
// without one, array arguments and malformed code have none): without it EvaluateObjectInterval
// can never succeed, so a caller need not ask.
bool HasIntervalForm(const CompiledObject& object);

// inputs holds object.xDim + object.aDim intervals: x[] then a[]. eps and alpha are the zero
// threshold and the set-operator parameter the point evaluations use. Returns 1 with out holding
// every value the object can return in the box, or 0 (out untouched) when that is unknown.
int EvaluateObjectInterval(const CompiledObject& object, const Interval* inputs, float eps,
                           float alpha, IntervalWorkspace& workspace, Interval& out);

}  // namespace quarvel
