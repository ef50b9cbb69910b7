// The evaluator, run on small Quarvel sources: values, every run-time message with the position
// it is reported at, the order of evaluation, object calls, the statement budget and two threads.
#include "lang/evaluator.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "lang/builtin_table.h"
#include "lang/builtins.h"
#include "lang/compiler.h"
#include "lang/exec_plan.h"
#include "lang/limits.h"
#include "lang/row_evaluator.h"

namespace quarvel {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Outcome
{
    bool ok = false;
    float value = 0.0f;
    std::string message;
    int line = 0;
    int column = 0;
};

// Evaluates one compiled object on a fresh frame holding x and a (missing elements 0).
Outcome Evaluate(const CompiledObject& object, const std::vector<float>& x,
                 const std::vector<float>& a)
{
    std::vector<float> frame(object.frameSize + object.calleeFrameNeed, 0.0f);
    std::vector<int> flags(frame.size(), 1);
    for (size_t i = 0; i < x.size() && static_cast<int>(i) < object.xDim; ++i) {
        frame[i] = x[i];
    }
    for (size_t i = 0; i < a.size() && static_cast<int>(i) < object.aDim; ++i) {
        frame[object.xDim + i] = a[i];
    }
    Outcome out;
    RunError error;
    out.ok = EvaluateObject(object, frame.data(), flags.data(), out.value, error) == 1;
    if (!out.ok) {
        out.message = error.message != nullptr ? error.message : "(null)";
        out.line = error.line;
        out.column = error.column;
    }
    return out;
}

// Compiles source, which must compile; the last object is the one evaluated.
struct Compiled
{
    CompiledObjectList objects;

    explicit Compiled(const std::string& source)
    {
        CompileErrorList errors;
        EXPECT_EQ(CompileProgram(source.c_str(), objects, errors, nullptr), 1);
        for (const CompileError& e : errors) {
            ADD_FAILURE() << "compile error " << e.line << ":" << e.column << " " << e.message
                          << "\n"
                          << source;
        }
    }
    const CompiledObject* Last() const { return objects.empty() ? nullptr : objects.back().get(); }
};

Outcome RunSource(const std::string& source, const std::vector<float>& x = {},
                  const std::vector<float>& a = {})
{
    Compiled c(source);
    if (c.Last() == nullptr) {
        return Outcome{false, 0.0f, "(did not compile)", 0, 0};
    }
    return Evaluate(*c.Last(), x, a);
}

// Sets Eps and Alpha for one test and restores the defaults after it.
class EvaluatorTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        SetEps(1e-6f);
        SetAlpha(0.0f);
    }
};

// One expression as the whole result of f(x[3], a[2]), written on one line; the expression starts
// at column 16, so a failure's column is 16 plus the offset of the token named by `at`.
const char kPrefix[] = "f(x[3],a[2]){f=";
constexpr int kExprColumn = 16;

struct ExprCase
{
    const char* expr;
    float value;                    // expected when message is null
    const char* message = nullptr;  // expected failure
    const char* at = nullptr;       // the token (first occurrence in expr) the failure is at
    bool exact = false;             // compare bit for bit instead of within 4 ulps
};

void RunExprCases(const std::vector<ExprCase>& cases)
{
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expr);
        const Outcome out = RunSource(std::string(kPrefix) + c.expr + ";}", {1, 2, 3}, {0.5f, -2});
        if (c.message == nullptr) {
            ASSERT_TRUE(out.ok) << out.message << " at " << out.line << ":" << out.column;
            if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(out.value)) << out.value;
            } else if (std::isinf(c.value) || c.exact) {
                EXPECT_EQ(out.value, c.value);
            } else {
                EXPECT_FLOAT_EQ(out.value, c.value);
            }
        } else {
            ASSERT_FALSE(out.ok) << "value " << out.value;
            EXPECT_EQ(out.message, c.message);
            const size_t offset = std::string(c.expr).find(c.at);
            ASSERT_NE(offset, std::string::npos);
            EXPECT_EQ(out.line, 1);
            EXPECT_EQ(out.column, kExprColumn + static_cast<int>(offset));
        }
    }
}

