#include "lang/exec_plan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "lang/builtin_table.h"
#include "lang/code_words.h"
#include "lang/compiled_object.h"
#include "lang/limits.h"

namespace quarvel {

namespace {

constexpr int kBadWord = INT_MIN;  // Decode's result for malformed code

PlanOpCode BinaryOp(int word)
{
    switch (word) {
        case kWordAnd:
            return kOpAnd;
        case kWordOr:
            return kOpOr;
        case kWordLess:
            return kOpLt;
        case kWordGreater:
            return kOpGt;
        case kWordLessEqual:
            return kOpLe;
        case kWordGreaterEqual:
            return kOpGe;
        case kWordEqual:
            return kOpEq;
        case kWordNotEqual:
            return kOpNe;
        case kWordAdd:
            return kOpAdd;
        case kWordSubtract:
            return kOpSub;
        case kWordMultiply:
            return kOpMul;
        case kWordDivide:
            return kOpDiv;
        case kWordPower:
            return kOpPow;
        case kWordProduct:
            return kOpInter;  // @ computes the same value as &
        case kWordIntersection:
            return kOpInter;
        case kWordUnion:
            return kOpUnion;
        default:
            return kOpDiff;  // kWordDifference
    }
}

// The operation with the right operand (...R) or the left operand (...L) as its immediate; op
// itself when there is none.
PlanOpCode FusedRight(PlanOpCode op)
{
    switch (op) {
        case kOpAdd:
            return kOpAddR;
        case kOpSub:
            return kOpSubR;
        case kOpMul:
            return kOpMulR;
        case kOpDiv:
            return kOpDivR;
        case kOpPow:
            return kOpPowR;
        case kOpLt:
            return kOpLtR;
        case kOpGt:
            return kOpGtR;
        case kOpLe:
            return kOpLeR;
        case kOpGe:
            return kOpGeR;
        default:
            return op;
    }
}

PlanOpCode FusedLeft(PlanOpCode op)
{
    switch (op) {
        case kOpAdd:
            return kOpAddL;
        case kOpSub:
            return kOpSubL;
        case kOpMul:
            return kOpMulL;
        case kOpDiv:
            return kOpDivL;
        default:
            return op;
    }
}

class Builder
{
public:
    Builder(const CompiledObject& object, ExecPlan& plan)
        : m_object(object),
          m_code(object.code),
          m_size(static_cast<int>(object.code.size())),
          m_ops(plan.ops),
          m_plan(plan)
    {
    }

    // Throws std::bad_alloc when memory runs out.
    void Build()
    {
        m_exprAt.assign(m_code.size(), -1);
        m_stmtAt.assign(m_code.size(), -1);
        BuildStatements();
        ComputeStack();
    }

private:
    bool InCode(long long p) const { return p >= 0 && p < m_size; }
    // A run of n cells from absolute cell base lies inside the object's own frame.
    bool InFrame(long long base, long long n) const
    {
        return base >= 0 && n >= 0 && base + n <= m_object.frameSize;
    }
    long long LocalCell(int offset) const
    {
        return static_cast<long long>(m_object.xDim) + m_object.aDim + offset;
    }

    void Emit(PlanOpCode op, int word, int a = 0, int b = 0, int c = 0, float k = 0.0f)
    {
        m_ops.push_back(PlanOp{op, word, a, b, c, k});
    }

    // The tape that evaluates the expression ending at code word end; shared by every statement
    // that names the same end.
    int Expression(int end)
    {
        if (InCode(end) && m_exprAt[end] >= 0) {
            return m_exprAt[end];
        }
        const int start = static_cast<int>(m_ops.size());
        if (Decode(end) == kBadWord) {
            m_ops.resize(start);
            Emit(kOpBad, InCode(end) ? end : -1);
        }
        Emit(kOpEnd, end);
        if (InCode(end)) {
            m_exprAt[end] = start;
        }
        return start;
    }

