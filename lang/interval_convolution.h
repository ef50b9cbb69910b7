// Interval forms of the convolution primitives (lang/convolution.cpp): internal to the interval
// evaluator (lang/interval.cpp).
#pragma once

#include <vector>

#include "lang/compiled_object.h"
#include "lang/interval.h"

namespace quarvel {

// Whether built-in row `row` is one of the convolution primitives.
bool IsConvolutionRow(int row);

// Bounds of convolution primitive `row` over the box, its arguments args[0 .. count-1] last
// argument first, as the interval evaluator passes them (array arguments as references to the
// object's code, their cells in `cells`); eps is the Eps of the point evaluations. Adds the work
// done to `work` and gives up beyond maxWork. Returns false (out untouched) when the bounds are
// unknown.
bool ConvolutionInterval(const CompiledObject& object, const std::vector<Interval>& cells, int row,
                         const Interval* args, int count, float eps, long long& work,
                         long long maxWork, Interval& out);

}  // namespace quarvel
