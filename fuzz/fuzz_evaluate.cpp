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

#include "fuzz/fuzz_common.h"
#include "lang/evaluator.h"

namespace {

using namespace quarvel;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Values that tend to hit edges: zero and signs, the Eps boundary, index rounding at halves,
// huge, tiny, denormal and non-finite.
const float kInteresting[] = {0.0f,   1.0f,  -1.0f, 0.5f,          2.5f,  -2.5f,    3.0f,
                              1e-6f,  5e-7f, -0.0f, 100.0f,        1e30f, -1e30f,   1e-30f,
                              1e-45f, kInf,  -kInf, std::nanf(""), 0.4f,  65536.0f, 1e9f};
constexpr int kInterestingCount = sizeof(kInteresting) / sizeof(kInteresting[0]);

// Defaults when the trailer runs out: a spread of ordinary coordinates.
const float kDefaults[] = {0.3f, -0.7f, 1.1f, 0.0f, 2.0f, -1.5f, 0.25f, 4.0f};
constexpr int kDefaultCount = sizeof(kDefaults) / sizeof(kDefaults[0]);

float PickValue(FuzzedDataProvider& p, int k)
{
    if (p.remaining_bytes() == 0) {
        return kDefaults[k % kDefaultCount];
    }
    const std::uint8_t choice = p.ConsumeIntegral<std::uint8_t>();
    if (choice < 128) {
        return kInteresting[choice % kInterestingCount];
    }
    if (choice < 192) {
        return p.ConsumeFloatingPoint<float>();
    }
    return p.ConsumeFloatingPointInRange<float>(-10.0f, 10.0f);
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Frame
{
    std::vector<float> cells;
    std::vector<int> flags;
};

// Sized exactly as the evaluator is promised, so a cell past it is a heap overflow ASan sees.
void MakeFrame(const CompiledObject& object, Frame& frame)
{
    const long long n = static_cast<long long>(object.frameSize) + object.calleeFrameNeed;
    fuzz::Require(n >= 0 && n <= (1LL << 28), "frame need out of any sane range");
    frame.cells.assign(static_cast<size_t>(n), 0.0f);
    frame.flags.assign(static_cast<size_t>(n), 1);
}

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
            fuzz::Require(e1.message == e2.message && e1.line == e2.line && e1.column == e2.column,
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
    // Eps and Alpha are process-wide: reset them for every input so runs reproduce.
    SetEps(1e-6f);
    SetAlpha(0.0f);
    if (p.remaining_bytes() > 0) {
        const std::uint8_t mode = p.ConsumeIntegral<std::uint8_t>();
        const float eps[] = {1e-6f, 1e-3f, 0.5f, 1e-38f, 0.999999f, 1e-45f};
        const float alpha[] = {0.0f, 1.0f, 0.5f, -0.5f, -1.0f, 1e-7f};
        const float e = (mode & 1) ? p.ConsumeFloatingPoint<float>() : eps[(mode >> 1) % 6];
        const float a = (mode & 16) ? p.ConsumeFloatingPoint<float>() : alpha[(mode >> 5) % 6];
        const float oldEps = GetEps(), oldAlpha = GetAlpha();
        // The setters keep the old value when they refuse one.
        fuzz::Require(SetEps(e) == 1 || GetEps() == oldEps, "SetEps changed on refusal");
        fuzz::Require(SetAlpha(a) == 1 || GetAlpha() == oldAlpha, "SetAlpha changed on refusal");
    }
    const int points = p.remaining_bytes() > 0 ? p.ConsumeIntegralInRange<int>(1, 4) : 3;
    EvaluateAll(compiled.library, p, points);
    EvaluateAll(compiled.objects, p, points);
    return 0;
}
