// Compiles the input, then evaluates every object (the library's too) at a few points, with Eps
// and Alpha taken from the input's trailer, on the original and on a deep copy. Checks that a
// failure always carries a message and leaves the result untouched, and that the copy in fresh,
// garbage-filled frames computes bit for bit what the original does in one reused frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <vector>

#include "fuzz/eval_inputs.h"
#include "fuzz/fuzz_common.h"
#include "lang/evaluator.h"

namespace {

using namespace quarvel;
using fuzz::Frame;
using fuzz::MakeFrame;
using fuzz::PickValue;
using fuzz::SameBits;

// The original runs every point in one reused frame, as a renderer does; the copy runs each point
// in a fresh frame whose cells hold NaN and whose flags all claim "set". Locals are unset at the
// start of every run and the evaluator sets the flags itself, so neither the stale values of the
// previous point nor the caller's garbage may ever show: both must give the same bits.
void EvaluateAt(const CompiledObject& object, const CompiledObject& copy, FuzzedDataProvider& p,
                int points)
{
    Frame f1, f2;
    MakeFrame(object, f1);
    const int inputs = object.xDim + object.aDim;
    for (int point = 0; point < points; ++point) {
        MakeFrame(copy, f2);
        std::fill(f2.cells.begin(), f2.cells.end(), std::nanf(""));
        std::fill(f2.flags.begin(), f2.flags.end(), 0);
        for (int i = 0; i < inputs; ++i) {
            f1.cells[i] = f2.cells[i] = PickValue(p, point * 3 + i);
        }
        const float sentinel = 12345.678f;
        float r1 = sentinel, r2 = sentinel;
        RunError e1, e2;
        const int ok1 = EvaluateObject(object, f1.cells.data(), f1.flags.data(), r1, e1);
        const int ok2 = EvaluateObject(copy, f2.cells.data(), f2.flags.data(), r2, e2);
        fuzz::Require(ok1 == 0 || ok1 == 1, "status is neither 0 nor 1");
        fuzz::Require(ok1 == ok2, "reused and fresh frame (or copy) disagree on success");
        if (ok1) {
            fuzz::Require(SameBits(r1, r2),
                          "reused and fresh frame (or copy) disagree on the value");
        } else {
            fuzz::Require(e1.message != nullptr, "failure without a message");
            fuzz::Require(SameBits(r1, sentinel), "failure wrote the result");
            fuzz::Require(fuzz::SameMessage(e1.message, e2.message) && e1.line == e2.line &&
                              e1.column == e2.column,
                          "reused and fresh frame (or copy) disagree on the error");
        }
    }
}

void EvaluateAll(const CompiledObjectList& objects, FuzzedDataProvider& p, int points)
{
    for (const CompiledObjectPtr& object : objects) {
        CompiledObjectPtr copy = CopyCompiledObject(*object);
        fuzz::Require(copy != nullptr, "CopyCompiledObject failed without memory pressure");
        EvaluateAt(*object, *copy, p, points);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const fuzz::SplitInput in = fuzz::Split(data, size);
    fuzz::CompiledInput compiled;
    fuzz::CompileInput(in.source, compiled);
    if (compiled.objects.empty() && compiled.library.empty()) {
        return 0;
    }

    FuzzedDataProvider p(reinterpret_cast<const std::uint8_t*>(in.trailer.data()),
                         in.trailer.size());
    fuzz::ApplySettings(p);
    const int points = p.remaining_bytes() > 0 ? p.ConsumeIntegralInRange<int>(1, 4) : 3;
    EvaluateAll(compiled.library, p, points);
    EvaluateAll(compiled.objects, p, points);
    return 0;
}
