// The row evaluator against the per-point one: every object of the input (the library's too) is
// evaluated as one row of up to kRowWidth points and each point alone with EvaluateObject; value
// bits, success and error (message, line, column) must be the same for every point, results of
// failed points untouched, the input columns unchanged, and a second pass over the same workspace
// must repeat the first. Points are drawn from a few values per input cell, so lanes agree on some
// conditions and part on others. QUARVEL_FUZZ_VERBOSE=1 prints the point of a disagreement.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/eval_inputs.h"
#include "fuzz/fuzz_common.h"
#include "lang/eval_ops.h"
#include "lang/row_evaluator.h"

namespace {

using namespace quarvel;

constexpr float kSentinel = 12345.678f;

// The message of a point whose statement budget ran out, and how many such lanes of one row are
// evaluated again point by point.
constexpr const char* kEndlessMessage = evalops::kMsgBudget;
constexpr int kEndlessLanesChecked = 2;

struct RowResult
{
    std::vector<float> values;
    std::vector<int> ok;
    std::vector<RunError> errors;
};

void RunRow(RowWorkspace& ws, int n, RowResult& out)
{
    out.values.assign(kRowWidth, kSentinel);
    out.ok.assign(kRowWidth, -1);
    out.errors.assign(kRowWidth, RunError{});
    fuzz::Require(
        EvaluateObjectRow(ws, n, out.values.data(), out.ok.data(), out.errors.data()) == 1,
        "EvaluateObjectRow refused a ready workspace");
}

void CheckObject(const CompiledObject& object, FuzzedDataProvider& p)
{
    RowWorkspace ws;
    if (!ws.Init(object)) {
        return;  // too large for rows: such objects are evaluated point by point
    }
    const int inputs = object.xDim + object.aDim;
    fuzz::Require(ws.InputCells() == inputs, "workspace has another number of inputs");
    const int n = p.remaining_bytes() > 0 ? p.ConsumeIntegralInRange<int>(1, kRowWidth) : 37;

    // Per input cell a palette of up to four values; each lane picks one from a byte.
    std::vector<float> inputsOf(static_cast<size_t>(inputs) * kRowWidth);
    for (int cell = 0; cell < inputs; ++cell) {
        float palette[4];
        for (int k = 0; k < 4; ++k) {
            palette[k] = fuzz::PickValue(p, cell * 4 + k);
        }
        for (int lane = 0; lane < n; ++lane) {
            const int pick = p.remaining_bytes() > 0 ? p.ConsumeIntegral<std::uint8_t>() % 4
                                                     : (lane * 7 + cell * 3) % 4;
            inputsOf[static_cast<size_t>(cell) * kRowWidth + lane] = palette[pick];
        }
        std::copy_n(&inputsOf[static_cast<size_t>(cell) * kRowWidth], kRowWidth, ws.Input(cell));
    }

    RowResult first, second;
    RunRow(ws, n, first);
    for (int cell = 0; cell < inputs; ++cell) {
        for (int lane = 0; lane < n; ++lane) {
            fuzz::Require(fuzz::SameBits(ws.Input(cell)[lane],
                                         inputsOf[static_cast<size_t>(cell) * kRowWidth + lane]),
                          "the row changed its input columns");
        }
    }
    RunRow(ws, n, second);

    fuzz::Frame frame;
    int endlessChecked = 0;
    for (int lane = 0; lane < n; ++lane) {
        // A lane that ran out of statements costs a whole budget again point by point; a few of
        // them per object are checked that way, the others only against the second row (the
        // code paths are the same, and a row of endless lanes would otherwise take seconds).
        const RunError& rowError = first.errors[lane];
        if (first.ok[lane] == 0 && fuzz::SameMessage(rowError.message, kEndlessMessage) &&
            ++endlessChecked > kEndlessLanesChecked) {
            const RunError& again = second.errors[lane];
            fuzz::Require(second.ok[lane] == 0 &&
                              fuzz::SameMessage(again.message, rowError.message) &&
                              again.line == rowError.line && again.column == rowError.column,
                          "second row disagrees on an endless lane");
            fuzz::Require(fuzz::SameBits(first.values[lane], kSentinel) &&
                              fuzz::SameBits(second.values[lane], kSentinel),
                          "row wrote the result of a failed point");
            continue;
        }
        fuzz::MakeFrame(object, frame);
        for (int cell = 0; cell < inputs; ++cell) {
            frame.cells[cell] = inputsOf[static_cast<size_t>(cell) * kRowWidth + lane];
        }
        float value = kSentinel;
        RunError error;
        const int ok = EvaluateObject(object, frame.cells.data(), frame.flags.data(), value, error);
        fuzz::Require(first.ok[lane] == ok, "row and point disagree on success");
        fuzz::Require(second.ok[lane] == ok, "second row disagrees on success");
        if (ok) {
            if (std::getenv("QUARVEL_FUZZ_VERBOSE") != nullptr &&
                !(fuzz::SameBits(first.values[lane], value) &&
                  fuzz::SameBits(second.values[lane], value))) {
                std::fprintf(stderr, "object %s, lane %d of %d, eps %.9g alpha %.9g, inputs:",
                             object.name.c_str(), lane, n, GetEps(), GetAlpha());
                for (int cell = 0; cell < inputs; ++cell) {
                    std::fprintf(stderr, " %.9g",
                                 inputsOf[static_cast<size_t>(cell) * kRowWidth + lane]);
                }
                std::fprintf(stderr, "\n  point: %.9g (%a)\n  row:   %.9g (%a), again %.9g\n",
                             value, value, first.values[lane], first.values[lane],
                             second.values[lane]);
            }
            fuzz::Require(fuzz::SameBits(first.values[lane], value) &&
                              fuzz::SameBits(second.values[lane], value),
                          "row and point disagree on the value");
        } else {
            fuzz::Require(fuzz::SameBits(first.values[lane], kSentinel),
                          "row wrote the result of a failed point");
            for (const RowResult* r : {&first, &second}) {
                const RunError& e = r->errors[lane];
                if (std::getenv("QUARVEL_FUZZ_VERBOSE") != nullptr &&
                    !(fuzz::SameMessage(e.message, error.message) && e.line == error.line &&
                      e.column == error.column)) {
                    std::fprintf(stderr, "lane %d of %d, eps %.9g alpha %.9g, inputs:", lane, n,
                                 GetEps(), GetAlpha());
                    for (int cell = 0; cell < inputs; ++cell) {
                        std::fprintf(stderr, " %.9g",
                                     inputsOf[static_cast<size_t>(cell) * kRowWidth + lane]);
                    }
                    std::fprintf(stderr, "\n  point: %s at %d:%d\n  row:   %s at %d:%d\n",
                                 error.message, error.line, error.column,
                                 e.message ? e.message : "(none)", e.line, e.column);
                }
                fuzz::Require(fuzz::SameMessage(e.message, error.message) && e.line == error.line &&
                                  e.column == error.column,
                              "row and point disagree on the error");
            }
        }
    }
    for (int lane = n; lane < kRowWidth; ++lane) {
        fuzz::Require(first.ok[lane] == -1 && fuzz::SameBits(first.values[lane], kSentinel),
                      "row wrote past its n points");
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
    for (const CompiledObjectList* list : {&compiled.library, &compiled.objects}) {
        for (const CompiledObjectPtr& object : *list) {
            CheckObject(*object, p);
        }
    }
    return 0;
}
