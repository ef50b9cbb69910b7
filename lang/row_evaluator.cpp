// The row evaluator (see row_evaluator.h). The per-point runner is evaluator.cpp; this file follows
// it operation by operation, with each scalar step turned into a loop over the lanes of a row.
#include "lang/row_evaluator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "lang/builtin_rows.h"
#include "lang/builtin_table.h"
#include "lang/builtins.h"
#include "lang/eval_ops.h"
#include "lang/evaluator.h"
#include "lang/exec_plan.h"
#include "lang/limits.h"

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

// Loops over the lanes: out[j] = f(in[j]) and out[j] = f(l[j], r[j]), where out is either an
// input itself or apart from all inputs; one loop for each case, so that both vectorise.
template <typename F>
void MapApart(float* __restrict out, const float* __restrict in, int n, F f)
{
    for (int j = 0; j < n; ++j) {
        out[j] = f(in[j]);
    }
}

template <typename F>
void MapInPlace(float* __restrict v, int n, F f)
{
    for (int j = 0; j < n; ++j) {
        const float x = v[j];
        v[j] = f(x);
    }
}

template <typename F>
void Map(float* out, const float* in, int n, F f)
{
    if (out == in) {
        MapInPlace(out, n, f);
    } else {
        MapApart(out, in, n, f);
    }
}

// l and r may be one column (x[1] * x[1]); neither is out.
template <typename F>
void ZipApart(float* __restrict out, const float* __restrict l, const float* __restrict r, int n,
              F f)
{
    for (int j = 0; j < n; ++j) {
        out[j] = f(l[j], r[j]);
    }
}

template <typename F>
void ZipInPlace(float* __restrict r, const float* __restrict l, int n, F f)
{
    for (int j = 0; j < n; ++j) {
        const float lj = l[j];
        const float rj = r[j];
        r[j] = f(lj, rj);
    }
}

// out is r's own column; l is never out.
template <typename F>
void Zip(float* out, const float* l, const float* r, int n, F f)
{
    if (out == r) {
        ZipInPlace(out, l, n, f);
    } else {
        ZipApart(out, l, r, n, f);
    }
}

// Per built-in row: its row form and whether it writes into its arrays, looked up once.
struct RowBuiltinInfo
{
    BuiltinRowFn row = nullptr;
    bool writes = true;
};

struct RowBuiltinTable
{
    RowBuiltinInfo rows[kBuiltinRowCount];
    RowBuiltinTable()
    {
        for (int r = 0; r < kBuiltinRowCount; ++r) {
            rows[r].row = BuiltinRowFunction(r);
            rows[r].writes = BuiltinWritesArrays(r);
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
        m_cellList.clear();
        m_uniformValue.clear();
        m_groupFlags.clear();
        m_groupUniform.clear();
        m_pointFlags.clear();
        return 0;
    }
    m_inputCells = static_cast<int>(inputCells);
    m_frameCells = static_cast<int>(frameCells);
    m_stackCells = static_cast<int>(stackCells);
    m_object = &object;
    return 1;
}

// One evaluation of a row: lane states, outputs, and the statement and tape runners over columns.
class RowRunner
{
public:
    RowRunner(RowWorkspace& ws, float* results, int* ok, RunError* errors)
        : m_ws(ws), m_results(results), m_ok(ok), m_errors(errors)
    {
    }

    // Evaluates the points lanes[0 .. m-1] (indexes into the input columns), m <= W.
    // identity: lanes[j] == j for every j (the first pass).
    void Pass(const int* lanes, int m, bool identity)
    {
        const CompiledObject& object = *m_ws.m_object;
        m_m = m;
        m_width = std::min(W, (m + 7) & ~7);
        m_lanes = lanes;
        m_live = m;
        std::memset(m_state, kLive, static_cast<size_t>(m));
        std::memset(m_state + m, kUnused, static_cast<size_t>(W - m));
        // The points' x[] and a[] go into the frame's first columns, lane j from input lane
        // lanes[j].
        const int fixed = m_ws.m_inputCells;
        m_identity = identity;
        m_asideCount = 0;
        m_groupCount = 0;
        m_suspended = 0;
        std::memset(m_keep, 0, sizeof m_keep);
        for (int c = 0; c < fixed; ++c) {
            const float* in = m_ws.m_input.data() + static_cast<size_t>(c) * W;
            float* out = Col(m_ws.m_frame.data(), c);
            if (m_identity) {
                std::memcpy(out, in, sizeof(float) * m_width);
                continue;
            }
            for (int j = 0; j < m; ++j) {
                out[j] = in[lanes[j]];
            }
        }
        Ctx top{&object, m_ws.m_frame.data(), m_ws.m_flags.data(), m_ws.m_uniform.data(),
                kStatementBudget};
        float* const stack = m_ws.m_stack.data();
        RunObject(top, 0, stack, m_ws.m_stackCells, true);
    }