// 1 multiplied n times by v in single precision.
float StepPower(float v, int n)
{
    float p = 1.0f;
    for (int i = 0; i < n; ++i) {
        p *= v;
    }
    return p;
}

const char kDivZero[] = "Division by zero";
const char kZeroPower[] = "Zero value in negative or zero power";
const char kNegPower[] = "Negative argument value of power function";
const char kIndex[] = "Array index out of range";

TEST_F(EvaluatorTest, ArithmeticAndPower)
{
    const float inf = INFINITY;
    RunExprCases({
        {"1+2*3-4/8", 6.5f},
        {"2^3^2", 64.0f},  // (2^3)^2
        {"-2^2", 4.0f},    // (-2)^2
        {"-x[2]^2", 4.0f},
        {"16777216+1", 16777216.0f, nullptr, nullptr,
         true},  // rounded to single precision on every store
        {"(16777216+1)-16777216", 0.0f},
        {"1/3*3", (1.0f / 3.0f) * 3.0f},
        {"1/1e-7", 0, kDivZero, "/"},
        {"x[1]/(x[1]-1)", 0, kDivZero, "/"},
        {"2/(x[1]-1)", 0, kDivZero, "/"},
        {"0^2", 0.0f},
        {"(x[1]-1)^x[2]", 0.0f},
        {"0^0", 0, kZeroPower, "^"},
        {"0^-1", 0, kZeroPower, "^"},
        {"(-2)^2", 4.0f},
        {"(-2)^3", -8.0f},
        {"(-2)^-2", 0.25f},
        {"2^-2", 0.25f},
        {"(-2)^0.5", 0, kNegPower, "^"},
        {"(-8)^(1/3)", 0, kNegPower, "^"},
        {"(-2)^3.0000003", -8.0f},             // fractional part below Eps: an integer
        {"(-2)^(3-1e-5)", 0, kNegPower, "^"},  // just below an integer: not one
        {"2^0.5", std::sqrt(2.0f)},
        {"1.1^10", StepPower(1.1f, 10), nullptr, nullptr, true},  // step by step
        {"0.9^1000", StepPower(0.9f, 1000), nullptr, nullptr, true},
        {"(-1.1)^-7", 1.0f / StepPower(-1.1f, 7), nullptr, nullptr, true},
        {"0.5^2000", 0.0f},
        {"(-1)^1000001", -1.0f},
        {"2^200", inf},
        {"(-2)^201", -inf},
        {"x[1]^0", 1.0f},
    });
}

TEST_F(EvaluatorTest, ElementaryFunctions)
{
    const char* sqrtMsg = "Negative argument value of square root";
    const char* logMsg = "Negative argument of log function";
    const char* tanMsg = "Cannot compute tan for this argument";
    const char* arcMsg = "Argument must be in range -1.0 .. +1.0";
    RunExprCases({
        {"sqrt(0)", 0.0f},
        {"SQRT(16)", 4.0f},
        {"sqrt(-1e-30)", 0, sqrtMsg, "sqrt"},
        {"exp(1)", std::exp(1.0f)},
        {"log(exp(2))", 2.0f},
        {"log(0)", 0, logMsg, "log"},
        {"logd(100)", 2.0f},
        {"logd(0)", 0, logMsg, "logd"},
        {"logd(-1)", 0, logMsg, "logd"},
        {"tan(1)", std::tan(1.0f)},
        {"tan(2*atan(1))", 0, tanMsg, "tan"},  // pi/2 in single precision: |cos| < Eps
        {"asin(1)", kPi / 2},
        {"asin(1.0000001)", 0, arcMsg, "asin"},  // the smallest float above 1
        {"acos(-1)", kPi},
        {"acos(-1.0000001)", 0, arcMsg, "acos"},
        {"atan(1)", kPi / 4},
        {"atan2(1,-1)", 3 * kPi / 4},
        {"atan2(1,0)", kPi / 2},
        {"atan2(0,-1)", kPi},
        {"atan2(0*(-1),-1)", kPi},  // a negative zero still gives pi: the range is (-pi, pi]
        {"abs(-2.5)", 2.5f},
        {"sinh(1)", std::sinh(1.0f)},
        {"cosh(1)", std::cosh(1.0f)},
        {"tanh(1)", std::tanh(1.0f)},
        {"sign(0)", 1.0f},
        {"sign(-1e-4)", -1.0f},
        {"sign(3)", 1.0f},
        {"mod(7,2)", 3.0f},
        {"mod(-7,2)", -3.0f},
        {"mod(2,7)", 0.0f},
        {"mod(7.6,2.4)", 4.0f},
        {"mod(5,0.4)", 0, kDivZero, "mod"},  // the divisor rounds to 0
        {"max(1,2)", 2.0f},
        {"max(-1,-2)", -1.0f},
        {"min(1,2)", 1.0f},
        {"min(x[3],x[2])", 2.0f},
    });
}

