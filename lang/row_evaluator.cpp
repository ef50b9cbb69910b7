// The row evaluator (see row_evaluator.h). The per-point runner is evaluator.cpp; this file follows
// it operation by operation, with each scalar step turned into a loop over the lanes of a row.
#include "lang/row_evaluator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lang/builtin_rows.h"
#include "lang/builtin_table.h"
#include "lang/builtins.h"
#include "lang/eval_ops.h"
#include "lang/evaluator.h"
#include "lang/exec_plan.h"
#include "lang/limits.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUARVEL_ROW_AVX2 1
#else
#define QUARVEL_ROW_AVX2 0
#endif

namespace quarvel {

using namespace evalops;

namespace {

constexpr int W = kRowWidth;

// Set-aside points are run again as a row of their own when at least this many remain, and at
// most this many times in all (a while loop whose count differs at every point would otherwise
// make a row per point); the rest go one by one through EvaluateObject.
constexpr int kMinRerunLanes = 8;
constexpr int kMinRowLanes = 4;
constexpr int kMaxPasses = 6;

// Points that part from the row at a condition of the evaluated object itself (not of a callee)
// wait, at most this many groups at a time, to go on from there once the row has finished.
constexpr int kMaxGroups = 8;

enum LaneState : unsigned char {
    kLive,       // still following the row's statements
    kSuspended,  // parted at a condition; waits in a group to go on from there
    kDone,       // finished: value or failure recorded
    kAside,      // left the row's way; evaluated again afterwards
    kUnused,     // beyond the points of this pass
};

// Per built-in row: its row form, whether it writes into its arrays and which arguments its check
// reads, looked up once.
struct RowBuiltinInfo
{
    BuiltinRowFn row[kRowPathCount] = {};
    bool writes = true;
    unsigned checkArgs = ~0u;
};

struct RowBuiltinTable
{
    RowBuiltinInfo rows[kBuiltinRowCount];
    RowBuiltinTable()
    {
        for (int r = 0; r < kBuiltinRowCount; ++r) {
            for (int path = 0; path < kRowPathCount; ++path) {
                rows[r].row[path] = BuiltinRowFunction(r, path);
            }
            rows[r].writes = BuiltinWritesArrays(r);
            rows[r].checkArgs = BuiltinCheckArgs(r);
        }
    }
};

const RowBuiltinInfo& RowBuiltinOf(int row)
{
    static const RowBuiltinTable table;
    static const RowBuiltinInfo none;
    return row >= 0 && row < kBuiltinRowCount ? table.rows[row] : none;
}

}  // namespace

int RowWorkspace::InitConstants(const CompiledObject& object)
{
    // The distinct values pushed by the object and its callees, in the order met, entered into
    // the table as they are found.
    constexpr std::uint32_t kEntries = 2 * kMaxConstColumns;
    int count = 0;
    try {
        m_constMask = kEntries - 1;
        m_constKeys.assign(kEntries, 0);
        m_constSlots.assign(kEntries, -1);
        // The values first, their columns after: a frame per thread is made for every run, and
        // filling all kMaxConstColumns columns would touch 128 KB of new memory for each.
        std::vector<float> values;
        std::vector<const CompiledObject*> todo{&object};
        while (!todo.empty() && count < kMaxConstColumns) {
            const CompiledObject* o = todo.back();
            todo.pop_back();
            for (const PlanOp& op : o->plan.ops) {
                if ((op.op != kOpConst && op.op != kOpArrayArg) || count == kMaxConstColumns) {
                    continue;
                }
                const float k = op.op == kOpConst ? op.k : static_cast<float>(op.word);
                std::uint32_t bits;
                std::memcpy(&bits, &k, sizeof bits);
                for (std::uint32_t h = (bits ^ (bits >> 15)) * 0x2c1b3c6du;; ++h) {
                    const std::uint32_t e = h & m_constMask;
                    if (m_constSlots[e] < 0) {
                        m_constKeys[e] = bits;
                        m_constSlots[e] = count;
                        values.push_back(k);
                        ++count;
                        break;
                    }
                    if (m_constKeys[e] == bits) {
                        break;
                    }
                }
            }
            for (const auto& callee : o->callees) {
                todo.push_back(callee.get());
            }
        }
        m_constColumns.resize(static_cast<size_t>(count) * W);
        for (int c = 0; c < count; ++c) {
            std::fill_n(m_constColumns.data() + static_cast<size_t>(c) * W, W,
                        values[static_cast<size_t>(c)]);
        }
    } catch (const std::bad_alloc&) {
        m_constKeys.clear();
        m_constSlots.clear();
        m_constColumns.clear();
        return 0;
    }
    return 1;
}

int RowWorkspace::Init(const CompiledObject& object)
{
    m_object = nullptr;
    if (!object.plan.built) {
        return 0;
    }
    const long long frameCells = static_cast<long long>(object.frameSize) + object.calleeFrameNeed;
    const long long stackCells = std::max(object.plan.maxStack, 1);
    const long long inputCells = static_cast<long long>(object.xDim) + object.aDim;
    const long long columns = frameCells + stackCells + inputCells + 1;
    if (frameCells <= 0 || columns > static_cast<long long>(kMaxRowBytes / sizeof(float) / W)) {
        return 0;
    }
    try {
        m_input.assign(static_cast<size_t>(inputCells) * W, 0.0f);
        m_frame.assign(static_cast<size_t>(frameCells) * W, 0.0f);
        m_flags.assign(static_cast<size_t>(frameCells), 1);
        m_stack.assign(static_cast<size_t>(stackCells) * W, 0.0f);
        m_refs.assign(static_cast<size_t>(stackCells), nullptr);
        m_scratch.assign(W, 0.0f);
        m_builtinScratch.assign(static_cast<size_t>(kBuiltinRowScratch) * W, 0.0f);
        m_point.assign(static_cast<size_t>(frameCells), 0.0f);
        m_uniform.assign(static_cast<size_t>(frameCells), 0);
        m_held.assign(static_cast<size_t>(frameCells), 0);
        m_heldBits.assign(static_cast<size_t>(frameCells), 0);
        m_cellList.assign(static_cast<size_t>(frameCells), 0);
        m_uniformValue.assign(static_cast<size_t>(frameCells), 0.0f);
        m_groupFlags.assign(static_cast<size_t>(kMaxGroups) * object.frameSize, 0);
        m_groupUniform.assign(static_cast<size_t>(kMaxGroups) * object.frameSize, 0);
        m_pointFlags.assign(static_cast<size_t>(frameCells), 1);
    } catch (const std::bad_alloc&) {
        m_input.clear();
        m_frame.clear();
        m_flags.clear();
        m_stack.clear();
        m_refs.clear();
        m_scratch.clear();
        m_builtinScratch.clear();
        m_point.clear();
        m_uniform.clear();
        m_held.clear();
        m_heldBits.clear();
        m_cellList.clear();
        m_uniformValue.clear();
        m_groupFlags.clear();
        m_groupUniform.clear();
        m_pointFlags.clear();
        return 0;
    }
    if (!InitConstants(object)) {
        return 0;
    }
    m_inputCells = static_cast<int>(inputCells);
    m_frameCells = static_cast<int>(frameCells);
    m_stackCells = static_cast<int>(stackCells);
    m_object = &object;
    return 1;
}

// The paths: the baseline (SSE2) always, and with g++ on x86-64 one for AVX2. Both compute every
// value with the same operations in the same order (no fused multiply-add: this file is compiled
// with -ffp-contract=off, and nothing is reassociated), so they give the same bits.
#define QV_ROW_PATH kRowPathBaseline
#define QV_ROW_NS rows_baseline
#include "lang/row_runner.inc"
#undef QV_ROW_PATH
#undef QV_ROW_NS

#if QUARVEL_ROW_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_ROW_PATH kRowPathAvx2
#define QV_ROW_NS rows_avx2
#include "lang/row_runner.inc"
#undef QV_ROW_PATH
#undef QV_ROW_NS
#pragma GCC pop_options
#endif

namespace {

using RowPathFn = int (*)(RowWorkspace&, int, const EvalSettings&, float*, int*, RunError*);

RowPathFn PathFunction(int path)
{
    switch (path) {
        case kRowPathBaseline:
            return RowRunner<kRowPathBaseline>::Evaluate;
#if QUARVEL_ROW_AVX2
        case kRowPathAvx2:
            return RowRunner<kRowPathAvx2>::Evaluate;
#endif
        default:
            return nullptr;
    }
}

// The path rows take: the best one the processor runs, or the baseline when the environment
// variable QUARVEL_ROW_BASELINE is set to anything but "0" (read once).
int ChooseRowPath()
{
    const char* baseline = std::getenv("QUARVEL_ROW_BASELINE");
    if (baseline != nullptr && std::strcmp(baseline, "0") != 0) {
        return kRowPathBaseline;
    }
    for (int path = kRowPathCount - 1; path > kRowPathBaseline; --path) {
        if (RowPathSupported(path)) {
            return path;
        }
    }
    return kRowPathBaseline;
}

}  // namespace

bool RowPathSupported(int path)
{
    if (path == kRowPathBaseline) {
        return true;
    }
#if QUARVEL_ROW_AVX2
    if (path == kRowPathAvx2) {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }
#endif
    return false;
}

const char* RowPathName(int path)
{
    switch (path) {
        case kRowPathBaseline:
            return "baseline";
        case kRowPathAvx2:
            return "avx2";
        default:
            return "?";
    }
}

int ActiveRowPath()
{
    static const int path = ChooseRowPath();
    return path;
}

int EvaluateObjectRowOnPath(int path, RowWorkspace& workspace, int n, const EvalSettings& settings,
                            float* results, int* ok, RunError* errors)
{
    if (!RowPathSupported(path) || !workspace.Ready() || n < 1 || n > kRowWidth) {
        return 0;
    }
    return PathFunction(path)(workspace, n, settings, results, ok, errors);
}

int EvaluateObjectRow(RowWorkspace& workspace, int n, const EvalSettings& settings, float* results,
                      int* ok, RunError* errors)
{
    if (!workspace.Ready() || n < 1 || n > kRowWidth) {
        return 0;
    }
    static const RowPathFn run = PathFunction(ActiveRowPath());
    return run(workspace, n, settings, results, ok, errors);
}

int EvaluateObjectRow(RowWorkspace& workspace, int n, float* results, int* ok, RunError* errors)
{
    return EvaluateObjectRow(workspace, n, CurrentEvalSettings(), results, ok, errors);
}

}  // namespace quarvel