    // The lanes (input indexes) set aside in the last pass.
    int Aside(int* out) const
    {
        if (m_asideCount == 0) {
            return 0;
        }
        int count = 0;
        for (int j = 0; j < m_m; ++j) {
            if (m_state[j] == kAside) {
                out[count++] = m_lanes[j];
            }
        }
        return count;
    }

private:
    struct Ctx
    {
        const CompiledObject* object;
        float* frame;  // columns
        int* flags;
        unsigned char* uniform;  // per cell, as RowWorkspace::m_uniform
        long long budget;
    };

    static float* Col(float* base, int cell) { return base + static_cast<size_t>(cell) * W; }

    void Fail(int j, const CompiledObject& object, const char* message, int word)
    {
        if (m_state[j] != kLive) {
            return;
        }
        const int lane = m_lanes[j];
        m_ok[lane] = 0;
        if (m_errors != nullptr) {
            ReportRunError(object, message, m_errors[lane], word);
        }
        m_state[j] = kDone;
        --m_live;
    }

    void FailWith(int j, const RunError& error)
    {
        const int lane = m_lanes[j];
        m_ok[lane] = 0;
        if (m_errors != nullptr) {
            m_errors[lane] = error;
        }
        m_state[j] = kDone;
        --m_live;
    }

    void FailAll(const CompiledObject& object, const char* message, int word)
    {
        for (int j = 0; j < m_m; ++j) {
            Fail(j, object, message, word);
        }
    }

    void SetAside(int j)
    {
        m_state[j] = kAside;
        --m_live;
        ++m_asideCount;
    }

    bool Live(int j) const { return m_state[j] == kLive; }

    // Fails every live lane j for which bad(j) holds. The test is run first over all lanes
    // without branches, so that the common case (no lane fails) costs one pass.
    template <typename Bad>
    void FailWhere(const CompiledObject& object, const char* message, int word, Bad bad)
    {
        unsigned any = 0;
        for (int j = 0; j < m_width; ++j) {
            any |= bad(j) ? 1u : 0u;
        }
        if (any == 0) {
            return;
        }
        for (int j = 0; j < m_m; ++j) {
            if (bad(j)) {
                Fail(j, object, message, word);
            }
        }
    }

    const float* RunObject(Ctx& ctx, int sp0, float* stack, int stackCells, bool top);

    // The live lanes' results.
    void Finish(const float* value)
    {
        if (m_identity && m_live == m_m) {
            // Every point went the row's way: the common case.
            for (int j = 0; j < m_m; ++j) {
                m_results[j] = CanonicalNaN(value[j]);
            }
            std::fill(m_ok, m_ok + m_m, 1);
            std::memset(m_state, kDone, static_cast<size_t>(m_m));
        } else {
            for (int j = 0; j < m_m; ++j) {
                if (m_state[j] == kLive) {
                    const int lane = m_lanes[j];
                    m_results[lane] = CanonicalNaN(value[j]);
                    m_ok[lane] = 1;
                    m_state[j] = kDone;
                }
            }
        }
        m_live = 0;
    }

    // The live lanes that take the other way at the condition before statement resume wait in a
    // group, with the evaluated object's unset flags, uniform marks and budget as they are now.
    // False, changing nothing, when the groups are full.
    bool Suspend(const Ctx& ctx, const float* v, bool jumped, float eps, int resume)
    {
        if (m_groupCount == kMaxGroups) {
            return false;
        }
        Group& g = m_groups[m_groupCount];
        const int cells = ctx.object->frameSize;
        std::copy(ctx.flags, ctx.flags + cells,
                  m_ws.m_groupFlags.data() + static_cast<size_t>(m_groupCount) * cells);
        std::copy(ctx.uniform, ctx.uniform + cells,
                  m_ws.m_groupUniform.data() + static_cast<size_t>(m_groupCount) * cells);
        g.budget = ctx.budget;
        g.resume = resume;
        g.count = 0;
        for (int j = 0; j < m_m; ++j) {
            if (Live(j) && (std::fabs(v[j]) < eps) != jumped) {
                m_state[j] = kSuspended;
                m_keep[j] = 1;
                g.lanes[g.count++] = j;
            }
        }
        m_live -= g.count;
        m_suspended += g.count;
        ++m_groupCount;
        return true;
    }

    // Once no lane is live: the last group goes on from where it parted. False without groups.
    bool Resume(Ctx& ctx, int& s)
    {
        if (m_groupCount == 0) {
            return false;
        }
        const Group& g = m_groups[--m_groupCount];
        for (int i = 0; i < g.count; ++i) {
            m_state[g.lanes[i]] = kLive;
            m_keep[g.lanes[i]] = 0;
        }
        m_live = g.count;
        m_suspended -= g.count;
        const int cells = ctx.object->frameSize;
        const int* flags = m_ws.m_groupFlags.data() + static_cast<size_t>(m_groupCount) * cells;
        const unsigned char* uniform =
            m_ws.m_groupUniform.data() + static_cast<size_t>(m_groupCount) * cells;
        std::copy(flags, flags + cells, ctx.flags);
        std::copy(uniform, uniform + cells, ctx.uniform);
        ctx.budget = g.budget;
        s = g.resume;
        return true;
    }