TEST_F(EvaluatorTest, SinOfPiIsSmall)
{
    const Outcome out = RunSource("f(x[0],a[0]){f=sin(4*atan(1));}");
    ASSERT_TRUE(out.ok);
    EXPECT_NEAR(out.value, 0.0f, 1e-6f);
}

TEST_F(EvaluatorTest, Indexes)
{
    RunExprCases({
        {"x[2.5]", 3.0f},  // halves go up
        {"x[1.5]", 2.0f},
        {"x[0.5]", 1.0f},
        {"x[1.49]", 1.0f},
        {"x[0.4]", 0, kIndex, "0.4"},
        {"a[0.4]", 0, kIndex, "0.4"},
        {"x[4]", 0, kIndex, "4"},
        {"a[2]", -2.0f},
        {"a[3]", 0, kIndex, "3"},
        {"x[x[1]+1]", 2.0f},
        {"x[1+2.5]", 0, kIndex, "1+"},            // the index expression's first word
        {"x[x[1]-1.5]", 0, kIndex, "1]-1.5"},     // -0.5 rounds to 0; at x[1]'s first word
        {"x[(x[1]-1)-2.5]", 0, kIndex, "1]-1)"},  // -2.5 rounds to -2
        {"x[2^200]", 0, kIndex, "2^"},            // infinite
        {"x[x[1]/2]", 1.0f},
    });
}

TEST_F(EvaluatorTest, SetOperatorsFollowAlpha)
{
    const float r2 = std::sqrt(2.0f);
    RunExprCases({
        {"1&1", 2 - r2},
        {"1@1", 2 - r2},
        {"1|1", 2 + r2},
        {"1\\1", -r2},
        {"~3", -3.0f},
        {"+3", 3.0f},
        {"1-2&3", static_cast<float>(2 - std::sqrt(10.0))},  // (1 - 2) & 3
    });
    ASSERT_EQ(SetAlpha(1.0f), 1);
    RunExprCases({
        {"3&5", 3.0f}, {"3|5", 5.0f}, {"3\\5", -5.0f},  // min(3, -5)
    });
    ASSERT_EQ(SetAlpha(0.5f), 1);
    RunExprCases({
        {"3&4", static_cast<float>((7 - std::sqrt(9 + 16 - 12.0)) / 1.5)},
        {"3|4", static_cast<float>((7 + std::sqrt(9 + 16 - 12.0)) / 1.5)},
        {"3\\4", static_cast<float>((-1 - std::sqrt(9 + 16 + 12.0)) / 1.5)},
    });
    // A negative Alpha is accepted, then every set operation fails.
    ASSERT_EQ(SetAlpha(-0.5f), 1);
    const char* msg = "Value of ALPHA should be in range 0.0 .. 1.0";
    RunExprCases({
        {"1&1", 0, msg, "&"},
        {"1@1", 0, msg, "@"},
        {"1|1", 0, msg, "|"},
        {"1\\1", 0, msg, "\\"},
        {"1+1", 2.0f},
        {"~1", -1.0f},
    });
}