    // A node of the expression tree whose operands are being decoded: the backward walk takes the
    // operand that ends just before the node's own words first, then each further operand ends
    // just before the first word of the one decoded before it.
    enum NodeKind : std::uint8_t { kNodeUnary, kNodeBinary, kNodeElement, kNodeBuiltin };
    // Kept small: a left-associative chain keeps one node per operator on the stack.
    struct Node
    {
        std::int32_t p;      // the node's own (last) word
        std::int32_t mark;   // m_ops.size() when its first operand started
        std::int32_t mark2;  // m_ops.size() when its second operand started (binary nodes)
        float k;             // binary with rightConst: the right operand
        NodeKind kind;
        std::int16_t left;  // operands still to decode
        bool rightConst;    // binary: the right operand is the constant k, not on the tape
    };
    Node MakeNode(int p, NodeKind kind, int left) const
    {
        return Node{p,    static_cast<std::int32_t>(m_ops.size()), 0,    0.0f,
                    kind, static_cast<std::int16_t>(left),         false};
    }

    // Appends the operations of the sub-expression ending at word end; returns the index of its
    // first word, or kBadWord. The tree is walked with an explicit stack (m_nodes), so an operator
    // chain of any length costs no machine stack.
    int Decode(int end)
    {
        m_nodes.clear();
        int next = end;  // the end of the next sub-expression to descend into
        int first = 0;   // the first word of the sub-expression completed last
        for (;;) {
            // Descend to a leaf, recording the nodes passed.
            for (;;) {
                if (!InCode(next)) {
                    return kBadWord;
                }
                const int w = m_code[next];
                Node node = MakeNode(next, kNodeUnary, 1);
                if (w == kWordElement) {
                    if (!InCode(next - 3) || !InFrame(m_code[next - 1], m_code[next - 2])) {
                        return kBadWord;
                    }
                    node.kind = kNodeElement;
                    m_nodes.push_back(node);
                    next -= 3;
                } else if (w >= kWordAnd && w < kWordNot) {
                    node.kind = kNodeBinary;
                    node.left = 2;
                    m_nodes.push_back(node);
                    next -= 1;
                } else if (w >= kWordNot && w <= kWordComplement) {
                    m_nodes.push_back(node);
                    next -= 1;
                } else if (w >= kFirstBuiltinCode && w < kConstantBase &&
                           BuiltinTable[w - kFirstBuiltinCode].argCount > 0) {
                    node.kind = kNodeBuiltin;
                    node.left =
                        static_cast<std::int16_t>(BuiltinTable[w - kFirstBuiltinCode].argCount);
                    m_nodes.push_back(node);
                    next -= 1;
                } else {
                    first = Leaf(next, w);
                    if (first == kBadWord) {
                        return kBadWord;
                    }
                    break;
                }
            }
            // Complete the nodes whose operands are all decoded; descend into the next operand of
            // the first one that has more.
            for (;;) {
                if (m_nodes.empty()) {
                    return first;
                }
                Node& node = m_nodes.back();
                if (--node.left > 0) {
                    if (node.kind == kNodeBinary) {
                        // A constant right operand becomes the operation's immediate, taken off
                        // the tape before the left operand follows it (so no later erase has to
                        // move the left operand's operations). Moving a constant's push is never
                        // visible: it neither fails nor touches the frame.
                        const PlanOpCode op = BinaryOp(m_code[node.p]);
                        if (m_ops.size() == static_cast<size_t>(node.mark) + 1 &&
                            m_ops.back().op == kOpConst && FusedRight(op) != op) {
                            node.rightConst = true;
                            node.k = m_ops.back().k;
                            m_ops.pop_back();
                        }
                        node.mark2 = static_cast<std::int32_t>(m_ops.size());
                    }
                    next = first - 1;
                    break;
                }
                const Node done = node;
                m_nodes.pop_back();
                first = Finish(done, first);
            }
        }
    }

