// Limits that no real program reaches but a hostile source can push: each is tested at the limit
// (accepted, and usable) and one past it (refused with its message and position, never a crash or
// a hang).
#include "lang/limits.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lang/row_evaluator.h"
#include "sources/compiled_source.h"
#include "sources/source_text.h"
#include "tests/lang/compile_helpers.h"
#include "tests/robustness/robustness_util.h"

namespace quarvel {
namespace {

using testing::Compile;
using testing::Compiled;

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

// The statements on line 2 of an object t(x[3], a[0]), the result on line 3.
std::string Body(const std::string& statements)
{
    return "t(x[3], a[0]) {\n" + statements + "\nt = 1; }";
}

// Each construct that nests, with the deepest nesting the parser accepts. Every construct holds
// one level, and so does the statement's expression (a condition holds two, as it starts a
// relation and a factor); operator chains hold none (see Scale below). At the deepest the source
// compiles (and, where `evaluates`, runs); one deeper it fails with kNested, at `past` when that is
// given (the position as a function of the deepest depth).
struct NestingCase
{
    const char* name;
    std::function<std::string(int)> make;
    int deepest;
    std::function<std::string(int)> past = nullptr;  // "LINE:COLUMN" one deeper; may be empty
    bool evaluates = true;
};

std::string Column2(int column)
{
    return "2:" + std::to_string(column);
}

const NestingCase kNestingCases[] = {
    // Each parenthesis holds one level; the literal inside is a leaf of height 1.
    {"parentheses around a literal",
     [](int n) { return Body("y = " + Repeat("(", n) + "1" + Repeat(")", n) + ";"); }, kMaxNesting,
     [](int d) { return Column2(5 + d); }},
    {"parentheses",
     [](int n) { return "o(x[1],a[0]) { o = " + Repeat("(", n) + "x[1]" + Repeat(")", n) + "; }"; },
     kMaxNesting - 1},
    {"parentheses in a condition",
     [](int n) {
         return "o(x[1],a[0]) { if " + Repeat("(", n) + "x[1] > 0" + Repeat(")", n) +
                " then t = 1; endif; o = 1; }";
     },
     kMaxNesting - 2},
    {"conditions",
     [](int n) { return Body("if " + Repeat("(", n) + "1" + Repeat(")", n) + " then endif;"); },
     kMaxNesting - 1},
    // Each sign holds one level; the one past the limit is the error.
    {"signs", [](int n) { return Body("y = " + Repeat("~", n) + "1;"); }, kMaxNesting,
     [](int d) { return Column2(5 + d); }},
    // A minus before a literal makes a negative literal, no level.
    {"minus signs", [](int n) { return Body("y = " + Repeat("- ", n) + "1;"); }, kMaxNesting},
    {"minus signs before an element",
     [](int n) { return "o(x[1],a[0]) { o = " + Repeat("- ", n) + "x[1]; }"; }, kMaxNesting - 1},
    {"not",
     [](int n) {
         return "o(x[1],a[0]) { if " + Repeat("not ", n) + "x[1] then t = 1; endif; o = 1; }";
     },
     kMaxNesting - 2},
    // if holds a level too, so its condition has one less.
    {"not of a literal", [](int n) { return Body("if " + Repeat("not ", n) + "1 then endif;"); },
     kMaxNesting - 1, [](int d) { return Column2(4 + 4 * d); }},
    // Each call holds one level; the call past the limit is the error.
    {"calls of a literal",
     [](int n) { return Body("y = " + Repeat("sqrt(", n) + "1" + Repeat(")", n) + ";"); },
     kMaxNesting, [](int d) { return Column2(5 + 5 * d); }},
    {"built-in calls",
     [](int n) {
         return "o(x[1],a[0]) { o = " + Repeat("sqrt(", n) + "x[1]" + Repeat(")", n) + "; }";
     },
     kMaxNesting - 1},
    {"indexes of a literal",
     [](int n) { return Body("y = " + Repeat("x[", n) + "1" + Repeat("]", n) + ";"); },
     kMaxNesting},
    {"indexes",
     [](int n) { return "o(x[1],a[0]) { o = " + Repeat("x[", n) + "1" + Repeat("]", n) + "; }"; },
     kMaxNesting},
    {"right operands",
     [](int n) {
         return "o(x[1],a[0]) { v = 1; o = " + Repeat("v+(", n) + "v" + Repeat(")", n) + "; }";
     },
     kMaxNesting},
    {"if statements",
     [](int n) {
         return "o(x[1],a[0]) { " + Repeat("if 1 then ", n) + "t = 1;" + Repeat(" endif;", n) +
                " o = 1; }";
     },
     kMaxNesting},
    {"if statements on one line",
     [](int n) { return Body(Repeat("if 1 then ", n) + "y = 1;" + Repeat(" endif;", n)); },
     kMaxNesting, [](int d) { return Column2(1 + 10 * d); }},
    {"while statements",
     [](int n) {
         return "o(x[1],a[0]) { " + Repeat("while 0 loop ", n) + "t = 1;" + Repeat(" endloop;", n) +
                " o = 1; }";
     },
     kMaxNesting},
    // Endless when run: compiled only.
    {"endless while statements",
     [](int n) { return Body(Repeat("while 1 loop ", n) + "y = 1;" + Repeat(" endloop;", n)); },
     kMaxNesting, nullptr, false},
};

TEST(Limits, NestingOfExpressionsAndConditions)
{
    for (const NestingCase& c : kNestingCases) {
        SCOPED_TRACE(c.name);
        Compiled r = Compile(c.make(c.deepest));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.FirstError(), "");
        if (c.evaluates && !r.objects.empty()) {
            float result = 0;
            EXPECT_EQ(testing::Evaluate(*r.objects[0], {1.0f}, result), nullptr);
        }
        r = Compile(c.make(c.deepest + 1));
        EXPECT_EQ(r.status, 1);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_STREQ(r.errors[0].message, kNested);
        if (c.past) {
            EXPECT_EQ(r.FirstError(), c.past(c.deepest) + ": " + kNested);
        }
        EXPECT_TRUE(r.objects.empty());
    }
}

TEST(Limits, HugeNestingEndsInAnErrorAndRecovers)
{
    // Deep enough to overflow any stack if the parser or the code tree followed it.
    const int n = 100000;
    const std::string cases[] = {
        "y = " + Repeat("(", n) + ";",
        "y = " + Repeat("(", n) + "1" + Repeat(")", n) + ";",
        "y = " + Repeat("- ", n) + "1;",
        "y = " + Repeat("~", n) + "1;",
        "y = " + Repeat("sqrt(", n) + "1" + Repeat(")", n) + ";",
        "if " + Repeat("not ", n) + "1 then endif;",
        Repeat("if 1 then ", n) + "y = 1;",
        Repeat("while 1 loop ", n) + "y = 1;",
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(s.substr(0, 20));
        Compiled r = Compile(Body(s));
        EXPECT_EQ(r.status, 1);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_STREQ(r.errors[0].message, kNested);
        EXPECT_TRUE(r.objects.empty());
    }
    // After the error the statement is skipped and compiling goes on: the next statement's error
    // is found.
    Compiled r = Compile(Body("y = " + Repeat("(", n) + "1" + Repeat(")", n) + "; z = $;"));
    EXPECT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.AllErrors(), "2:" + std::to_string(5 + kMaxNesting) + ": " + kNested + "\n2:" +
                                 std::to_string(5 + 2 * n + 7) + ": Expression expected\n");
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
    const CompiledObject* o = objects.back().get();
    int depth = 0;
    while (!o->callees.empty()) {
        o = o->callees[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, kMaxCallDepth);
    float result = 0;
    ASSERT_EQ(testing::Evaluate(*objects.back(), {1.0f, 2.0f}, result), nullptr);
    EXPECT_EQ(result, 3.0f + kMaxCallDepth);

    // The call of the object one level too deep is reported at its name.
    ExpectCompile(CallChain(kMaxCallDepth + 2), kCallsNested, objects);
    EXPECT_TRUE(objects.empty());
    const Compiled r = Compile(CallChain(kMaxCallDepth + 2));
    const std::string last = "o" + std::to_string(kMaxCallDepth + 2);
    const int column = static_cast<int>((last + "(x[1],a[1]) { " + last + " = ").size()) + 1;
    EXPECT_EQ(r.FirstError(), std::to_string(kMaxCallDepth + 2) + ":" + std::to_string(column) +
                                  ": " + kCallsNested);
}

// Each call copies its callee with all of the callee's own callees, so objects that each call the
// two before them grow like the Fibonacci numbers; a short text must not make the compiler copy
// without end.
TEST(Limits, CopiesOfCopiesAreBounded)
{
    // Each object calls the two before it, so a naive deep copy doubles at every level; the
    // compilation stops with an error long before memory runs out.
    std::string s = "o0(x[1], a[0]) { o0 = 1; }\no1(x[1], a[0]) { o1 = o0(x, a); }\n";
    for (int k = 2; k <= 60; ++k) {
        const std::string n = std::to_string(k);
        s += "o" + n + "(x[1], a[0]) { o" + n + " = o" + std::to_string(k - 1) + "(x, a) + o" +
             std::to_string(k - 2) + "(x, a); }\n";
    }
    Compiled r = Compile(s);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_STREQ(r.errors[0].message, kTooLong);
    EXPECT_TRUE(r.objects.empty());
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

TEST(Limits, CodeWordsWithTheirPosition)
{
    // "y = y;" is 4 words and no constant; "t = -y;" 4 more: with `statements` of them the object
    // has exactly kMaxCodeWords (the test above compiles one at the limit); one more is too long.
    const int statements = (kMaxCodeWords - 4) / 4;
    const std::string head = "t(x[1], a[0])\n{\n";
    std::string over = head + Repeat("y = y;\n", statements + 1) + "t = -y;\n}\n";
    Compiled r = Compile(over);
    EXPECT_EQ(r.AllErrors(), std::to_string(statements + 4) + ":3: Object is too long\n");
    EXPECT_TRUE(r.objects.empty());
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

TEST(Limits, ConstantsWithTheirPosition)
{
    // Array initialisations add many constants for few code words.
    const int size = 1024;
    const int inits = kMaxConstants / size;
    std::string list = "1" + Repeat(",1", size - 1);
    std::string s = "t(x[1], a[0])\n{\narray b[" + std::to_string(size) + "];\n" +
                    Repeat("b = [" + list + "];\n", inits) + "s = s;\n";
    Compiled r = Compile(s + "t = s;\n}\n");
    ASSERT_EQ(r.FirstError(), "");
    EXPECT_EQ(r.objects[0]->constants.size(), static_cast<size_t>(kMaxConstants));

    r = Compile(s + "t = 2;\n}\n");
    EXPECT_EQ(r.AllErrors(), std::to_string(inits + 5) + ":5: Too many constants in object\n");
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

TEST(Limits, FrameCellsWithTheirPosition)
{
    struct Case
    {
        const char* name;
        std::string source;
        std::string error;
    };
    const std::string max = std::to_string(kMaxFrameCells);
    // Sizes are 32-bit floats: kMaxFrameCells + 1 would round down to the limit.
    const std::string over = std::to_string(kMaxFrameCells + 2);
    const std::string v = ": Too many variables in object";
    const Case cases[] = {
        {"header at the limit", "t(x[" + max + "], a[0]) { t = 1; }", ""},
        {"x past the limit", "t(x[" + over + "], a[0]) { t = 1; }", "1:5" + v},
        {"x and a past the limit", "t(x[" + max + "], a[1]) { t = 1; }",
         "1:" + std::to_string(10 + max.size()) + v},
        // Sizes are checked before they are rounded: these have no int value.
        {"huge size", "t(x[1e30], a[0]) { t = 1; }", "1:5" + v},
        {"infinite size", "t(x[3], a[1e99]) { t = 1; }", "1:11" + v},
        {"declaration at the limit",
         "t(x[3], a[0]) { array b[" + std::to_string(kMaxFrameCells - 3) + "]; t = 1; }", ""},
        {"declaration past the limit",
         "t(x[3], a[0]) { array b[" + std::to_string(kMaxFrameCells - 2) + "]; t = 1; }",
         "1:25" + v},
        {"huge declaration", "t(x[3], a[0]) { array b[1e38]; t = 1; }", "1:25" + v},
        {"a scalar past the limit",
         "t(x[" + std::to_string(kMaxFrameCells - 1) + "], a[0]) { y = 1; z = 1; t = 1; }",
         "1:" + std::to_string(23 + max.size()) + v},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled r = Compile(c.source);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.FirstError(), c.error);
        // The compilation ends at a size limit: nothing after it is reported.
        EXPECT_LE(r.errors.size(), 1u);
    }
}

TEST(Limits, WholeFrameOfACaller)
{
    // kMaxFrameCells bounds the whole frame: the caller's own cells and its callees' behind them.
    // f1 and f2 each have half of it, and f2 calls f1: f2's whole frame is exactly the limit; a
    // caller of f2 needs more.
    const int half = kMaxFrameCells / 2;
    const std::string locals = std::to_string(half - 1);
    std::string s = "f1(x[1], a[0]) { array b[" + locals + "]; f1 = 1; }\n";
    s += "f2(x[1], a[0]) { array b[" + locals + "]; f2 = f1(x, a); }\n";
    // h's whole frame is two cells below the limit.
    s += "h(x[1], a[0]) { array b[" + std::to_string(half - 3) + "]; h = f1(x, a); }\n";
    Compiled r = Compile(s);
    ASSERT_EQ(r.FirstError(), "");
    EXPECT_EQ(r.objects[1]->frameSize + r.objects[1]->calleeFrameNeed, kMaxFrameCells);
    EXPECT_EQ(r.objects[2]->frameSize + r.objects[2]->calleeFrameNeed, kMaxFrameCells - 2);

    r = Compile(s + "g(x[1], a[0]) { g = f2(x, a); }\n");
    EXPECT_EQ(r.FirstError(), "4:21: Too many variables in object");
    // A local added after the call may push the whole frame over as well.
    r = Compile(s + "g(x[1], a[0]) { y = h(x, a); g = y; }\n");
    EXPECT_EQ(r.FirstError(), "");
    r = Compile(s + "g(x[1], a[0]) { y = h(x, a); z = 1; g = 1; }\n");
    EXPECT_EQ(r.FirstError(), "4:30: Too many variables in object");
}

// The frame an evaluation needs holds the callees' frames behind the caller's: each object of this
// chain has an eighth of the largest frame of its own and calls the one before it.
TEST(Limits, FrameCellsOfCallers)
{
    const int eighth = kMaxFrameCells / 8;
    const std::string cells = std::to_string(eighth - 1);
    auto chain = [&](int length) {
        std::string text = "o1(x[1],a[0]) { array p[" + cells + "]; o1 = x[1]; }\n";
        for (int k = 2; k <= length; ++k) {
            const std::string name = "o" + std::to_string(k);
            text += name + "(x[1],a[0]) { array p[" + cells + "]; " + name + " = o" +
                    std::to_string(k - 1) + "(x, 0) + 1; }\n";
        }
        return text;
    };
    CompiledObjectList objects;
    ExpectCompile(chain(8), nullptr, objects);
    const CompiledObject& top = *objects.back();
    EXPECT_EQ(top.frameSize + top.calleeFrameNeed, kMaxFrameCells);
    float result = 0;
    ASSERT_EQ(testing::Evaluate(top, {5.0f}, result), nullptr);
    EXPECT_EQ(result, 4.0f + 8);
    ExpectCompile(chain(9), kTooManyVariables, objects);
}

// Statements executed by one evaluation, counted as the evaluators count them: every statement
// record run, conditions and the loop-back jumps included. With x = (M, K, L, P) the object below
// runs  1 + M * (3K + 5) + 2 + 3L + 3 + (P > 0)  statements:
// j = 0; per outer pass its condition, i = 0, K inner passes of condition, assignment and jump, the
// failing inner condition, j = j + 1 and the jump; the failing outer condition; k = 0; L passes of
// three; the failing condition; the if, and its assignment where P > 0; the result. Every count
// stays exact in single precision.
const char kBudgetProgram[] =
    "o(x[4],a[0]) {"
    " j = 0;"
    " while j < x[1] loop"
    "   i = 0; while i < x[2] loop i = i + 1; endloop;"
    "   j = j + 1;"
    " endloop;"
    " k = 0; while k < x[3] loop k = k + 1; endloop;"
    " if x[4] > 0 then t = 0; endif;"
    " o = j; }";

// The budget is shared with callees: one call of an object that runs about half the budget
// succeeds, two such calls in one evaluation do not.
const char kHalfBudget[] =
    "half(x[2],a[0]) { j = 0; while j < x[1] loop i = 0; while i < x[2] loop i = i + 1; "
    "endloop; j = j + 1; endloop; half = j; }\n";

struct BudgetOutcome
{
    int ok = 0;
    float value = 0.0f;
    std::string error;  // "LINE:COLUMN: MESSAGE" of a failure
};

std::string ErrorText(const RunError& e)
{
    return std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
}

// Each point alone through EvaluateObject, and all of them as one row through EvaluateObjectRow.
void EvaluatePointsAndRow(const CompiledObject& object,
                          const std::vector<std::vector<float>>& points,
                          std::vector<BudgetOutcome>& alone, std::vector<BudgetOutcome>& row)
{
    alone.assign(points.size(), {});
    row.assign(points.size(), {});
    for (size_t p = 0; p < points.size(); ++p) {
        // A point met before has its outcome already (each costs a whole budget of statements).
        const size_t first = static_cast<size_t>(
            std::find(points.begin(), points.end(), points[p]) - points.begin());
        if (first < p) {
            alone[p] = alone[first];
            continue;
        }
        RunError error;
        float value = 0.0f;
        const char* message = testing::Evaluate(object, points[p], value, &error);
        alone[p].ok = message == nullptr;
        alone[p].value = value;
        alone[p].error = message == nullptr ? "" : ErrorText(error);
    }
    RowWorkspace workspace;
    ASSERT_EQ(workspace.Init(object), 1);
    for (int c = 0; c < workspace.InputCells(); ++c) {
        for (size_t p = 0; p < points.size(); ++p) {
            workspace.Input(c)[p] = points[p][static_cast<size_t>(c)];
        }
    }
    float results[kRowWidth] = {};
    int ok[kRowWidth] = {};
    RunError errors[kRowWidth];
    ASSERT_EQ(EvaluateObjectRow(workspace, static_cast<int>(points.size()), results, ok, errors),
              1);
    for (size_t p = 0; p < points.size(); ++p) {
        row[p].ok = ok[p];
        row[p].value = ok[p] ? results[p] : 0.0f;
        row[p].error = ok[p] ? "" : ErrorText(errors[p]);
    }
}

// At the budget and one statement past it, for the evaluated object and for callees: the per-point
// evaluator and the row evaluator (a row whose lanes go the same way as long as they can) give
// each point the same outcome, the failure's message and position included.
TEST(Limits, StatementBudget)
{
    const long long m = 4997, k = 6665, l = 19998;
    ASSERT_EQ(1 + m * (3 * k + 5) + 2 + 3 * l + 3, kStatementBudget);
    const std::vector<float> atLimit = {static_cast<float>(m), static_cast<float>(k),
                                        static_cast<float>(l), 0.0f};
    std::vector<float> onePast = atLimit;
    onePast[3] = 1.0f;
    // 2551 * (3 * 6665 + 5) statements is just over half the budget.
    ASSERT_GT(2 * 2551LL * (3 * 6665 + 5), kStatementBudget);
    const std::vector<float> half = {2551.0f, 6665.0f};

    struct Case
    {
        const char* name;
        std::string source;  // the last object is evaluated
        std::vector<std::vector<float>> points;
        std::vector<BudgetOutcome> expected;  // per point
    };
    const std::string resultColumn =
        std::to_string(static_cast<int>(std::string(kBudgetProgram).find("= j; }")) + 1);
    const BudgetOutcome ok{1, static_cast<float>(m), ""};
    const BudgetOutcome past{0, 0.0f, "1:" + resultColumn + ": " + kBudget};
    const Case cases[] = {
        {"at the budget and one statement past",
         kBudgetProgram,
         {atLimit, onePast, atLimit, onePast},
         {ok, past, ok, past}},
        // Per turn: the while, the assignment and the jump back. The statement after the last one
        // the budget allows is the assignment (kStatementBudget % 3 == 1).
        {"endless loop",
         "f(x[1],a[0]){\n while 1 loop\n  i = 1;\n endloop;\n f = 0; }",
         {{0}, {1}, {0}, {1}},
         std::vector<BudgetOutcome>(4, {0, 0.0f, std::string("3:5: ") + kBudget})},
        {"one call of a callee",
         std::string(kHalfBudget) + "once(x[2],a[0]) { once = half(x, 0); }",
         {half, half, half, half},
         std::vector<BudgetOutcome>(4, {1, 2551.0f, ""})},
        // The failure is inside the callee, at its inner loop's assignment.
        {"two calls of a callee",
         std::string(kHalfBudget) + "twice(x[2],a[0]) { twice = half(x, 0) + half(x, 0); }",
         {half, half, half, half},
         std::vector<BudgetOutcome>(4, {0, 0.0f, ""})},
    };
    static_assert(kStatementBudget % 3 == 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledObjectList objects;
        ExpectCompile(c.source, nullptr, objects);
        ASSERT_FALSE(objects.empty());
        std::vector<BudgetOutcome> alone;
        std::vector<BudgetOutcome> row;
        EvaluatePointsAndRow(*objects.back(), c.points, alone, row);
        for (size_t p = 0; p < c.points.size(); ++p) {
            SCOPED_TRACE("point " + std::to_string(p));
            EXPECT_EQ(alone[p].ok, c.expected[p].ok);
            if (c.expected[p].ok) {
                EXPECT_EQ(alone[p].value, c.expected[p].value);
            } else if (!c.expected[p].error.empty()) {
                EXPECT_EQ(alone[p].error, c.expected[p].error);
            } else {
                // Somewhere inside the callee, which is on line 1.
                EXPECT_EQ(alone[p].error.rfind("1:", 0), 0u) << alone[p].error;
                EXPECT_NE(alone[p].error.find(kBudget), std::string::npos) << alone[p].error;
            }
            // The row gives exactly the point's outcome.
            EXPECT_EQ(row[p].ok, alone[p].ok);
            EXPECT_EQ(row[p].value, alone[p].value);
            EXPECT_EQ(row[p].error, alone[p].error);
        }
    }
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