TEST_F(EvaluatorTest, SettersRefuseOutOfRange)
{
    EXPECT_FLOAT_EQ(GetEps(), 1e-6f);
    EXPECT_EQ(GetAlpha(), 0.0f);
    for (float v : {0.0f, 1.0f, -0.1f, NAN}) {
        EXPECT_EQ(SetEps(v), 0) << v;
    }
    EXPECT_FLOAT_EQ(GetEps(), 1e-6f);
    for (float v : {1.01f, -1.01f, NAN}) {
        EXPECT_EQ(SetAlpha(v), 0) << v;
    }
    EXPECT_EQ(GetAlpha(), 0.0f);
    EXPECT_EQ(SetAlpha(-1.0f), 1);
    EXPECT_EQ(SetAlpha(1.0f), 1);
    EXPECT_EQ(GetAlpha(), 1.0f);

    // Eps is read on every use: a division that passed fails once Eps grows above the divisor.
    const std::string source = std::string(kPrefix) + "1/0.01;}";
    EXPECT_TRUE(RunSource(source).ok);
    ASSERT_EQ(SetEps(0.1f), 1);
    EXPECT_EQ(RunSource(source).message, kDivZero);
}

// Conditions evaluate to 1 or 0 through if: f = 1 when the condition holds.
TEST_F(EvaluatorTest, Conditions)
{
    struct Case
    {
        const char* condition;
        float expected;
    };
    const Case cases[] = {
        {"3 + 5e-7 = 3", 1},  // the difference is below Eps
        {"3 + 5e-6 = 3", 0},
        {"1 /= 1 + 5e-7", 0},
        {"1 /= 2", 1},
        {"0.5e-6", 0},  // counts as zero
        {"2e-6", 1},
        {"1 < 2 < 3", 1},  // (1 < 2) < 3
        {"3 > 2 > 1", 0},  // (3 > 2) > 1
        {"2 <= 2 and 2 >= 2", 1},
        {"1 and 0.5e-6", 0},
        {"0 or 2e-6", 1},
        {"not 0.5e-6", 1},
        {"not (1 < 2)", 0},
        {"(x[1] < 2) and (x[2] > 1 or 0)", 1},
        {"x[1] + x[2] = 3", 1},
        {"x[1] < x[2]", 1},  // no constant operand
        {"x[1] > x[2]", 0},
        {"x[2] <= x[1]", 0},
        {"x[2] >= x[2]", 1},
        {"1 < x[1]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const std::string source = std::string("f(x[2],a[0]){if ") + c.condition +
                                   " then r = 1; else r = 0; endif; f = r;}";
        const Outcome out = RunSource(source, {1, 2});
        ASSERT_TRUE(out.ok) << out.message;
        EXPECT_EQ(out.value, c.expected);
    }
}

// Statements, locals and the messages about unset cells, with their positions.
TEST_F(EvaluatorTest, StatementsAndLocals)
{
    struct Case
    {
        const char* name;
        const char* source;
        std::vector<float> x;
        float value;
        const char* message;  // expected failure, or null
        int line;
        int column;
    };
    const char* notInit = "Not initialized variable";
    const char* unassigned = "Unassigned identificator used in expression";
    const Case cases[] = {
        {"while loop",
         "f(x[1],a[0]){\n i = 0; s = 0;\n while i < x[1] loop s = s + i; i = i + 1; "
         "endloop;\n f = s;\n}",
         {10},
         45,
         nullptr,
         0,
         0},
        {"if else",
         "f(x[1],a[0]){ if x[1] > 0 then r = 1; else r = -1; endif; f = r; }",
         {-3},
         -1,
         nullptr,
         0,
         0},
        {"nested if",
         "f(x[1],a[0]){ r = 0; if x[1] > 0 then if x[1] > 5 then r = 2; endif; "
         "else r = -1; endif; f = r; }",
         {7},
         2,
         nullptr,
         0,
         0},
        {"array init",
         "f(x[1],a[0]){ array b[3]; b = [1, -2, +3]; f = b[2] * 10 + b[3]; }",
         {},
         -17,
         nullptr,
         0,
         0},
        {"element assignment",
         "f(x[1],a[0]){ array b[3]; b[2.5] = 7; b[1] = b[3] + 1; f = b[1]; }",
         {},
         8,
         nullptr,
         0,
         0},
        {"local unset in branch",
         "f(x[1],a[0]){ if x[1] > 0 then t = 1; endif;\nf = t; }",
         {0},
         0,
         notInit,
         2,
         5},
        {"element unset",
         "f(x[1],a[0]){ array b[3]; b[1] = 5;\n f = b[1] + b[2]; }",
         {},
         0,
         unassigned,
         2,
         13},
        {"element filled later",
         "f(x[1],a[0]){ array b[2]; t = b[1];\n b[1] = 2; f = t; }",
         {},
         0,
         unassigned,
         1,
         31},
        {"element assignment index",
         "f(x[1],a[0]){ array b[2];\n b[x[1] + 2] = 1; f = 0; }",
         {1},
         0,
         kIndex,
         2,
         4},
        {"element assignment index low",
         "f(x[1],a[0]){ array b[2];\n b[0.4] = 1; f = 0; }",
         {},
         0,
         kIndex,
         2,
         4},
        {"value after index",
         "f(x[1],a[0]){ array b[2];\n b[3] = 1/0; f = 0; }",
         {},
         0,
         kIndex,
         2,
         4},  // the index is checked before the value is computed
        {"assignment fails",
         "f(x[1],a[0]){\n t = 1;\n u = t / (t - 1); f = u; }",
         {},
         0,
         kDivZero,
         3,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = RunSource(c.source, c.x);
        if (c.message == nullptr) {
            ASSERT_TRUE(out.ok) << out.message << " at " << out.line << ":" << out.column;
            EXPECT_FLOAT_EQ(out.value, c.value);
        } else {
            ASSERT_FALSE(out.ok) << out.value;
            EXPECT_EQ(out.message, c.message);
            EXPECT_EQ(out.line, c.line);
            EXPECT_EQ(out.column, c.column);
        }
    }
}

// Locals keep their cells between runs but start every run unset.
TEST_F(EvaluatorTest, LocalsStartEveryRunUnset)
{
    Compiled c("f(x[1],a[0]){ if x[1] > 0 then t = x[1]; endif; f = t; }");
    const CompiledObject& f = *c.Last();
    std::vector<float> frame(f.frameSize + f.calleeFrameNeed, 0.0f);
    std::vector<int> flags(frame.size(), 1);
    float result = 0.0f;
    RunError error;
    frame[0] = 4;
    ASSERT_EQ(EvaluateObject(f, frame.data(), flags.data(), result, error), 1);
    EXPECT_EQ(result, 4.0f);
    frame[0] = -1;
    result = 123.0f;
    EXPECT_EQ(EvaluateObject(f, frame.data(), flags.data(), result, error), 0);
    EXPECT_STREQ(error.message, "Not initialized variable");
    EXPECT_EQ(result, 123.0f);  // untouched on failure
}

// The last operand is evaluated first: it decides which failure is reported.
TEST_F(EvaluatorTest, LastOperandFirst)
{
    RunExprCases({
        {"sqrt(-1)+1/0", 0, kDivZero, "/"},
        {"log(0)*sqrt(-1)", 0, "Negative argument value of square root", "sqrt"},
        {"max(sqrt(-1),log(0))", 0, "Negative argument of log function", "log"},
        {"x[5]+x[6]", 0, kIndex, "6"},
        {"-(0^0)+(1/0)", 0, kDivZero, "/"},
    });
}

// A built-in that writes into its array argument changes what operands evaluated after it read:
// in L + R, R runs first.
TEST_F(EvaluatorTest, BuiltinWritesBeforeEarlierOperands)
{
    const char* src1 = "f(x[3],a[0]){ f = x[1] + qvshift3d(x, 1, 0, 0); }";
    const char* src2 = "f(x[3],a[0]){ f = qvshift3d(x, 1, 0, 0) + x[1]; }";
    const char* src3 =
        "f(x[3],a[0]){ f = x[1] * 10 + qvshift3d(x, 2, 0, 0) + qvshift3d(x, 3, 0, 0); }";
    Outcome out = RunSource(src1, {5, 0, 0});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.value, 4 + 1);  // shifted x[1] plus the shift's value 1
    out = RunSource(src2, {5, 0, 0});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.value, 1 + 5);
    out = RunSource(src3, {10, 0, 0});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.value, 50 + 1 + 1);  // both shifts ran before x[1] was read
}