    // A word without operands: its operation; returns its first word, or kBadWord.
    int Leaf(int p, int w)
    {
        if (w >= kConstantBase) {
            const long long k = static_cast<long long>(w) - kConstantBase;
            if (k >= static_cast<long long>(m_object.constants.size())) {
                return kBadWord;
            }
            Emit(kOpConst, p, 0, 0, 0, m_object.constants[k]);
            return p;
        }
        if (w < 0) {
            const long long cell = LocalCell(~w);
            if (!InFrame(cell, 1)) {
                return kBadWord;
            }
            Emit(kOpLocal, p, static_cast<int>(cell));
            return p;
        }
        if (w == kWordString) {
            if (!InCode(p - 1)) {
                return kBadWord;
            }
            Emit(kOpConst, p, 0, 0, 0, static_cast<float>(m_code[p - 1]));
            return p - 1;
        }
        if (w == kWordArrayArg) {
            if (!InCode(p - 2)) {
                return kBadWord;
            }
            const int size = m_code[p - 2];
            const int base = m_code[p - 1];
            if (!InFrame(base, size)) {
                return kBadWord;
            }
            Emit(kOpArrayArg, p, base, size);
            return p - 2;
        }
        if (w == kWordCall) {
            return Call(p);
        }
        if (w >= kFirstBuiltinCode && w < kConstantBase) {
            Finish(MakeNode(p, kNodeBuiltin, 0), p);  // no arguments
            return p;
        }
        return kBadWord;  // a statement word inside an expression
    }

    // Emits the operation of a node whose operands are decoded (first: the first word of the
    // operand decoded last); returns the node's first word.
    int Finish(const Node& node, int first)
    {
        const int p = node.p;
        const int w = m_code[p];
        switch (node.kind) {
            case kNodeUnary:
                if (w == kWordNot) {
                    Emit(kOpNot, p);
                } else if (w != kWordUnaryPlus) {
                    Emit(kOpNeg, p);
                }
                break;
            case kNodeElement:
                Element(p, first, static_cast<size_t>(node.mark));
                break;
            case kNodeBinary:
                Binary(p, w, node);
                break;
            case kNodeBuiltin: {
                const int row = w - kFirstBuiltinCode;
                if (row <= kLastElementaryRow) {
                    Emit(static_cast<PlanOpCode>(kOpSqrt + row), p);
                } else {
                    Emit(kOpBuiltin, p, row, BuiltinTable[row].argCount);
                }
                break;
            }
        }
        return first;
    }

    // An element access at word p whose index expression (first word `first`) was decoded from
    // m_ops[indexStart] on.
    void Element(int p, int first, size_t indexStart)
    {
        const int size = m_code[p - 2];
        const int base = m_code[p - 1];
        if (m_ops.size() == indexStart + 1 && m_ops.back().op == kOpConst) {
            // A constant index is rounded and checked once, here; the failure stays at run time,
            // at the constant's word, as the walk reports it.
            const PlanOp index = m_ops.back();
            m_ops.pop_back();
            const double c = RoundHalfUp(index.k);
            if (c >= 1.0 && c <= size) {
                Emit(kOpElemK, p, base + static_cast<int>(c) - 1);
            } else {
                Emit(kOpIndexFail, first);
            }
            return;
        }
        Emit(kOpElem, p, base, size, first);
    }

    int Call(int p)
    {
        if (!InCode(p - 3)) {
            return kBadWord;
        }
        const int index = m_code[p - 1];
        const int first = m_code[p - 2];
        const int second = m_code[p - 3];
        if (index < 0 || index >= static_cast<int>(m_object.callees.size())) {
            return kBadWord;
        }
        const CompiledObject& callee = *m_object.callees[index];
        // The callee's frame lies behind the caller's own cells, inside the tail the caller was
        // given for it; its arrays come from the caller's own cells.
        if (!callee.plan.built || callee.plan.callDepth > kMaxCallDepth ||
            static_cast<long long>(callee.frameSize) + callee.calleeFrameNeed >
                m_object.calleeFrameNeed ||
            (first != -1 && !InFrame(first, callee.xDim)) ||
            (second != -1 && !InFrame(second, callee.aDim))) {
            return kBadWord;
        }
        Emit(kOpCall, p, index, first, second);
        return p - 3;
    }

