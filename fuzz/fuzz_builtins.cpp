// Calls the built-in rows 19 .. 65 directly, without compiling a source, with arrays of any size
// (aliased or not) and any values. The arrays lie in one frame separated by guard cells and the
// last one ends exactly at the end of the allocation, so
//   - reading or writing past the frame is a heap overflow that ASan reports;
//   - reading a guard cell (outside every array) is seen because the call is made twice with
//     different guard values and must give the same bits;
//   - writing a guard cell is seen because the guards must be unchanged afterwards.
// A check function that refuses must leave a message.
// QUARVEL_FUZZ_VERBOSE=1 prints the call a reproducer makes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "lang/builtin_table.h"

namespace {

using namespace quarvel;

constexpr int kGuard = 3;
constexpr int kFirstRow = kLastElementaryRow + 1;

float Value(FuzzedDataProvider& p)
{
    static const float kSome[] = {
        0.0f,         1.0f,   -1.0f, 0.5f,  2.0f,
        3.0f,         -0.0f,  1e-7f, 1e30f, -1e30f,
        1e-40f,       100.0f, 0.25f, 4.0f,  std::numeric_limits<float>::infinity(),
        std::nanf("")};
    const std::uint8_t c = p.ConsumeIntegral<std::uint8_t>();
    if (c < 160) {
        return kSome[c % (sizeof(kSome) / sizeof(kSome[0]))];
    }
    if (c < 224) {
        return p.ConsumeFloatingPointInRange<float>(-8.0f, 8.0f);
    }
    return p.ConsumeFloatingPoint<float>();
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Call
{
    CompiledObject object;
    std::vector<float> args;     // in call order
    std::vector<int> arrayBase;  // per array word: first cell
    std::vector<int> arraySize;
    std::vector<float> initial;  // frame contents before the call (guards zero)
    std::vector<bool> isGuard;
};

float Run(const BuiltinRow& row, Call& call, float guard, std::vector<float>& frameOut, int& status,
          RunError& error)
{
    std::vector<float> frame(call.initial);  // exactly frameSize cells, nothing behind
    for (size_t i = 0; i < frame.size(); ++i) {
        if (call.isGuard[i]) {
            frame[i] = guard;
        }
    }
    EvalContext ctx;
    ctx.object = &call.object;
    ctx.frame = frame.data();
    std::vector<int> flags(frame.size(), 0);
    ctx.unsetFlags = flags.data();
    ctx.budget = 1000;
    std::vector<float> reversed(call.args.rbegin(), call.args.rend());
    status = 1;
    float value = 0.0f;
    if (row.check != nullptr) {
        status = row.check(reversed.data(), call.object.strings, error, call.object,
                           static_cast<int>(call.object.code.size()) - 1, ctx);
    }
    if (status == 1 && row.evaluate != nullptr) {
        value = row.evaluate(reversed.data(), call.object.strings, ctx);
    }
    frameOut = frame;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FuzzedDataProvider p(data, size);
    const int row = kFirstRow + p.ConsumeIntegralInRange<int>(0, kBuiltinRowCount - kFirstRow - 1);
    const BuiltinRow& r = BuiltinTable[row];

    Call call;
    std::vector<float> frame;
    for (int k = 0; k < r.argCount; ++k) {
        if (r.argKinds[k] != kArgArray) {
            call.args.push_back(Value(p));
            continue;
        }
        const std::uint8_t shape = p.ConsumeIntegral<std::uint8_t>();
        int base, n;
        if (!call.arrayBase.empty() && shape >= 224) {  // the same array as an earlier argument
            const size_t j = shape % call.arrayBase.size();
            base = call.arrayBase[j];
            n = call.arraySize[j];
        } else {
            n = shape < 192 ? 1 + shape % 32 : 1 + p.ConsumeIntegralInRange<int>(0, 400);
            for (int g = 0; g < kGuard; ++g) {
                frame.push_back(0.0f);
                call.isGuard.push_back(true);
            }
            base = static_cast<int>(frame.size());
            for (int i = 0; i < n; ++i) {
                frame.push_back(Value(p));
                call.isGuard.push_back(false);
            }
        }
        call.arrayBase.push_back(base);
        call.arraySize.push_back(n);
        call.object.code.push_back(n);
        call.object.code.push_back(base);
        call.object.code.push_back(10);
        call.args.push_back(static_cast<float>(call.object.code.size() - 1));
    }
    // A reference that resolves to nothing: some calls get a real number where an array belongs.
    // Compiled code always passes a genuine reference; a forged one may resolve to any array word
    // (even cells between arrays), but never outside the frame.
    bool forged = false;
    if (p.remaining_bytes() > 0 && p.ConsumeIntegral<std::uint8_t>() >= 240 && !call.args.empty()) {
        call.args[p.ConsumeIntegralInRange<size_t>(0, call.args.size() - 1)] = Value(p);
        forged = true;
    }
    call.object.frameSize = static_cast<int>(frame.size());
    call.object.positions.assign(2 * call.object.code.size(), 1);
    call.initial = frame;

    if (std::getenv("QUARVEL_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "row %d %s, frame %zu cells\n", row, r.name, frame.size());
        for (size_t k = 0; k < call.args.size(); ++k) {
            std::fprintf(stderr, "  arg %zu = %.9g", k, call.args[k]);
            if (r.argKinds[k] == kArgArray) {
                const int word = static_cast<int>(call.args[k]);
                if (word >= 2 && word < static_cast<int>(call.object.code.size()) &&
                    call.object.code[word] == 10) {
                    const int n = call.object.code[word - 2], b = call.object.code[word - 1];
                    std::fprintf(stderr, " array at %d size %d:", b, n);
                    for (int i = 0; i < n; ++i) {
                        std::fprintf(stderr, " %.9g", frame[b + i]);
                    }
                }
            }
            std::fprintf(stderr, "\n");
        }
    }
    std::vector<float> after1, after2;
    int status1, status2;
    RunError error1, error2;
    const float v1 = Run(r, call, 0.0f, after1, status1, error1);
    const float v2 = Run(r, call, 777.0f, after2, status2, error2);
    if (forged) {
        return 0;
    }
    fuzz::Require(status1 == status2 && SameBits(v1, v2),
                  "the built-in's result depends on cells outside its arrays");
    if (status1 == 0) {
        fuzz::Require(error1.message != nullptr, "a check refused without a message");
    }
    for (size_t i = 0; i < after1.size(); ++i) {
        if (call.isGuard[i]) {
            fuzz::Require(SameBits(after1[i], 0.0f) && SameBits(after2[i], 777.0f),
                          "the built-in wrote outside its arrays");
        } else {
            fuzz::Require(SameBits(after1[i], after2[i]),
                          "the built-in's writes depend on cells outside its arrays");
        }
    }
    return 0;
}