TEST_F(EvaluatorTest, BuiltinDispatch)
{
    // Arguments arrive in their order; arrays resolve to the running object's cells.
    Outcome out =
        RunSource("f(x[3],a[0]){ array c[3]; c = [1, 2, 3]; f = qvsphere(x, c, 2); }", {1, 2, 4});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_FLOAT_EQ(out.value, 4.0f - 1.0f);
    // A check function's failure ends the evaluation with its message at the function name.
    out = RunSource("f(x[3],a[0]){\n f = qvscale3d(x, 1, 0, 1); }", {1, 2, 3});
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.message, "Invalid parameters for blend");
    EXPECT_EQ(out.line, 2);
    EXPECT_EQ(out.column, 6);
    // An array argument with unset cells fails at the argument.
    out = RunSource("f(x[3],a[0]){ array c[3]; c[1] = 0;\n f = qvsphere(x, c, 2); }", {1, 2, 3});
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.message, "Some items of array are unassigned");
    EXPECT_EQ(out.line, 2);
    EXPECT_EQ(out.column, 18);
}

TEST_F(EvaluatorTest, ObjectCalls)
{
    const char* unset = "Some items of array are unassigned";
    struct Case
    {
        const char* name;
        const char* source;
        float value;
        const char* message;
        int line;
        int column;
    };
    const Case cases[] = {
        {"arrays copied",
         "g(x[2],a[1]){ g = x[1] * 10 + x[2] + a[1]; }\n"
         "f(x[1],a[1]){ array p[2]; p = [1, 2]; f = g(p, a); }",
         12.5f, nullptr, 0, 0},
        {"absent arguments with size 0", "h(x[0],a[0]){ h = 5; }\nf(x[1],a[1]){ f = h(0, 1); }", 5,
         nullptr, 0, 0},
        {"absent first argument", "f(x[1],a[1]){ f = 1; }\nk(x[1],a[1]){ k = f(2, a); }", 0, unset,
         2, 21},
        {"absent second argument", "f(x[1],a[1]){ f = 1; }\nk(x[1],a[1]){ k = f(x, 2); }", 0, unset,
         2, 24},
        {"unset first argument",
         "f(x[2],a[1]){ f = 1; }\nk(x[1],a[1]){ array p[2]; p[1] = 1; k = f(p, a); }", 0, unset, 2,
         43},
        {"first argument checked first",
         "f(x[2],a[2]){ f = 1; }\nk(x[1],a[1]){ array p[2], q[2]; k = f(p, q); }", 0, unset, 2, 39},
        {"failure inside the callee",
         "f(x[1],a[1]){\n f = 1 / x[1]; }\nk(x[1],a[1]){ array z[1]; z = [0]; k = f(z, a); }", 0,
         kDivZero, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = RunSource(c.source, {1}, {0.5f});
        if (c.message == nullptr) {
            ASSERT_TRUE(out.ok) << out.message << " at " << out.line << ":" << out.column;
            EXPECT_FLOAT_EQ(out.value, c.value);
        } else {
            ASSERT_FALSE(out.ok) << out.value;
            EXPECT_EQ(out.message, c.message);
            EXPECT_EQ(out.line, c.line);
            EXPECT_EQ(out.column, c.column);
        }
    }
}

// Each level of a call chain keeps its own locals: the callee's frame lies behind the caller's.
TEST_F(EvaluatorTest, NestedCallsKeepTheirFrames)
{
    const char* source =
        "g(x[1],a[0]){ t = x[1] * 2; g = t; }\n"
        "h(x[1],a[0]){ u = x[1] + 1; h = g(x, a) + u; }\n"
        "f(x[1],a[0]){ v = 100; w = h(x, a); f = w + v + g(x, a) + x[1]; }\n";
    const Outcome out = RunSource(source, {3});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.value, (6 + 4) + 100 + 6 + 3);
}