    // A two-operand operator at word p whose left operand was decoded from m_ops[node.mark2] on,
    // after its right operand (or with the right operand as the immediate node.k).
    void Binary(int p, int w, const Node& node)
    {
        const PlanOpCode op = BinaryOp(w);
        if (node.rightConst) {
            const float k = node.k;
            if (op == kOpPow && k == std::trunc(k) && std::fabs(k) <= kMaxPowerSteps) {
                // An integral exponent takes the integer path whatever Eps is (0 < Eps < 1).
                Emit(kOpPowInt, p, static_cast<int>(std::fabs(k)), k > 0 ? 1 : (k < 0 ? -1 : 0));
            } else {
                Emit(FusedRight(op), p, 0, 0, 0, k);
            }
            return;
        }
        const bool leftConst =
            m_ops.size() == static_cast<size_t>(node.mark2) + 1 && m_ops.back().op == kOpConst;
        if (leftConst && FusedLeft(op) != op) {
            const float k = m_ops.back().k;
            m_ops.pop_back();
            Emit(FusedLeft(op), p, 0, 0, 0, k);
        } else {
            Emit(op, p);
        }
    }

    // The record of the statement at word pc, made on first use; statements are decoded from the
    // entry (word 0) along every way the code can go.
    int StatementAt(long long pc)
    {
        if (!InCode(pc)) {
            // Past the end (or before the start): the end of the code, without a result.
            if (m_endStmt < 0) {
                m_endStmt = static_cast<int>(m_plan.stmts.size());
                m_plan.stmts.push_back(PlanStmt{});
            }
            return m_endStmt;
        }
        if (m_stmtAt[pc] < 0) {
            m_stmtAt[pc] = static_cast<int>(m_plan.stmts.size());
            m_plan.stmts.push_back(PlanStmt{});
            m_pending.push_back(static_cast<int>(pc));
        }
        return m_stmtAt[pc];
    }

    void BuildStatements()
    {
        StatementAt(0);  // record 0 is the entry
        while (!m_pending.empty()) {
            const int pc = m_pending.back();
            m_pending.pop_back();
            const PlanStmt s = DecodeStatement(pc);
            m_plan.stmts[m_stmtAt[pc]] = s;
        }
    }

    PlanStmt DecodeStatement(int pc)
    {
        PlanStmt s;
        s.word = pc;
        auto word = [&](int i) { return m_code[pc + i]; };
        switch (m_code[pc]) {
            case kWordArrayInit:
                if (InCode(pc + 3)) {
                    const long long cell = LocalCell(word(2));
                    const int size = word(1);
                    const long long k = word(3);
                    if (word(2) >= 0 && InFrame(cell, size) && k >= 0 &&
                        k + size <= static_cast<long long>(m_object.constants.size())) {
                        s.kind = kStInit;
                        s.a = static_cast<int>(cell);
                        s.b = size;
                        s.c = static_cast<int>(k);
                        s.next = StatementAt(pc + 4LL);
                        return s;
                    }
                }
                break;
            case kWordAssign:
                if (InCode(pc + 2)) {
                    const long long cell = LocalCell(word(1));
                    if (word(1) >= 0 && InFrame(cell, 1)) {
                        s.kind = kStAssign;
                        s.a = static_cast<int>(cell);
                        const int end = word(2);
                        s.tape = Expression(end);
                        s.next = StatementAt(end + 1LL);
                        return s;
                    }
                }
                break;
            case kWordAssignElement:
                if (InCode(pc + 3) && InCode(word(3) + 1LL)) {
                    const long long base = LocalCell(word(1));
                    const int size = word(2);
                    if (word(1) >= 0 && InFrame(base, size)) {
                        s.kind = kStElemIndex;
                        s.a = static_cast<int>(base);
                        s.b = size;
                        const int indexEnd = word(3);
                        const int valueEnd = m_code[indexEnd + 1];
                        s.tape = Expression(indexEnd);
                        PlanStmt value;
                        value.kind = kStElemValue;
                        value.word = pc;
                        value.tape = Expression(valueEnd);
                        value.next = StatementAt(valueEnd + 1LL);
                        s.next = static_cast<int>(m_plan.stmts.size());
                        m_plan.stmts.push_back(value);
                        return s;
                    }
                }
                break;
            case kWordJump:
                if (InCode(pc + 1)) {
                    s.kind = kStJump;
                    s.target = StatementAt(word(1));
                    return s;
                }
                break;
            case kWordIf:
            case kWordIfElse:
            case kWordWhile:
                if (InCode(pc + 2)) {
                    s.kind = kStCond;
                    const int end = word(2);
                    s.tape = Expression(end);
                    s.target = StatementAt(word(1));
                    s.next = StatementAt(end + 1LL);
                    return s;
                }
                break;
            case kWordResult:
                if (InCode(pc + 1)) {
                    s.kind = kStResult;
                    s.tape = Expression(word(1));
                    return s;
                }
                break;
            default:
                break;
        }
        s.kind = kStEnd;  // malformed: fails like code without a result
        return s;
    }