    // Writes v into a frame column of the evaluated object; lanes of waiting groups keep theirs.
    void Store(float* out, const float* v, int n)
    {
        if (out == v) {
            return;
        }
        if (m_suspended == 0) {
            std::memcpy(out, v, sizeof(float) * n);
            return;
        }
        for (int j = 0; j < n; ++j) {
            const float old = out[j];
            const float now = v[j];
            out[j] = m_keep[j] != 0 ? old : now;
        }
    }

    struct Group
    {
        int resume;  // statement to go on with
        long long budget;
        int count;
        int lanes[W];
    };
    const float* RunTape(Ctx& ctx, const PlanOp* op, int sp0, float* stack, int stackCells);
    int RunBuiltinRow(Ctx& ctx, const PlanOp* op, const BuiltinRow& row, BuiltinRowFn fn,
                      const float* const* args, float* out);

    RowWorkspace& m_ws;
    float* m_results;
    int* m_ok;
    RunError* m_errors;
    const int* m_lanes = nullptr;
    int m_m = 0;
    int m_width = 0;  // lanes computed: m rounded up to a multiple of 8
    int m_live = 0;
    bool m_identity = true;  // lanes[j] == j for every j
    int m_asideCount = 0;
    Group m_groups[kMaxGroups];
    int m_groupCount = 0;
    int m_suspended = 0;      // lanes waiting in groups
    unsigned char m_keep[W];  // 1 for a lane waiting in a group
    unsigned char m_state[W];
    unsigned char m_liveMask[W];  // during a built-in row: 1 for a live lane
};

// A built-in call in row form (lang/builtin_rows.h): the checks lane by lane on the lane's
// arguments, then the row function for the lanes still live. Returns 1 with out filled, 0 having
// changed nothing when the row function refuses the call (the caller goes lane by lane), -1 once
// no lane is live.
int RowRunner::RunBuiltinRow(Ctx& ctx, const PlanOp* op, const BuiltinRow& row, BuiltinRowFn fn,
                             const float* const* args, float* out)
{
    const CompiledObject& object = *ctx.object;
    const int argc = op->b;
    int firstLive = 0;
    while (firstLive < m_m && !Live(firstLive)) {
        ++firstLive;
    }
    if (firstLive == m_m) {
        return -1;
    }
    unsigned char argUniform[10];
    for (int i = 0; i < argc; ++i) {
        const float* a = args[i];
        std::uint32_t first;
        std::memcpy(&first, a + firstLive, sizeof first);
        unsigned differ = 0;
        for (int j = 0; j < m_m; ++j) {
            std::uint32_t bits;
            std::memcpy(&bits, a + j, sizeof bits);
            differ |= (bits != first) & (m_state[j] == kLive);
        }
        argUniform[i] = differ == 0 ? 1 : 0;
    }
    // Array arguments whose reference differs between lanes go lane by lane.
    for (int i = 0; i < argc; ++i) {
        if (row.argKinds[argc - 1 - i] == kArgArray && argUniform[i] == 0) {
            return 0;
        }
    }
    if (row.check != nullptr && row.check != CheckAlwaysOk) {
        // A check reads only its arguments and the sizes of its arrays; the lane's frame is not
        // needed (its arrays resolve against the running object alone).
        float* const point = m_ws.m_point.data();
        for (int j = firstLive; j < m_m; ++j) {
            if (!Live(j)) {
                continue;
            }
            float laneArgs[10];
            for (int i = 0; i < argc; ++i) {
                laneArgs[i] = args[i][j];
            }
            EvalContext pointCtx{&object, point, ctx.flags, ctx.budget};
            RunError error;
            if (row.check(laneArgs, object.strings, error, object, op->word, pointCtx) == 0) {
                FailWith(j, error);
            }
        }
        if (m_live == 0) {
            return -1;
        }
        while (!Live(firstLive)) {
            ++firstLive;
        }
    }
    for (int j = 0; j < m_width; ++j) {
        m_liveMask[j] = m_state[j] == kLive ? 1 : 0;
    }
    BuiltinRowCall call;
    call.object = &object;
    call.n = m_width;
    call.firstLive = firstLive;
    call.args = args;
    call.argUniform = argUniform;
    call.frame = ctx.frame;
    call.cellUniform = ctx.uniform;
    call.live = m_liveMask;
    call.out = out;
    call.scratch = m_ws.m_builtinScratch.data();
    call.eps = GetEps();
    call.alpha = GetAlpha();
    return fn(call) != 0 ? 1 : 0;
}

// Runs the tape at op with the value stack from column sp0 on; returns the column that holds the
// expression's value (a stack column or a frame column), or nullptr once no lane is live.
//
// A stack cell's value is read through m_refs: a pushed local or element refers to its frame
// column instead of being copied, and an operation writes its result into the cell's own column.
// Frame columns change within a tape only by a built-in writing into its arrays, so references
// below a built-in's arguments are turned into copies before it runs.
const float* RowRunner::RunTape(Ctx& ctx, const PlanOp* op, int sp0, float* stack, int stackCells)
{
    const CompiledObject& object = *ctx.object;
    float* const frame = ctx.frame;
    const int* const flags = ctx.flags;
    const int n = m_width;
    int sp = sp0;  // next free column
    auto col = [&](int s) { return Col(stack, s); };
    const float** const refs = m_ws.m_refs.data();
    // Read once per tape, as the per-point runner does.
    const float eps = GetEps();
    auto src = [&](int s) { return refs[s]; };
    auto own = [&](int s) {
        float* c = col(s);
        refs[s] = c;
        return c;
    };

    for (;; ++op) {
        switch (op->op) {
            case kOpEnd:
                return src(sp - 1);
            case kOpBad:
                FailAll(object, kMsgBadCode, op->word);
                return nullptr;
            case kOpConst: {
                float* out = own(sp++);
                const float k = op->k;
                for (int j = 0; j < n; ++j) {
                    out[j] = k;
                }
                break;
            }
            case kOpLocal:
            case kOpElemK:
                if (flags[op->a] != 0) {
                    FailAll(object, op->op == kOpLocal ? kMsgNotInitialized : kMsgUnassigned,
                            op->word);
                    return nullptr;
                }
                refs[sp++] = Col(frame, op->a);
                break;
            case kOpElem: {
                const float* index = src(sp - 1);
                float* v = col(sp - 1);  // may be index itself: each lane reads before it writes
                for (int j = 0; j < m_m; ++j) {
                    if (!Live(j)) {
                        continue;
                    }
                    const double i = RoundHalfUp(index[j]);
                    if (!(i >= 1.0 && i <= op->b)) {
                        Fail(j, object, kMsgIndexRange, op->c);
                        continue;
                    }
                    const int cell = op->a + static_cast<int>(i) - 1;
                    if (flags[cell] != 0) {
                        Fail(j, object, kMsgUnassigned, op->word);
                        continue;
                    }
                    v[j] = Col(frame, cell)[j];
                }
                refs[sp - 1] = v;
                if (m_live == 0) {
                    return nullptr;
                }
                break;
            }
            case kOpIndexFail:
                FailAll(object, kMsgIndexRange, op->word);
                return nullptr;
            case kOpArrayArg: {
                for (int i = 0; i < op->b; ++i) {
                    if (flags[op->a + i] != 0) {
                        FailAll(object, kMsgArrayUnset, op->word);
                        return nullptr;
                    }
                }
                float* out = own(sp++);
                const float ref = static_cast<float>(op->word);
                for (int j = 0; j < n; ++j) {
                    out[j] = ref;
                }
                break;
            }
            case kOpCall: {
                const CompiledObject& callee = *object.callees[op->a];
                if (stackCells - sp < callee.plan.maxStack) {
                    FailAll(object, kMsgBadCode, op->word);
                    return nullptr;
                }
                float* const calleeFrame = frame + static_cast<size_t>(object.frameSize) * W;
                int* const calleeFlags = ctx.flags + object.frameSize;
                const int arrays[2][3] = {{op->b, callee.xDim, op->word - 2},
                                          {op->c, callee.aDim, op->word - 3}};
                int to = 0;
                for (const auto& array : arrays) {
                    const int base = array[0];
                    const int count = array[1];
                    if (count > 0 && base < 0) {
                        FailAll(object, kMsgArrayUnset, array[2]);
                        return nullptr;
                    }
                    for (int i = 0; i < count; ++i) {
                        if (flags[base + i] != 0) {
                            FailAll(object, kMsgArrayUnset, array[2]);
                            return nullptr;
                        }
                        std::memcpy(Col(calleeFrame, to++), Col(frame, base + i),
                                    sizeof(float) * n);
                    }
                }
                Ctx calleeCtx{&callee, calleeFrame, calleeFlags, ctx.uniform + object.frameSize,
                              ctx.budget};
                const float* value = RunObject(calleeCtx, sp, stack, stackCells, false);
                ctx.budget = calleeCtx.budget;
                if (value == nullptr) {
                    return nullptr;
                }
                float* out = own(sp++);
                if (value != out) {
                    std::memcpy(out, value, sizeof(float) * n);
                }
                break;
            }
// Two operands: l (pushed last) and r below it; the result goes into r's cell.
#define QV_BINARY(expr)                                                              \
    {                                                                                \
        const float* lsrc = src(sp - 1);                                             \
        const float* rsrc = src(sp - 2);                                             \
        Zip(own(sp - 2), lsrc, rsrc, n, [&](float lj, float rj) { return (expr); }); \
        --sp;                                                                        \
        break;                                                                       \
    }
// One operand, replaced.
#define QV_UNARY(expr)                                               \
    {                                                                \
        const float* vsrc = src(sp - 1);                             \
        Map(own(sp - 1), vsrc, n, [&](float vj) { return (expr); }); \
        break;                                                       \
    }
// An operation by its kernel (lang/eval_ops.h), lane by lane: the lanes where it fails fail first,
// then every lane is computed (the failed ones' values are never read).
#define QV_BINARY_OP(K)                                                  \
    {                                                                    \
        if (K::kFailure != nullptr) {                                    \
            const float* divisor = src(sp - 2);                          \
            FailWhere(object, K::kFailure, op->word,                     \
                      [&](int j) { return K::Fails(divisor[j], eps); }); \
            if (m_live == 0) {                                           \
                return nullptr;                                          \
            }                                                            \
        }                                                                \
        QV_BINARY(K::Value(lj, rj, eps))                                 \
    }
// The immediate k is R: a failure is every lane's or none's.
#define QV_IMMEDIATE_R(K)                                 \
    {                                                     \
        const float k = op->k;                            \
        if (K::kFailure != nullptr && K::Fails(k, eps)) { \
            FailAll(object, K::kFailure, op->word);       \
            return nullptr;                               \
        }                                                 \
        QV_UNARY(K::Value(vj, k, eps))                    \
    }
// The immediate k is L.
#define QV_IMMEDIATE_L(K)                                            \
    {                                                                \
        const float k = op->k;                                       \
        if (K::kFailure != nullptr) {                                \
            const float* arg = src(sp - 1);                          \
            FailWhere(object, K::kFailure, op->word,                 \
                      [&](int j) { return K::Fails(arg[j], eps); }); \
            if (m_live == 0) {                                       \
                return nullptr;                                      \
            }                                                        \
        }                                                            \
        QV_UNARY(K::Value(k, vj, eps))                               \
    }
#define QV_UNARY_OP(K)                                               \
    {                                                                \
        if (K::kFailure != nullptr) {                                \
            const float* arg = src(sp - 1);                          \
            FailWhere(object, K::kFailure, op->word,                 \
                      [&](int j) { return K::Fails(arg[j], eps); }); \
            if (m_live == 0) {                                       \
                return nullptr;                                      \
            }                                                        \
        }                                                            \
        QV_UNARY(K::Value(vj, eps))                                  \
    }
            case kOpAnd:
                QV_BINARY_OP(AndOp)
            case kOpOr:
                QV_BINARY_OP(OrOp)
            case kOpLt:
                QV_BINARY_OP(LessOp)
            case kOpGt:
                QV_BINARY_OP(GreaterOp)
            case kOpLe:
                QV_BINARY_OP(LessEqualOp)
            case kOpGe:
                QV_BINARY_OP(GreaterEqualOp)
            case kOpEq:
                QV_BINARY_OP(EqualOp)
            case kOpNe:
                QV_BINARY_OP(NotEqualOp)
            case kOpAdd:
                QV_BINARY_OP(AddOp)
            case kOpSub:
                QV_BINARY_OP(SubtractOp)
            case kOpMul:
                QV_BINARY_OP(MultiplyOp)
            case kOpDiv:
                QV_BINARY_OP(DivideOp)
            case kOpPow: {
                const float* l = src(sp - 1);
                const float* rsrc = src(sp - 2);
                float* r = own(sp - 2);
                for (int j = 0; j < m_m; ++j) {
                    if (!Live(j)) {
                        continue;
                    }
                    float out = 0.0f;
                    if (const char* message = Power(l[j], rsrc[j], eps, out)) {
                        Fail(j, object, message, op->word);
                    } else {
                        r[j] = out;
                    }
                }
                --sp;
                if (m_live == 0) {
                    return nullptr;
                }
                break;
            }
            case kOpInter:
            case kOpUnion:
            case kOpDiff: {
                const float alpha = GetAlpha();
                if (!AlphaInRange(alpha)) {
                    FailAll(object, kMsgAlpha, op->word);
                    return nullptr;
                }
                if (alpha == 0.0f) {
                    const float* left = src(sp - 1);
                    const float* right = src(sp - 2);
                    unsigned infinite = 0;
                    for (int j = 0; j < n; ++j) {
                        infinite |=
                            (std::fabs(left[j]) > FLT_MAX) | (std::fabs(right[j]) > FLT_MAX);
                    }
                    if (infinite == 0) {
                        if (op->op == kOpInter) {
                            QV_BINARY(IntersectionAlpha0(lj, rj))
                        }
                        if (op->op == kOpUnion) {
                            QV_BINARY(UnionAlpha0(lj, rj))
                        }
                        QV_BINARY(DifferenceAlpha0(lj, rj))
                    }
                }
                const double a = alpha;
                if (op->op == kOpInter) {
                    QV_BINARY(Intersection(lj, rj, a))
                }
                if (op->op == kOpUnion) {
                    QV_BINARY(Union(lj, rj, a))
                }
                QV_BINARY(Difference(lj, rj, a))
            }
            case kOpAddR:
                QV_IMMEDIATE_R(AddOp)
            case kOpSubR:
                QV_IMMEDIATE_R(SubtractOp)
            case kOpMulR:
                QV_IMMEDIATE_R(MultiplyOp)
            case kOpDivR:
                QV_IMMEDIATE_R(DivideOp)
            case kOpPowR: {
                const float* vsrc = src(sp - 1);
                float* v = own(sp - 1);
                for (int j = 0; j < m_m; ++j) {
                    if (!Live(j)) {
                        continue;
                    }
                    float out = 0.0f;
                    if (const char* message = Power(vsrc[j], op->k, eps, out)) {
                        Fail(j, object, message, op->word);
                    } else {
                        v[j] = out;
                    }
                }
                if (m_live == 0) {
                    return nullptr;
                }
                break;
            }
            case kOpLtR:
                QV_IMMEDIATE_R(LessOp)
            case kOpGtR:
                QV_IMMEDIATE_R(GreaterOp)
            case kOpLeR:
                QV_IMMEDIATE_R(LessEqualOp)
            case kOpGeR:
                QV_IMMEDIATE_R(GreaterEqualOp)
            case kOpPowInt: {
                const int count = op->a;
                const int sign = op->b;
                if (sign > 0 && count == 2) {
                    QV_UNARY(PowIntOp::Value(vj, PowIntOp::Product(vj, 2), 1, eps))
                }
                if (sign > 0 && count == 3) {
                    QV_UNARY(PowIntOp::Value(vj, PowIntOp::Product(vj, 3), 1, eps))
                }
                const float* vsrc = src(sp - 1);
                if (sign <= 0) {
                    FailWhere(object, PowIntOp::kFailure, op->word,
                              [&](int j) { return PowIntOp::Fails(vsrc[j], sign, eps); });
                    if (m_live == 0) {
                        return nullptr;
                    }
                }
                float* __restrict v = own(sp - 1);
                if (v != vsrc) {
                    std::memcpy(v, vsrc, sizeof(float) * n);
                }
                // PowIntOp::Product for every lane, one step of all lanes at a time.
                float* __restrict p = m_ws.m_scratch.data();
                for (int j = 0; j < n; ++j) {
                    p[j] = 1.0f;
                }
                for (int i = 0; i < count; ++i) {
                    for (int j = 0; j < n; ++j) {
                        p[j] *= v[j];
                    }
                }
                if (sign > 0) {
                    for (int j = 0; j < n; ++j) {
                        v[j] = PowIntOp::Value(v[j], p[j], 1, eps);
                    }
                } else if (sign < 0) {
                    for (int j = 0; j < n; ++j) {
                        v[j] = PowIntOp::Value(v[j], p[j], -1, eps);
                    }
                } else {
                    for (int j = 0; j < n; ++j) {
                        v[j] = PowIntOp::Value(v[j], p[j], 0, eps);
                    }
                }
                break;
            }
            case kOpAddL:
                QV_IMMEDIATE_L(AddOp)
            case kOpSubL:
                QV_IMMEDIATE_L(SubtractOp)
            case kOpMulL:
                QV_IMMEDIATE_L(MultiplyOp)
            case kOpDivL:
                QV_IMMEDIATE_L(DivideOp)
            case kOpNot:
                QV_UNARY_OP(NotOp)
            case kOpNeg:
                QV_UNARY_OP(NegateOp)
            // Lanes that failed may hold arguments outside the domain: their values are never
            // read.
            case kOpSqrt:
                QV_UNARY_OP(SqrtOp)
            case kOpExp:
                QV_UNARY_OP(ExpOp)
            case kOpLog:
                QV_UNARY_OP(LogOp)
            case kOpLogd:
                QV_UNARY_OP(LogdOp)
            case kOpSin:
                QV_UNARY_OP(SinOp)
            case kOpCos:
                QV_UNARY_OP(CosOp)
            case kOpTan:
                QV_UNARY_OP(TanOp)
            case kOpAsin:
                QV_UNARY_OP(AsinOp)
            case kOpAcos:
                QV_UNARY_OP(AcosOp)
            case kOpAtan:
                QV_UNARY_OP(AtanOp)
            case kOpAbs:
                QV_UNARY_OP(AbsOp)
            case kOpSinh:
                QV_UNARY_OP(SinhOp)
            case kOpCosh:
                QV_UNARY_OP(CoshOp)
            case kOpTanh:
                QV_UNARY_OP(TanhOp)
            case kOpSign:
                QV_UNARY_OP(SignOp)
            case kOpMod:
                QV_BINARY_OP(ModOp)
            case kOpMax:
                QV_BINARY_OP(MaxOp)
            case kOpMin:
                QV_BINARY_OP(MinOp)
            case kOpAtan2:
                QV_BINARY_OP(Atan2Op)
            case kOpBuiltin: {
                const BuiltinRow& row = BuiltinTable[op->a];
                const int argc = op->b;
                const int base = sp - argc;
                float* const point = m_ws.m_point.data();
                const int cells = object.frameSize;
                const RowBuiltinInfo& info = RowBuiltinOf(op->a);
                // Values read before a call that writes into its arrays keep what they read.
                if (info.writes) {
                    for (int s = sp0; s < sp; ++s) {
                        if (refs[s] != col(s)) {
                            std::memcpy(col(s), refs[s], sizeof(float) * n);
                            refs[s] = col(s);
                        }
                    }
                }
                if (info.row != nullptr && row.evaluate != nullptr) {
                    const int status =
                        RunBuiltinRow(ctx, op, row, info.row, refs + base, col(base));
                    if (status < 0) {
                        return nullptr;
                    }
                    if (status > 0) {
                        refs[base] = col(base);
                        sp = base + 1;
                        break;
                    }
                }
                // Lane by lane on a copy of the lane's frame, since the row may read and write
                // the cells of its array arguments; the copy goes back into the columns after.
                for (int s = sp0; s < sp; ++s) {
                    if (refs[s] != col(s)) {
                        std::memcpy(col(s), refs[s], sizeof(float) * n);
                        refs[s] = col(s);
                    }
                }
                float* out = col(base);
                // The lane's frame: uniform cells set once, varying ones copied per lane.
                int* const cellList = m_ws.m_cellList.data();
                float* const uniformValue = m_ws.m_uniformValue.data();
                int varying = 0;
                int last = cells;
                int firstLive = 0;  // a uniform column holds its value in every live lane
                while (firstLive < m_m && !Live(firstLive)) {
                    ++firstLive;
                }
                for (int c = 0; c < cells; ++c) {
                    if (ctx.uniform[c] != 0) {
                        cellList[--last] = c;
                        uniformValue[c] = Col(frame, c)[firstLive];
                        point[c] = uniformValue[c];
                    } else {
                        cellList[varying++] = c;
                    }
                }
                bool uniformWritten = false;
                for (int j = 0; j < m_m; ++j) {
                    if (!Live(j)) {
                        continue;
                    }
                    float args[10];
                    for (int i = 0; i < argc; ++i) {
                        args[i] = col(base + i)[j];
                    }
                    for (int i = 0; i < varying; ++i) {
                        point[cellList[i]] = Col(frame, cellList[i])[j];
                    }
                    EvalContext pointCtx{&object, point, ctx.flags, ctx.budget};
                    RunError error;
                    if (row.check != nullptr &&
                        row.check(args, object.strings, error, object, op->word, pointCtx) == 0) {
                        FailWith(j, error);
                        continue;
                    }
                    if (row.evaluate == nullptr) {
                        Fail(j, object, kMsgNotImplemented, op->word);
                        continue;
                    }
                    const float value = row.evaluate(args, object.strings, pointCtx);
                    if (!info.writes) {
                        out[j] = value;
                        continue;
                    }
                    for (int i = 0; i < varying; ++i) {
                        Col(frame, cellList[i])[j] = point[cellList[i]];
                    }
                    // A uniform cell the call wrote into: its lane takes the new value, the
                    // cell is uniform no more, and the next lane starts from the old value.
                    for (int i = cells - 1; i >= last; --i) {
                        const int c = cellList[i];
                        if (std::memcmp(point + c, uniformValue + c, sizeof(float)) != 0) {
                            Col(frame, c)[j] = point[c];
                            point[c] = uniformValue[c];
                            ctx.uniform[c] = 2;  // still read as uniform until this call ends
                            uniformWritten = true;
                        }
                    }
                    out[j] = value;
                }
                if (uniformWritten) {
                    for (int c = 0; c < cells; ++c) {
                        if (ctx.uniform[c] == 2) {
                            ctx.uniform[c] = 0;
                        }
                    }
                }
                refs[base] = out;
                sp = base + 1;
                if (m_live == 0) {
                    return nullptr;
                }
                break;
            }
#undef QV_BINARY
#undef QV_UNARY
#undef QV_BINARY_OP
#undef QV_IMMEDIATE_R
#undef QV_IMMEDIATE_L
#undef QV_UNARY_OP
        }
    }
}

// Runs the object's statements for the live lanes with its value stack from column sp0 on;
// returns the column of the result, or nullptr once no lane is live.
//
// top: ctx is the evaluated object itself. Its lanes that part at a condition wait in a group
// and go on from there when no lane is live any more; it writes the results itself.
const float* RowRunner::RunObject(Ctx& ctx, int sp0, float* stack, int stackCells, bool top)
{
    const CompiledObject& object = *ctx.object;
    const ExecPlan& plan = object.plan;
    if (!plan.built) {
        FailAll(object, kMsgBadCode, -1);
        return nullptr;
    }
    const int fixed = object.xDim + object.aDim;
    std::fill(ctx.flags, ctx.flags + fixed, 0);
    std::fill(ctx.flags + fixed, ctx.flags + object.frameSize, 1);
    std::fill(ctx.uniform, ctx.uniform + object.frameSize, 0);

    const PlanStmt* const stmts = plan.stmts.data();
    const PlanOp* const ops = plan.ops.data();
    const int n = m_width;
    int s = 0;
    int elementCell = 0;
    // Writes into the object's own columns keep the lanes that wait in groups (a callee's frame is
    // made anew at every call, so its columns are written whole).
    auto store = [&](int cell, const float* v) {
        float* out = Col(ctx.frame, cell);
        if (top) {
            Store(out, v, n);
        } else if (out != v) {
            std::memcpy(out, v, sizeof(float) * n);
        }
        ctx.flags[cell] = 0;
        ctx.uniform[cell] = 0;
    };
// No lane is live any more: the evaluated object goes on with its next waiting group, if any.
#define QV_STOPPED()             \
    if (top && Resume(ctx, s)) { \
        continue;                \
    }                            \
    return nullptr
    for (;;) {
        const PlanStmt& st = stmts[s];
        if (st.kind == kStEnd) {
            FailAll(object, kMsgBadCode, -1);
            QV_STOPPED();
        }
        if (st.kind != kStElemValue) {
            if (ctx.budget <= 0) {
                FailAll(object, kMsgBudget, st.word);
                QV_STOPPED();
            }
            --ctx.budget;
        }
        if (st.kind == kStJump) {
            s = st.target;
            continue;
        }
        if (st.kind == kStInit) {
            const bool kept = top && m_suspended != 0;
            for (int i = 0; i < st.b; ++i) {
                float* out = Col(ctx.frame, st.a + i);
                const float k = object.constants[static_cast<size_t>(st.c + i)];
                if (kept) {
                    for (int j = 0; j < n; ++j) {
                        const float old = out[j];
                        out[j] = m_keep[j] != 0 ? old : k;
                    }
                } else {
                    for (int j = 0; j < n; ++j) {
                        out[j] = k;
                    }
                }
                ctx.flags[st.a + i] = 0;
                ctx.uniform[st.a + i] = kept ? 0 : 1;
            }
            s = st.next;
            continue;
        }
        const float* v = RunTape(ctx, ops + st.tape, sp0, stack, stackCells);
        if (v == nullptr) {
            QV_STOPPED();
        }
        switch (st.kind) {
            case kStEnd:
            case kStJump:
            case kStInit:
                break;  // handled above
            case kStAssign:
                store(st.a, v);
                s = st.next;
                break;
            case kStElemIndex: {
                // Every live lane must pick the same cell to go on together: the first live
                // lane's choice wins, lanes that pick another are set aside.
                int chosen = -1;
                for (int j = 0; j < m_m; ++j) {
                    if (!Live(j)) {
                        continue;
                    }
                    const double i = RoundHalfUp(v[j]);
                    if (!(i >= 1.0 && i <= st.b)) {
                        Fail(j, object, kMsgIndexRange, st.word);
                        continue;
                    }
                    const int cell = st.a + static_cast<int>(i) - 1;
                    if (chosen < 0) {
                        chosen = cell;
                    } else if (cell != chosen) {
                        SetAside(j);
                    }
                }
                if (m_live == 0) {
                    QV_STOPPED();
                }
                elementCell = chosen;
                s = st.next;
                break;
            }
            case kStElemValue:
                store(elementCell, v);
                s = st.next;
                break;
            case kStCond: {
                // The live lanes go the way most of them take; the others wait in a group (the
                // evaluated object's own conditions) or are set aside.
                const float eps = GetEps();
                int zero = 0;
                for (int j = 0; j < m_m; ++j) {
                    zero += Live(j) && std::fabs(v[j]) < eps;
                }
                const bool jump = 2 * zero >= m_live;
                if (zero != 0 && zero != m_live &&
                    !(top && Suspend(ctx, v, jump, eps, jump ? st.next : st.target))) {
                    for (int j = 0; j < m_m; ++j) {
                        if (Live(j) && (std::fabs(v[j]) < eps) != jump) {
                            SetAside(j);
                        }
                    }
                }
                s = jump ? st.target : st.next;
                break;
            }
            case kStResult:
                if (top) {
                    Finish(v);
                    if (Resume(ctx, s)) {
                        continue;
                    }
                }
                return v;
        }
    }
#undef QV_STOPPED
}

int EvaluateObjectRow(RowWorkspace& workspace, int n, float* results, int* ok, RunError* errors)
{
    if (!workspace.Ready() || n < 1 || n > kRowWidth) {
        return 0;
    }
    RowRunner runner(workspace, results, ok, errors);
    int lanes[kRowWidth];
    for (int i = 0; i < n; ++i) {
        lanes[i] = i;
    }
    // A handful of points costs less one by one than as a row (the ragged end of a slice row).
    int m = n;
    const bool rows = n >= kMinRowLanes;
    for (int pass = 0; rows && pass < kMaxPasses && m > 0 && (pass == 0 || m >= kMinRerunLanes);
         ++pass) {
        runner.Pass(lanes, m, pass == 0);
        m = runner.Aside(lanes);
    }
    if (m == 0) {
        return 1;
    }
    // The remaining points alone, from their own inputs.
    const CompiledObject& object = *workspace.Object();
    const int fixed = workspace.InputCells();
    float* const point = workspace.m_point.data();
    for (int k = 0; k < m; ++k) {
        const int lane = lanes[k];
        for (int c = 0; c < fixed; ++c) {
            point[c] = workspace.Input(c)[lane];
        }
        float value = 0.0f;
        RunError error;
        if (EvaluateObject(object, point, workspace.m_pointFlags.data(), value, error)) {
            results[lane] = value;
            ok[lane] = 1;
        } else {
            ok[lane] = 0;
            if (errors != nullptr) {
                errors[lane] = error;
            }
        }
    }
    return 1;
}

}  // namespace quarvel