// The longest chain of calls the compiler accepts, and a chain whose value stacks add up to more
// than fits on the machine stack of one evaluation (each level holds ten operands while it calls).
TEST_F(EvaluatorTest, LongCallChains)
{
    auto chain = [](int levels, int pending) {
        std::string source = "o0(x[1],a[0]){ o0 = x[1]; }\n";
        for (int k = 1; k <= levels; ++k) {
            source += "o" + std::to_string(k) + "(x[1],a[0]){ o" + std::to_string(k) + " = o" +
                      std::to_string(k - 1) + "(x, a)";
            for (int i = 0; i < pending; ++i) {
                source += " + x[1]";
            }
            source += "; }\n";
        }
        return source;
    };
    Compiled deepest(chain(kMaxCallDepth, 1));
    ASSERT_NE(deepest.Last(), nullptr);
    EXPECT_EQ(deepest.Last()->plan.callDepth, kMaxCallDepth + 1);
    Outcome out = Evaluate(*deepest.Last(), {1}, {});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.value, kMaxCallDepth + 1);

    Compiled wide(chain(60, 10));
    ASSERT_NE(wide.Last(), nullptr);
    EXPECT_GT(wide.Last()->plan.maxStack, 600);
    out = Evaluate(*wide.Last(), {1}, {});
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.value, 601);
}

