// The evaluator runs an object's execution plan (lang/exec_plan.h): statement records, and for each
// expression a tape of stack operations in the order the backward walk over the postfix code
// completes its nodes. Values are 32-bit floats; every operation rounds its result to single
// precision. Nothing here allocates, except a value stack larger than kInlineStackCells, and
// nothing keeps state between calls: the running object, its frame, the statement budget and the
// Eps and Alpha of the run travel in an EvalContext, so evaluations of different frames, with the
// same or different settings, may run on several threads at once. The process-wide Eps and Alpha
// are only read when a caller asks for them (CurrentEvalSettings).
#include "lang/evaluator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "lang/builtin_table.h"
#include "lang/eval_ops.h"
#include "lang/exec_plan.h"
#include "lang/limits.h"

namespace quarvel {

using namespace evalops;

namespace {

// The user's settings. Atomic because the user-interface thread may change them while a worker
// copies them into a run's settings; evaluation itself reads its context's copy.
std::atomic<float> g_eps{1e-6f};
std::atomic<float> g_alpha{0.0f};

// Value-stack cells every evaluation has on the machine stack. The need of an object (its callees
// included) is known from its plan; only a pathological program needs more, and then that one
// evaluation takes the cells from the heap.
constexpr int kInlineStackCells = 512;

// The set operators with the run's Alpha (lang/eval_ops.h); the failure's message for an Alpha
// outside [0, 1].
enum SetKind { kIntersection, kUnion, kDifference };

const char* SetOperation(SetKind kind, float l, float r, float alpha, float& out)
{
    if (!evalops::AlphaInRange(alpha)) {
        return kMsgAlpha;
    }
    switch (kind) {
        case kIntersection:
            out = evalops::Intersection(l, r, alpha);
            break;
        case kUnion:
            out = evalops::Union(l, r, alpha);
            break;
        case kDifference:
            out = evalops::Difference(l, r, alpha);
            break;
    }
    return nullptr;
}

int RunObject(EvalContext& ctx, float* stack, float* stackEnd, float& result, RunError& error);

// Runs the tape starting at op with the value stack starting at stack; 1 with the expression's
// value in out, or 0 with error filled. Inlined into its one caller, the statement loop, so that
// a statement costs no call and its value stays in a register.
__attribute__((always_inline)) inline int RunTape(EvalContext& ctx, const PlanOp* op, float* stack,
                                                  float* stackEnd, float& out, RunError& error)
{
    const CompiledObject& object = *ctx.object;
    float* const frame = ctx.frame;
    const int* const flags = ctx.unsetFlags;
    const float eps = ctx.settings.eps;
    float* sp = stack;  // next free cell; sp[-1] is the top
    const char* message = nullptr;
    int where = -1;  // the code word a failure is reported at

// An operation by its kernel (lang/eval_ops.h): of the two operands popped (L was pushed last),
// of the immediate k and the operand popped (...R: k is R; ...L: k is L), or of one operand.
#define QV_FAIL(msg, word) \
    do {                   \
        message = (msg);   \
        where = (word);    \
        goto fail;         \
    } while (0)
#define QV_BINARY(K)                                      \
    {                                                     \
        const float l = sp[-1];                           \
        const float r = sp[-2];                           \
        if (K::kFailure != nullptr && K::Fails(r, eps)) { \
            QV_FAIL(K::kFailure, op->word);               \
        }                                                 \
        --sp;                                             \
        sp[-1] = K::Value(l, r, eps);                     \
        break;                                            \
    }
#define QV_IMMEDIATE_R(K)                                     \
    {                                                         \
        if (K::kFailure != nullptr && K::Fails(op->k, eps)) { \
            QV_FAIL(K::kFailure, op->word);                   \
        }                                                     \
        sp[-1] = K::Value(sp[-1], op->k, eps);                \
        break;                                                \
    }
#define QV_IMMEDIATE_L(K)                                      \
    {                                                          \
        if (K::kFailure != nullptr && K::Fails(sp[-1], eps)) { \
            QV_FAIL(K::kFailure, op->word);                    \
        }                                                      \
        sp[-1] = K::Value(op->k, sp[-1], eps);                 \
        break;                                                 \
    }
#define QV_UNARY(K)                                            \
    {                                                          \
        if (K::kFailure != nullptr && K::Fails(sp[-1], eps)) { \
            QV_FAIL(K::kFailure, op->word);                    \
        }                                                      \
        sp[-1] = K::Value(sp[-1], eps);                        \
        break;                                                 \
    }

    for (;; ++op) {
        switch (op->op) {
            case kOpEnd:
                out = sp[-1];
                return 1;
            case kOpBad:
                QV_FAIL(kMsgBadCode, op->word);
            case kOpConst:
                *sp++ = op->k;
                break;
            case kOpLocal:
                if (flags[op->a] != 0) {
                    QV_FAIL(kMsgNotInitialized, op->word);
                }
                *sp++ = frame[op->a];
                break;
            case kOpElem: {
                const double i = RoundHalfUp(sp[-1]);
                if (!(i >= 1.0 && i <= op->b)) {
                    QV_FAIL(kMsgIndexRange, op->c);
                }
                const int cell = op->a + static_cast<int>(i) - 1;
                if (flags[cell] != 0) {
                    QV_FAIL(kMsgUnassigned, op->word);
                }
                sp[-1] = frame[cell];
                break;
            }
            case kOpElemK:
                if (flags[op->a] != 0) {
                    QV_FAIL(kMsgUnassigned, op->word);
                }
                *sp++ = frame[op->a];
                break;
            case kOpIndexFail:
                QV_FAIL(kMsgIndexRange, op->word);
            case kOpArrayArg:
                for (int i = 0; i < op->b; ++i) {
                    if (flags[op->a + i] != 0) {
                        QV_FAIL(kMsgArrayUnset, op->word);
                    }
                }
                // The reference a built-in resolves with ResolveArrayArg: the index of the code
                // word kWordArrayArg, as a float.
                *sp++ = static_cast<float>(op->word);
                break;
            case kOpCall: {
                const CompiledObject& callee = *object.callees[op->a];
                if (stackEnd - sp < callee.plan.maxStack) {
                    QV_FAIL(kMsgBadCode, op->word);
                }
                // The callee's frame (and its flags) follow the caller's own cells.
                float* const calleeFrame = frame + object.frameSize;
                int* const calleeFlags = ctx.unsetFlags + object.frameSize;
                // An absent argument (-1, any token other than an array name) has no cells to copy
                // from, so a callee that reads that array fails as it would on unset cells; a
                // dimension of 0 needs no cells and accepts it.
                const int arrays[2][3] = {{op->b, callee.xDim, op->word - 2},
                                          {op->c, callee.aDim, op->word - 3}};
                int to = 0;
                for (const auto& array : arrays) {
                    const int base = array[0];
                    const int n = array[1];
                    if (n > 0 && base < 0) {
                        QV_FAIL(kMsgArrayUnset, array[2]);
                    }
                    for (int i = 0; i < n; ++i) {
                        if (flags[base + i] != 0) {
                            QV_FAIL(kMsgArrayUnset, array[2]);
                        }
                        calleeFrame[to++] = frame[base + i];
                    }
                }
                EvalContext calleeCtx{&callee, calleeFrame, calleeFlags, ctx.budget, ctx.settings};
                float value = 0.0f;
                const int ok = RunObject(calleeCtx, sp, stackEnd, value, error);
                ctx.budget = calleeCtx.budget;
                if (!ok) {
                    return 0;
                }
                *sp++ = value;
                break;
            }
            case kOpAnd:
                QV_BINARY(AndOp)
            case kOpOr:
                QV_BINARY(OrOp)
            case kOpLt:
                QV_BINARY(LessOp)
            case kOpGt:
                QV_BINARY(GreaterOp)
            case kOpLe:
                QV_BINARY(LessEqualOp)
            case kOpGe:
                QV_BINARY(GreaterEqualOp)
            case kOpEq:
                QV_BINARY(EqualOp)
            case kOpNe:
                QV_BINARY(NotEqualOp)
            case kOpAdd:
                QV_BINARY(AddOp)
            case kOpSub:
                QV_BINARY(SubtractOp)
            case kOpMul:
                QV_BINARY(MultiplyOp)
            case kOpDiv:
                QV_BINARY(DivideOp)
            case kOpPow: {
                const float l = sp[-1];
                const float r = sp[-2];
                --sp;
                if ((message = Power(l, r, eps, sp[-1])) != nullptr) {
                    where = op->word;
                    goto fail;
                }
                break;
            }
            case kOpInter:
            case kOpUnion:
            case kOpDiff: {
                const float l = sp[-1];
                const float r = sp[-2];
                --sp;
                const SetKind kind = op->op == kOpInter   ? kIntersection
                                     : op->op == kOpUnion ? kUnion
                                                          : kDifference;
                if ((message = SetOperation(kind, l, r, ctx.settings.alpha, sp[-1])) != nullptr) {
                    where = op->word;
                    goto fail;
                }
                break;
            }
            case kOpAddR:
                QV_IMMEDIATE_R(AddOp)
            case kOpSubR:
                QV_IMMEDIATE_R(SubtractOp)
            case kOpMulR:
                QV_IMMEDIATE_R(MultiplyOp)
            case kOpDivR:
                QV_IMMEDIATE_R(DivideOp)
            case kOpPowR:
                if ((message = Power(sp[-1], op->k, eps, sp[-1])) != nullptr) {
                    where = op->word;
                    goto fail;
                }
                break;
            case kOpLtR:
                QV_IMMEDIATE_R(LessOp)
            case kOpGtR:
                QV_IMMEDIATE_R(GreaterOp)
            case kOpLeR:
                QV_IMMEDIATE_R(LessEqualOp)
            case kOpGeR:
                QV_IMMEDIATE_R(GreaterEqualOp)
            case kOpPowInt: {
                // PowIntOp with a branch for the rare base that counts as zero.
                const float l = sp[-1];
                if (PowIntOp::ZeroBase(l, eps)) {
                    if (op->b > 0) {
                        sp[-1] = 0.0f;
                        break;
                    }
                    QV_FAIL(PowIntOp::kFailure, op->word);
                }
                sp[-1] = PowIntOp::Finish(PowIntOp::Product(l, op->a), op->b);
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
                QV_UNARY(NotOp)
            case kOpNeg:
                QV_UNARY(NegateOp)
            case kOpSqrt:
                QV_UNARY(SqrtOp)
            case kOpExp:
                QV_UNARY(ExpOp)
            case kOpLog:
                QV_UNARY(LogOp)
            case kOpLogd:
                QV_UNARY(LogdOp)
            case kOpSin:
                QV_UNARY(SinOp)
            case kOpCos:
                QV_UNARY(CosOp)
            case kOpTan:
                QV_UNARY(TanOp)
            case kOpAsin:
                QV_UNARY(AsinOp)
            case kOpAcos:
                QV_UNARY(AcosOp)
            case kOpAtan:
                QV_UNARY(AtanOp)
            case kOpAbs:
                QV_UNARY(AbsOp)
            case kOpSinh:
                QV_UNARY(SinhOp)
            case kOpCosh:
                QV_UNARY(CoshOp)
            case kOpTanh:
                QV_UNARY(TanhOp)
            case kOpSign:
                QV_UNARY(SignOp)
            case kOpMod:
                QV_BINARY(ModOp)
            case kOpMax:
                QV_BINARY(MaxOp)
            case kOpMin:
                QV_BINARY(MinOp)
            case kOpAtan2:
                QV_BINARY(Atan2Op)
            case kOpBuiltin: {
                const BuiltinRow& row = BuiltinTable[op->a];
                float* const args = sp - op->b;  // args[0] is the last argument
                if (row.check != nullptr &&
                    row.check(args, object.strings, error, object, op->word, ctx) == 0) {
                    return 0;
                }
                if (row.evaluate == nullptr) {
                    QV_FAIL(kMsgNotImplemented, op->word);
                }
                const float value = row.evaluate(args, object.strings, ctx);
                sp = args;
                *sp++ = value;
                break;
            }
        }
    }
#undef QV_FAIL
#undef QV_BINARY
#undef QV_IMMEDIATE_R
#undef QV_IMMEDIATE_L
#undef QV_UNARY

fail:
    ReportRunError(object, message, error, where);
    return 0;
}

int RunObject(EvalContext& ctx, float* stack, float* stackEnd, float& result, RunError& error)
{
    const CompiledObject& object = *ctx.object;
    const ExecPlan& plan = object.plan;
    if (!plan.built) {
        ReportRunError(object, kMsgBadCode, error, -1);
        return 0;
    }
    const int fixed = object.xDim + object.aDim;
    std::fill(ctx.unsetFlags, ctx.unsetFlags + fixed, 0);
    std::fill(ctx.unsetFlags + fixed, ctx.unsetFlags + object.frameSize, 1);

    const PlanStmt* const stmts = plan.stmts.data();
    const PlanOp* const ops = plan.ops.data();
    int s = 0;
    int elementCell = 0;  // chosen by a kStElemIndex for the kStElemValue after it
    for (;;) {
        const PlanStmt& st = stmts[s];
        if (st.kind == kStEnd) {
            ReportRunError(object, kMsgBadCode, error, -1);
            return 0;
        }
        // Every statement run counts against the budget shared with the callees, so a loop that
        // never ends fails instead of hanging its caller.
        if (st.kind != kStElemValue) {
            if (ctx.budget <= 0) {
                ReportRunError(object, kMsgBudget, error, st.word);
                return 0;
            }
            --ctx.budget;
        }
        if (st.kind == kStJump) {
            s = st.target;
            continue;
        }
        if (st.kind == kStInit) {
            std::memcpy(ctx.frame + st.a, object.constants.data() + st.c,
                        sizeof(float) * static_cast<size_t>(st.b));
            std::fill(ctx.unsetFlags + st.a, ctx.unsetFlags + st.a + st.b, 0);
            s = st.next;
            continue;
        }
        float v = 0.0f;
        if (!RunTape(ctx, ops + st.tape, stack, stackEnd, v, error)) {
            return 0;
        }
        switch (st.kind) {
            case kStEnd:
            case kStJump:
            case kStInit:
                break;  // handled above
            case kStAssign:
                ctx.frame[st.a] = v;
                ctx.unsetFlags[st.a] = 0;
                s = st.next;
                break;
            case kStElemIndex: {
                // The index is checked before the value is computed.
                const double i = RoundHalfUp(v);
                if (!(i >= 1.0 && i <= st.b)) {
                    ReportRunError(object, kMsgIndexRange, error, st.word);
                    return 0;
                }
                elementCell = st.a + static_cast<int>(i) - 1;
                s = st.next;
                break;
            }
            case kStElemValue:
                ctx.frame[elementCell] = v;
                ctx.unsetFlags[elementCell] = 0;
                s = st.next;
                break;
            case kStCond:
                s = std::fabs(v) < ctx.settings.eps ? st.target : st.next;
                break;
            case kStResult:
                result = v;
                return 1;
        }
    }
}

}  // namespace

int EvaluateObject(const CompiledObject& object, float* frame, int* unsetFlags, float& result,
                   RunError& error)
{
    return EvaluateObject(object, frame, unsetFlags, CurrentEvalSettings(), result, error);
}

int EvaluateObject(const CompiledObject& object, float* frame, int* unsetFlags,
                   const EvalSettings& settings, float& result, RunError& error)
{
    EvalContext ctx{&object, frame, unsetFlags, kStatementBudget, settings};
    float stack[kInlineStackCells];
    int ok = 0;
    if (object.plan.maxStack <= kInlineStackCells) {
        ok = RunObject(ctx, stack, stack + kInlineStackCells, result, error);
    } else {
        std::vector<float> heap;
        try {
            heap.resize(static_cast<size_t>(object.plan.maxStack));
        } catch (const std::bad_alloc&) {
            ReportRunError(object, kMsgOutOfMemory, error, -1);
            return 0;
        }
        ok = RunObject(ctx, heap.data(), heap.data() + heap.size(), result, error);
    }
    if (ok != 0) {
        result = CanonicalNaN(result);
    }
    return ok;
}

int SetEps(float v)
{
    if (!(v > 0.0f && v < 1.0f)) {
        return 0;
    }
    g_eps.store(v, std::memory_order_relaxed);
    return 1;
}

float GetEps()
{
    return g_eps.load(std::memory_order_relaxed);
}

int SetAlpha(float v)
{
    if (!(v >= -1.0f && v <= 1.0f)) {
        return 0;
    }
    g_alpha.store(v, std::memory_order_relaxed);
    return 1;
}

float GetAlpha()
{
    return g_alpha.load(std::memory_order_relaxed);
}

EvalSettings CurrentEvalSettings()
{
    return EvalSettings{GetEps(), GetAlpha()};
}

}  // namespace quarvel