    // Depth of the value stack over every tape; a call adds the callee's need on top of what the
    // caller holds at that moment, since the callee's stack continues the caller's.
    void ComputeStack()
    {
        long long depth = 0;
        long long need = 0;
        int callDepth = 1;
        for (const PlanOp& op : m_ops) {
            switch (op.op) {
                case kOpEnd:
                    depth = 0;
                    break;
                case kOpBad:
                    break;
                case kOpCall: {
                    const CompiledObject& callee = *m_object.callees[op.a];
                    need = std::max(need, depth + callee.plan.maxStack);
                    callDepth = std::max(callDepth, 1 + callee.plan.callDepth);
                    ++depth;
                    break;
                }
                case kOpConst:
                case kOpLocal:
                case kOpElemK:
                case kOpIndexFail:  // stands for the element it refuses
                case kOpArrayArg:
                    ++depth;
                    break;
                case kOpAnd:
                case kOpOr:
                case kOpLt:
                case kOpGt:
                case kOpLe:
                case kOpGe:
                case kOpEq:
                case kOpNe:
                case kOpAdd:
                case kOpSub:
                case kOpMul:
                case kOpDiv:
                case kOpPow:
                case kOpInter:
                case kOpUnion:
                case kOpDiff:
                case kOpMod:
                case kOpMax:
                case kOpMin:
                case kOpAtan2:
                    --depth;
                    break;
                case kOpBuiltin:
                    depth -= op.b - 1;
                    break;
                case kOpElem:
                case kOpAddR:
                case kOpSubR:
                case kOpMulR:
                case kOpDivR:
                case kOpPowR:
                case kOpPowInt:
                case kOpLtR:
                case kOpGtR:
                case kOpLeR:
                case kOpGeR:
                case kOpAddL:
                case kOpSubL:
                case kOpMulL:
                case kOpDivL:
                case kOpNot:
                case kOpNeg:
                case kOpSqrt:
                case kOpExp:
                case kOpLog:
                case kOpLogd:
                case kOpSin:
                case kOpCos:
                case kOpTan:
                case kOpAsin:
                case kOpAcos:
                case kOpAtan:
                case kOpAbs:
                case kOpSinh:
                case kOpCosh:
                case kOpTanh:
                case kOpSign:
                    break;
            }
            need = std::max(need, depth);
        }
        m_plan.maxStack = static_cast<int>(std::min<long long>(need, INT_MAX));
        m_plan.callDepth = callDepth;
    }

    const CompiledObject& m_object;
    const std::vector<int>& m_code;
    const int m_size;
    std::vector<PlanOp>& m_ops;
    ExecPlan& m_plan;
    std::vector<int> m_exprAt;  // tape of the expression ending at a word, -1 if none yet
    std::vector<int> m_stmtAt;  // statement record at a word, -1 if none yet
    std::vector<int> m_pending;
    std::vector<Node> m_nodes;  // Decode's stack of nodes whose operands are being decoded
    int m_endStmt = -1;
};

}  // namespace

int BuildExecPlan(CompiledObject& object)
{
    for (CompiledObjectPtr& callee : object.callees) {
        if (!callee->plan.built && !BuildExecPlan(*callee)) {
            return 0;
        }
    }
    try {
        ExecPlan plan;
        Builder(object, plan).Build();
        plan.built = true;
        object.plan = std::move(plan);
    } catch (const std::bad_alloc&) {
        object.plan = ExecPlan{};
        return 0;
    }
    return 1;
}

}  // namespace quarvel