// Code the parser never emits still fails cleanly instead of running off its end.
TEST_F(EvaluatorTest, MalformedCodeFails)
{
    const char* bad = "Bad code is generated for object";
    struct Case
    {
        const char* name;
        std::vector<int> code;
    };
    const int c0 = kConstantBase;
    const Case cases[] = {
        {"empty", {}},
        {"no result", {2, 0, 3, c0}},
        {"unknown statement", {42}},
        {"jump out of the code", {4, -7}},
        {"expression outside the code", {8, 5, c0, 20}},
        {"constant out of the table", {8, 1, c0 + 1}},
        {"local outside the frame", {8, 1, ~5}},
        {"statement word in an expression", {8, 1, 3}},
        {"element outside the frame", {8, 5, c0, 3, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledObject object;
        object.name = "f";
        object.xDim = 1;
        object.frameSize = 2;
        object.code = c.code;
        object.positions.assign(2 * c.code.size(), 0);
        object.constants = {1.0f};
        ASSERT_EQ(BuildExecPlan(object), 1);
        const Outcome out = Evaluate(object, {1}, {});
        ASSERT_FALSE(out.ok);
        EXPECT_EQ(out.message, bad);
    }
    // An object whose plan was never built is refused as well.
    CompiledObject raw;
    raw.code = {8, 1, c0};
    raw.constants = {1.0f};
    EXPECT_EQ(Evaluate(raw, {}, {}).message, bad);
}

// Two threads evaluate two objects at once, each on its own frame, and get the values one thread
// gets alone.
TEST(EvaluatorThreads, TwoObjectsAtOnce)
{
    Compiled p(
        "g(x[3],a[1]){ s = 0; i = 1; while i <= 3 loop s = s + x[i]^2; i = i + 1; endloop; "
        "g = a[1] - s; }\n"
        "h(x[3],a[1]){ array c[3]; c = [0.5, 0, 0]; h = qvsphere(x, c, 1) | g(x, a); }\n");
    const CompiledObject& g = *p.objects[0];
    const CompiledObject& h = *p.objects[1];
    const int n = 2000;
    auto point = [](int i) {
        return std::vector<float>{0.001f * i - 1.0f, 0.5f - 0.0003f * i, 0.25f};
    };
    std::vector<float> expectG(n), expectH(n);
    for (int i = 0; i < n; ++i) {
        const Outcome og = Evaluate(g, point(i), {2});
        const Outcome oh = Evaluate(h, point(i), {2});
        ASSERT_TRUE(og.ok && oh.ok);
        expectG[i] = og.value;
        expectH[i] = oh.value;
    }
    int mismatches[2] = {0, 0};
    auto work = [&](const CompiledObject& object, const std::vector<float>& expect, int& bad) {
        std::vector<float> frame(object.frameSize + object.calleeFrameNeed);
        std::vector<int> flags(frame.size(), 1);
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < n; ++i) {
                const std::vector<float> x = point(i);
                std::copy(x.begin(), x.end(), frame.begin());
                frame[3] = 2;
                float result = 0.0f;
                RunError error;
                if (!EvaluateObject(object, frame.data(), flags.data(), result, error) ||
                    result != expect[i]) {
                    ++bad;
                }
            }
        }
    };
    std::atomic<bool> done{false};
    std::thread t1(work, std::cref(g), std::cref(expectG), std::ref(mismatches[0]));
    std::thread t2(work, std::cref(h), std::cref(expectH), std::ref(mismatches[1]));
    // Meanwhile the settings are written (with the values they have), as a settings dialog may.
    std::thread settings([&] {
        while (!done.load()) {
            SetEps(1e-6f);
            SetAlpha(0.0f);
        }
    });
    t1.join();
    t2.join();
    done = true;
    settings.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

// Two runs with different Eps and Alpha on two threads at once, point by point and by rows, each
// get what their own settings give, the called object's conditions and set operators and a
// built-in's zero test included, while the user's settings change to a third pair meanwhile.
TEST(EvaluatorThreads, EachRunKeepsItsOwnEpsAndAlpha)
{
    Compiled p(
        "g(x[3],a[1]){ if x[1] then r = 1 & 1; else r = 10; endif; g = r; }\n"
        "h(x[3],a[1]){ array c[3]; c = [0, 0, 0];\n"
        " h = g(x, a) + 100 * (1 | 0) + qvellipsoid(x, c, x[2], 1, 1); }\n");
    const CompiledObject& h = *p.Last();
    const EvalSettings runs[2] = {{1e-6f, 0.0f}, {0.01f, 1.0f}};
    const int n = 600;
    // x[1] and x[2] between 0.001 and 0.006: non-zero for the first run, zero for the second.
    auto point = [](int i) {
        const float v = 0.001f + 0.005f * static_cast<float>(i) / n;
        return std::vector<float>{v, v, 0.25f};
    };
    auto evaluate = [&](const EvalSettings& settings, int i, float& value) {
        std::vector<float> frame(h.frameSize + h.calleeFrameNeed, 0.0f);
        std::vector<int> flags(frame.size(), 1);
        const std::vector<float> x = point(i);
        std::copy(x.begin(), x.end(), frame.begin());
        RunError error;
        return EvaluateObject(h, frame.data(), flags.data(), settings, value, error);
    };
    std::vector<float> expect[2] = {std::vector<float>(n), std::vector<float>(n)};
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(evaluate(runs[r], i, expect[r][i]), 1);
        }
    }
    // The first run: g = 2 - sqrt(2), 1 | 0 = 2, an ellipsoid of semi-axis x[2]; the second:
    // g = 10, 1 | 0 = 1, and x[2] below Eps makes the ellipsoid's argument invalid.
    EXPECT_NEAR(expect[0][0], 2.0f - std::sqrt(2.0f) + 200.0f + (1.0f - 1.0f - 0.0625f), 1e-4f);
    EXPECT_EQ(expect[1][0], (10.0f + 100.0f) + kInvalidArgument);

    int mismatches[2] = {0, 0};
    auto work = [&](int r) {
        RowWorkspace rows;
        if (!rows.Init(h)) {
            ++mismatches[r];
            return;
        }
        std::vector<float> results(n);
        std::vector<int> ok(n);
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < n; ++i) {
                float value = 0.0f;
                mismatches[r] += !evaluate(runs[r], i, value) || value != expect[r][i];
            }
            for (int start = 0; start < n; start += kRowWidth) {
                const int m = std::min(kRowWidth, n - start);
                for (int c = 0; c < 3; ++c) {
                    for (int i = 0; i < m; ++i) {
                        rows.Input(c)[i] = point(start + i)[c];
                    }
                }
                std::fill(rows.Input(3), rows.Input(3) + m, 0.0f);
                EvaluateObjectRow(rows, m, runs[r], results.data() + start, ok.data() + start,
                                  nullptr);
            }
            for (int i = 0; i < n; ++i) {
                mismatches[r] += !ok[i] || results[i] != expect[r][i];
            }
        }
    };
    const float oldEps = GetEps();
    const float oldAlpha = GetAlpha();
    std::atomic<bool> done{false};
    std::thread user([&] {
        while (!done.load()) {
            SetEps(0.5f);
            SetAlpha(-0.5f);  // would make every set operator fail
        }
    });
    std::thread t1(work, 0);
    std::thread t2(work, 1);
    t1.join();
    t2.join();
    done = true;
    user.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    SetEps(oldEps);
    SetAlpha(oldAlpha);
}

}  // namespace
}  // namespace quarvel
