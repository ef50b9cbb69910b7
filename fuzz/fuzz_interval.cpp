// Compiles the input, then holds the interval evaluator to the per-point one: for every object
// (the library's too), a few boxes of x[] and a[] taken from the input's trailer (with Eps and
// Alpha from it as well); whenever the bounds of a box are known, every corner of the box and a
// few points inside it must evaluate without failure to a value inside them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

#include "fuzz/eval_inputs.h"
#include "fuzz/fuzz_common.h"
#include "lang/evaluator.h"
#include "lang/interval.h"

namespace {

using namespace quarvel;
using fuzz::Frame;
using fuzz::MakeFrame;
using fuzz::PickValue;

void CheckBoxes(const CompiledObject& object, FuzzedDataProvider& p, int boxes)
{
    const int inputs = object.xDim + object.aDim;
    if (inputs < 0 || inputs > 64) {
        return;
    }
    IntervalWorkspace ws;
    Frame f;
    MakeFrame(object, f);
    std::vector<Interval> box(static_cast<std::size_t>(inputs));
    for (int b = 0; b < boxes; ++b) {
        for (int i = 0; i < inputs; ++i) {
            const float a = PickValue(p, b * 5 + i);
            // About half the cells vary over the box, the others are single values.
            const float c = p.remaining_bytes() > 0 && p.ConsumeBool() ? PickValue(p, b + i) : a;
            box[static_cast<std::size_t>(i)] = Interval{std::fmin(a, c), std::fmax(a, c)};
        }
        Interval out;
        if (!EvaluateObjectInterval(object, box.data(), GetEps(), GetAlpha(), ws, out)) {
            continue;
        }
        fuzz::Require(out.lo <= out.hi && std::isfinite(out.lo) && std::isfinite(out.hi),
                      "known bounds are not an ordered pair of numbers");
        const int corners = std::min(1 << std::min(inputs, 6), 64);
        for (int s = 0; s < corners + 4; ++s) {
            for (int i = 0; i < inputs; ++i) {
                const Interval& v = box[static_cast<std::size_t>(i)];
                float x;
                if (s < corners) {
                    x = static_cast<float>(i < 6 && ((s >> i) & 1) ? v.hi : v.lo);
                } else {
                    const float t = p.remaining_bytes() > 0
                                        ? p.ConsumeFloatingPointInRange<float>(0.0f, 1.0f)
                                        : 0.5f;
                    x = std::clamp(static_cast<float>(v.lo + t * (v.hi - v.lo)),
                                   static_cast<float>(v.lo), static_cast<float>(v.hi));
                }
                f.cells[static_cast<std::size_t>(i)] = x;
            }
            float value = 0.0f;
            RunError error;
            const int ok = EvaluateObject(object, f.cells.data(), f.flags.data(), value, error);
            fuzz::Require(ok == 1, "a point fails inside a box whose bounds are known");
            fuzz::Require(value >= out.lo && value <= out.hi,
                          "a point's value lies outside the bounds of its box");
        }
    }
}

void CheckAll(const CompiledObjectList& objects, FuzzedDataProvider& p, int boxes)
{
    for (const CompiledObjectPtr& object : objects) {
        CheckBoxes(*object, p, boxes);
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
    const int boxes = p.remaining_bytes() > 0 ? p.ConsumeIntegralInRange<int>(1, 4) : 3;
    CheckAll(compiled.library, p, boxes);
    CheckAll(compiled.objects, p, boxes);
    return 0;
}
