// Limits that no real program reaches but a hostile source can push: each is tested at the limit
// (accepted, and usable) and one past it (refused with its message, never a crash or a hang).
#include "lang/limits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "sources/compiled_source.h"
#include "sources/source_text.h"
#include "tests/robustness/robustness_util.h"

namespace quarvel {
namespace {

constexpr char kNested[] = "Expression is nested too deeply";
constexpr char kCallsNested[] = "Object calls are nested too deeply";
constexpr char kTooLong[] = "Object is too long";
constexpr char kTooManyConstants[] = "Too many constants in object";
constexpr char kTooManyVariables[] = "Too many variables in object";
constexpr char kBudget[] = "Too many statements executed (endless loop?)";

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Compiles text; expects either success (message nullptr) or the given first error.
void ExpectCompile(const std::string& text, const char* message, CompiledObjectList& objects)
{
    const char* got = testing::CompileFirstError(text, objects);
    if (message == nullptr) {
        EXPECT_EQ(got, nullptr) << got;
    } else {
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, message);
    }
}

// Each construct that nests, with the deepest nesting the parser accepts. Every construct holds
// one level, and so does the statement's expression (a condition holds two, as it starts a
// relation and a factor); an operator chain is bounded by the height of its code tree
// (kMaxExpressionHeight) instead.
struct NestingCase
{
    const char* name;
    std::string (*make)(int depth);
    int deepest;
};

const NestingCase kNestingCases[] = {
    {"parentheses",
     [](int n) { return "o(x[1],a[0]) { o = " + Repeat("(", n) + "x[1]" + Repeat(")", n) + "; }"; },
     kMaxNesting - 1},
    {"parentheses in a condition",
     [](int n) {
         return "o(x[1],a[0]) { if " + Repeat("(", n) + "x[1] > 0" + Repeat(")", n) +
                " then t = 1; endif; o = 1; }";
     },
     kMaxNesting - 2},
    {"signs", [](int n) { return "o(x[1],a[0]) { o = " + Repeat("- ", n) + "x[1]; }"; },
     kMaxNesting - 1},
    {"not",
     [](int n) {
         return "o(x[1],a[0]) { if " + Repeat("not ", n) + "x[1] then t = 1; endif; o = 1; }";
     },
     kMaxNesting - 2},
    {"built-in calls",
     [](int n) {
         return "o(x[1],a[0]) { o = " + Repeat("sqrt(", n) + "x[1]" + Repeat(")", n) + "; }";
     },
     kMaxNesting - 1},
    {"indexes",
     [](int n) { return "o(x[1],a[0]) { o = " + Repeat("x[", n) + "1" + Repeat("]", n) + "; }"; },
     kMaxNesting},
    {"right operands",
     [](int n) {
         return "o(x[1],a[0]) { v = 1; o = " + Repeat("v+(", n) + "v" + Repeat(")", n) + "; }";
     },
     kMaxNesting},
    {"left-associative chain",
     [](int n) { return "o(x[1],a[0]) { v = 1; o = v" + Repeat("+v", n) + "; }"; },
     kMaxExpressionHeight - 1},
    {"power chain", [](int n) { return "o(x[1],a[0]) { o = x[1]" + Repeat("^x[1]", n) + "; }"; },
     kMaxExpressionHeight - 2},
    {"and chain",
     [](int n) {
         return "o(x[1],a[0]) { if x[1]" + Repeat(" and x[1]", n) + " then t = 1; endif; o = 1; }";
     },
     kMaxExpressionHeight - 2},
    {"if statements",
     [](int n) {
         return "o(x[1],a[0]) { " + Repeat("if 1 then ", n) + "t = 1;" + Repeat(" endif;", n) +
                " o = 1; }";
     },
     kMaxNesting},
    {"while statements",
     [](int n) {
         return "o(x[1],a[0]) { " + Repeat("while 0 loop ", n) + "t = 1;" + Repeat(" endloop;", n) +
                " o = 1; }";
     },
     kMaxNesting},
};

TEST(Limits, NestingOfExpressionsAndConditions)
{
    for (const NestingCase& c : kNestingCases) {
        SCOPED_TRACE(c.name);
        CompiledObjectList objects;
        ExpectCompile(c.make(c.deepest), nullptr, objects);
        if (!objects.empty()) {
            // The deepest accepted code also runs: the evaluator's walk is as deep as the tree.
            float result = 0;
            EXPECT_EQ(testing::Evaluate(*objects[0], {1.0f}, result), nullptr);
        }
        ExpectCompile(c.make(c.deepest + 1), kNested, objects);
        EXPECT_TRUE(objects.empty());
    }
}

// A chain of objects, each calling the one before it: o1 calls nothing, oK calls o(K-1), so oK
// runs K nested evaluations.
std::string CallChain(int length)
{
    std::string text = "o1(x[1],a[1]) { o1 = x[1] + a[1]; }\n";
    for (int k = 2; k <= length; ++k) {
        const std::string name = "o" + std::to_string(k);
        text += name + "(x[1],a[1]) { " + name + " = o" + std::to_string(k - 1) + "(x, a) + 1; }\n";
    }
    return text;
}

TEST(Limits, DepthOfObjectCalls)
{
    CompiledObjectList objects;
    ExpectCompile(CallChain(kMaxCallDepth + 1), nullptr, objects);
    ASSERT_EQ(objects.size(), static_cast<size_t>(kMaxCallDepth + 1));
    float result = 0;
    ASSERT_EQ(testing::Evaluate(*objects.back(), {1.0f, 2.0f}, result), nullptr);
    EXPECT_EQ(result, 3.0f + kMaxCallDepth);

    ExpectCompile(CallChain(kMaxCallDepth + 2), kCallsNested, objects);
}

// Each call copies its callee with all of the callee's own callees, so objects that each call the
// two before them grow like the Fibonacci numbers; a short text must not make the compiler copy
// without end.
TEST(Limits, CopiesOfCopiesAreBounded)
{
    std::string text = "o1(x[1],a[0]) { o1 = x[1]; }\no2(x[1],a[0]) { o2 = o1(x, 0); }\n";
    for (int k = 3; k <= 60; ++k) {
        const std::string name = "o" + std::to_string(k);
        text += name + "(x[1],a[0]) { " + name + " = o" + std::to_string(k - 1) + "(x, 0) + o" +
                std::to_string(k - 2) + "(x, 0); }\n";
    }
    CompiledObjectList objects;
    ExpectCompile(text, kTooLong, objects);
}

// Code words: n assignments of 4 words each ("s = v;": statement word, cell, end, the variable),
// padded to an exact count with unary pluses (one word each) in the result.
std::string ProgramOfWords(int statements, int pluses)
{
    return "o(x[1],a[0]) { v = x[1];" + Repeat(" s = v;", statements) +
           " o = " + Repeat("+", pluses) + "v; }";
}

TEST(Limits, CodeWordsOfOneObject)
{
    // The words of the smallest such program tell what the skeleton costs.
    CompiledObjectList objects;
    ExpectCompile(ProgramOfWords(0, 0), nullptr, objects);
    ASSERT_EQ(objects.size(), 1u);
    const int skeleton = static_cast<int>(objects[0]->code.size());
    const int statements = (kMaxCodeWords - skeleton) / 4;
    const int pluses = (kMaxCodeWords - skeleton) % 4;

    ExpectCompile(ProgramOfWords(statements, pluses), nullptr, objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->code.size(), static_cast<size_t>(kMaxCodeWords));
    float result = 0;
    EXPECT_EQ(testing::Evaluate(*objects[0], {2.0f}, result), nullptr);
    EXPECT_EQ(result, 2.0f);

    ExpectCompile(ProgramOfWords(statements, pluses + 1), kTooLong, objects);
    EXPECT_TRUE(objects.empty());
}

// Constants: one array of `size` cells initialised `inits` times, then `singles` literals, the
// result's own literal included.
std::string ProgramOfConstants(int size, int inits, int singles)
{
    const std::string list = "[" + Repeat("1,", size - 1) + "1];";
    std::string text = "o(x[1],a[0]) { array p[" + std::to_string(size) + "];";
    text += Repeat(" p = " + list, inits);
    text += Repeat(" s = 2;", singles - 1) + " o = 3; }";
    return text;
}

TEST(Limits, ConstantsOfOneObject)
{
    const int size = 60000;
    const int inits = kMaxConstants / size;
    const int singles = kMaxConstants - inits * size;
    CompiledObjectList objects;
    ExpectCompile(ProgramOfConstants(size, inits, singles), nullptr, objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->constants.size(), static_cast<size_t>(kMaxConstants));
    float result = 0;
    EXPECT_EQ(testing::Evaluate(*objects[0], {0.0f}, result), nullptr);
    EXPECT_EQ(result, 3.0f);

    ExpectCompile(ProgramOfConstants(size, inits, singles + 1), kTooManyConstants, objects);
    EXPECT_TRUE(objects.empty());
}

TEST(Limits, FrameCellsOfOneObject)
{
    struct Case
    {
        const char* name;
        std::string atLimit;
        std::string pastLimit;
    };
    const std::string max = std::to_string(kMaxFrameCells);
    const std::string maxLess2 = std::to_string(kMaxFrameCells - 2);
    const std::string maxLess3 = std::to_string(kMaxFrameCells - 3);
    const Case cases[] = {
        {"header", "o(x[" + max + "],a[0]) { o = x[1]; }", "o(x[" + max + "],a[1]) { o = x[1]; }"},
        {"array declaration", "o(x[1],a[1]) { array p[" + maxLess2 + "]; o = x[1]; }",
         "o(x[1],a[1]) { array p[" + std::to_string(kMaxFrameCells - 1) + "]; o = x[1]; }"},
        {"scalar after arrays", "o(x[1],a[1]) { array p[" + maxLess3 + "]; s = 1; o = s; }",
         "o(x[1],a[1]) { array p[" + maxLess3 + "]; s = 1; t = 2; o = s; }"},
        {"huge declaration", "o(x[1],a[0]) { array p[1]; o = 1; }",
         "o(x[1],a[0]) { array p[1e30]; o = 1; }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledObjectList objects;
        ExpectCompile(c.atLimit, nullptr, objects);
        ASSERT_EQ(objects.size(), 1u);
        float result = 0;
        EXPECT_EQ(testing::Evaluate(*objects[0], {1.0f, 1.0f}, result), nullptr);
        ExpectCompile(c.pastLimit, kTooManyVariables, objects);
        EXPECT_TRUE(objects.empty());
    }
}

// The frame an evaluation needs holds the callees' frames behind the caller's: each object of this
// chain has the largest frame of its own and calls the one before it.
TEST(Limits, FrameCellsOfCallers)
{
    const std::string cells = std::to_string(kMaxFrameCells - 1);
    auto chain = [&](int length) {
        std::string text = "o1(x[1],a[0]) { array p[" + cells + "]; o1 = x[1]; }\n";
        for (int k = 2; k <= length; ++k) {
            const std::string name = "o" + std::to_string(k);
            text += name + "(x[1],a[0]) { array p[" + cells + "]; " + name + " = o" +
                    std::to_string(k - 1) + "(x, 0) + 1; }\n";
        }
        return text;
    };
    // Find the longest chain that compiles; the next must be refused for its frame, and the
    // longest must still be evaluable in the frame it asks for.
    CompiledObjectList objects;
    int longest = 1;
    while (longest < 16 && testing::CompileFirstError(chain(longest + 1), objects) == nullptr) {
        ++longest;
    }
    ASSERT_LT(longest, 16) << "callers' frames are not bounded";
    ExpectCompile(chain(longest + 1), kTooManyVariables, objects);
    ExpectCompile(chain(longest), nullptr, objects);
    const CompiledObject& top = *objects.back();
    EXPECT_GE(top.frameSize + top.calleeFrameNeed, longest * kMaxFrameCells);
    float result = 0;
    ASSERT_EQ(testing::Evaluate(top, {5.0f}, result), nullptr);
    EXPECT_EQ(result, 4.0f + longest);
}

// Statements executed by one evaluation, counted as the evaluator counts them: every statement
// record run, conditions and the loop-back jumps included. With x = (M, K, L) the object below runs
//   1 + M * (3K + 5) + 2 + 3L + 2  statements (+ `pad` more):
// j = 0; per outer pass its condition, i = 0, K inner passes of condition, assignment and jump, the
// failing inner condition, j = j + 1 and the jump; the failing outer condition; k = 0; L passes of
// three; the failing condition; the result. Every count stays exact in single precision.
std::string BudgetProgram(int pad)
{
    return "o(x[3],a[0]) {" + Repeat(" t = 0;", pad) +
           " j = 0;"
           " while j < x[1] loop"
           "   i = 0; while i < x[2] loop i = i + 1; endloop;"
           "   j = j + 1;"
           " endloop;"
           " k = 0; while k < x[3] loop k = k + 1; endloop;"
           " o = j; }";
}

TEST(Limits, StatementBudgetOfOneEvaluation)
{
    const long long m = 4999, k = 6665, l = 6665;
    ASSERT_EQ(1 + m * (3 * k + 5) + 2 + 3 * l + 2, kStatementBudget);
    const std::vector<float> x = {static_cast<float>(m), static_cast<float>(k),
                                  static_cast<float>(l)};
    CompiledObjectList objects;
    ExpectCompile(BudgetProgram(0), nullptr, objects);
    float result = 0;
    EXPECT_EQ(testing::Evaluate(*objects[0], x, result), nullptr);
    EXPECT_EQ(result, static_cast<float>(m));

    ExpectCompile(BudgetProgram(1), nullptr, objects);
    RunError error;
    const char* message = testing::Evaluate(*objects[0], x, result, &error);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, kBudget);
    EXPECT_EQ(error.line, 1);
}

// The budget is shared with callees: one call of an object that runs about half the budget
// succeeds, two such calls in one evaluation do not.
TEST(Limits, StatementBudgetIsSharedWithCallees)
{
    CompiledObjectList objects;
    ExpectCompile(
        "half(x[2],a[0]) { j = 0; while j < x[1] loop i = 0; while i < x[2] loop i = i + 1; "
        "endloop; j = j + 1; endloop; half = j; }\n"
        "once(x[2],a[0]) { once = half(x, 0); }\n"
        "twice(x[2],a[0]) { twice = half(x, 0) + half(x, 0); }\n",
        nullptr, objects);
    ASSERT_EQ(objects.size(), 3u);
    // 2551 * (3 * 6665 + 5) statements is just over half the budget.
    const std::vector<float> x = {2551.0f, 6665.0f};
    ASSERT_GT(2 * 2551LL * (3 * 6665 + 5), kStatementBudget);
    float result = 0;
    EXPECT_EQ(testing::Evaluate(*objects[1], x, result), nullptr);
    const char* message = testing::Evaluate(*objects[2], x, result);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, kBudget);
}

