// What the evaluating fuzz targets take from an input's trailer: Eps, Alpha and input values, and
// frames sized exactly as the evaluator is promised.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "lang/evaluator.h"

namespace quarvel::fuzz {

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

inline float PickValue(FuzzedDataProvider& p, int k)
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

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Frame
{
    std::vector<float> cells;
    std::vector<int> flags;
};

// Sized exactly as the evaluator is promised, so a cell past it is a heap overflow ASan sees.
inline void MakeFrame(const CompiledObject& object, Frame& frame)
{
    const long long n = static_cast<long long>(object.frameSize) + object.calleeFrameNeed;
    Require(n >= 0 && n <= (1LL << 28), "frame need out of any sane range");
    frame.cells.assign(static_cast<size_t>(n), 0.0f);
    frame.flags.assign(static_cast<size_t>(n), 1);
}

// Eps and Alpha for one input, from the trailer's first byte (defaults when there is none).
inline void ApplySettings(FuzzedDataProvider& p)
{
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
        Require(SetEps(e) == 1 || GetEps() == oldEps, "SetEps changed on refusal");
        Require(SetAlpha(a) == 1 || GetAlpha() == oldAlpha, "SetAlpha changed on refusal");
    }
}

}  // namespace quarvel::fuzz