// The loader reads files up to kMaxSourceFileBytes: a program padded with blanks to exactly that
// size loads and compiles; one byte more is refused before it is read.
TEST(Limits, SizeOfASourceFile)
{
    const std::string program = "big(x[1],a[0]) { big = x[1] + 1; }\n";
    testing::TempFile file("quarvel_limits_big.qv");
    std::string bytes = program + std::string(kMaxSourceFileBytes - program.size(), ' ');
    file.Write(bytes);

    std::string text;
    EXPECT_EQ(ReadSourceFile(file.path(), text, nullptr), 1);
    EXPECT_EQ(text.size(), static_cast<size_t>(kMaxSourceFileBytes));
    CompiledSource source;
    ASSERT_EQ(source.Load(file.path(), nullptr), 1);
    EXPECT_EQ(source.firstErrorMessage, nullptr);
    ASSERT_EQ(source.objects.size(), 1u);

    bytes.push_back('\n');
    file.Write(bytes);
    EXPECT_EQ(ReadSourceFile(file.path(), text, nullptr), 0);
    EXPECT_TRUE(text.empty());
    CompiledSource refused;
    EXPECT_EQ(refused.Load(file.path(), nullptr), 0);
    EXPECT_TRUE(refused.objects.empty());
}

}  // namespace
}  // namespace quarvel
