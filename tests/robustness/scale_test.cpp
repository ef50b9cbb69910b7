// Valid programs at the scale a script writing a model produces: long operator chains, deep
// chains of object calls and large arrays compile and evaluate (per point and as a row), also on
// a worker thread's stack, and give exact values.
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>

#include "lang/limits.h"
#include "lang/row_evaluator.h"
#include "tests/lang/compile_helpers.h"
#include "tests/robustness/robustness_util.h"

namespace quarvel {
namespace {

using testing::Compile;
using testing::Compiled;

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Runs f on a thread of its own with a stack of the given size.
void OnWorkerStack(size_t stackBytes, const std::function<void()>& f)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The stack of a thread that evaluates: a polygonizer worker (std::thread) and the render worker
// (QThread) get the default of 8 MiB. An object call costs about 0.3 KB of it per point and
// 1.2 KB per row (1.6 KB and 5.7 KB under ASan), so the deepest chain of calls fits.
constexpr size_t kWorkerStack = 8u << 20;

// Evaluates object at the points (x[] then a[] of each) per point and as one row; both must
// succeed with the expected values.
void ExpectValues(const CompiledObject& object, const std::vector<std::vector<float>>& points,
                  const std::vector<float>& expected)
{
    for (size_t p = 0; p < points.size(); ++p) {
        float result = 0;
        RunError error;
        ASSERT_EQ(testing::Evaluate(object, points[p], result, &error), nullptr)
            << error.line << ":" << error.column;
        EXPECT_EQ(result, expected[p]) << "point " << p;
    }
    RowWorkspace workspace;
    if (workspace.Init(object) == 0) {
        return;  // too large for rows: its points go one by one, as above
    }
    // The points repeated over eight lanes at least: rows of fewer than four go one by one.
    const size_t lanes = std::max<size_t>(8, points.size());
    for (int c = 0; c < workspace.InputCells(); ++c) {
        for (size_t j = 0; j < lanes; ++j) {
            workspace.Input(c)[j] = points[j % points.size()][static_cast<size_t>(c)];
        }
    }
    std::vector<float> results(kRowWidth);
    std::vector<int> ok(kRowWidth);
    ASSERT_EQ(
        EvaluateObjectRow(workspace, static_cast<int>(lanes), results.data(), ok.data(), nullptr),
        1);
    for (size_t j = 0; j < lanes; ++j) {
        EXPECT_EQ(ok[j], 1) << "row lane " << j;
        EXPECT_EQ(results[j], expected[j % points.size()]) << "row lane " << j;
    }
}

TEST(Scale, LongOperatorChains)
{
    const int n = 100000;
    struct Case
    {
        const char* name;
        std::string source;
        std::vector<std::vector<float>> points;
        std::vector<float> expected;
    };
    // Every partial sum is an integer below 2^24, so each chain has an exact value.
    const Case cases[] = {
        {"sum of literals",
         "o(x[1],a[0]) { o = 1" + Repeat(" + 1", n - 1) + "; }",
         {{0.0f}},
         {static_cast<float>(n)}},
        {"sum of elements",
         "o(x[1],a[0]) { o = x[1]" + Repeat(" + x[1]", n - 1) + "; }",
         {{1.0f}, {2.0f}, {-3.0f}},
         {static_cast<float>(n), 2.0f * n, -3.0f * n}},
        {"sum of locals in a statement",
         "o(x[1],a[0]) { v = x[1]; s = v" + Repeat(" - v + v", n / 20) + "; o = s; }",
         {{7.0f}},
         {7.0f}},
        {"union of spheres",
         "o(x[3],a[0]) { array c[3]; c = [0, 0, 0]; o = qvsphere(x, c, 1)" +
             Repeat(" | qvsphere(x, c, 1)", 3999) + "; }",
         {{2.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 1.0f}},
         {}},
        {"and chain in a condition",
         "o(x[1],a[0]) { t = 0; if x[1] > 0" + Repeat(" and x[1] > 0", n / 10) +
             " then t = 1; endif; o = t; }",
         {{1.0f}, {-1.0f}},
         {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled r = Compile(c.source);
        ASSERT_EQ(r.FirstError(), "");
        ASSERT_EQ(r.objects.size(), 1u);
        std::vector<float> expected = c.expected;
        if (expected.empty()) {
            // Outside the spheres the union of 4000 stays finite; it must agree with the same
            // union folded one operator at a time by a loop.
            for (const std::vector<float>& point : c.points) {
                Compiled one = Compile(
                    "o(x[3],a[0]) { array c[3]; c = [0, 0, 0]; s = "
                    "qvsphere(x, c, 1); i = 1; while i < 4000 loop s = s | "
                    "qvsphere(x, c, 1); i = i + 1; endloop; o = s; }");
                ASSERT_EQ(one.FirstError(), "");
                float v = 0;
                ASSERT_EQ(testing::Evaluate(*one.objects[0], point, v), nullptr);
                expected.push_back(v);
            }
        }
        OnWorkerStack(kWorkerStack, [&] { ExpectValues(*r.objects[0], c.points, expected); });
    }
}

// o1 returns x[1] + a[1]; oK returns o(K-1)(x, a) + 1.
std::string CallChain(int length)
{
    std::string text = "o1(x[1],a[1]) { o1 = x[1] + a[1]; }\n";
    for (int k = 2; k <= length; ++k) {
        const std::string name = "o" + std::to_string(k);
        text += name + "(x[1],a[1]) { " + name + " = o" + std::to_string(k - 1) + "(x, a) + 1; }\n";
    }
    return text;
}

TEST(Scale, ChainOfAThousandObjects)
{
    const int n = 1000;
    Compiled r = Compile(CallChain(n));
    ASSERT_EQ(r.FirstError(), "");
    ASSERT_EQ(r.objects.size(), static_cast<size_t>(n));
    const CompiledObject& top = *r.objects.back();
    EXPECT_EQ(top.plan.callDepth, n);
    std::vector<std::vector<float>> points;
    std::vector<float> expected;
    for (int p = 0; p < 3; ++p) {
        points.push_back({static_cast<float>(p) - 3.0f, 0.5f});
        expected.push_back(static_cast<float>(p) - 2.5f + (n - 1));
    }
    OnWorkerStack(kWorkerStack, [&] { ExpectValues(top, points, expected); });

    // A failure deep down is reported in the innermost object, at its own position.
    Compiled failing =
        Compile("o1(x[1],a[1]) { o1 = x[1] / a[1]; }\n" + CallChain(n).substr(CallChain(1).size()));
    ASSERT_EQ(failing.FirstError(), "");
    float result = 0;
    RunError error;
    EXPECT_STREQ(testing::Evaluate(*failing.objects.back(), {1.0f, 0.0f}, result, &error),
                 "Division by zero");
    EXPECT_EQ(error.line, 1);
    EXPECT_EQ(error.column, 27);
}

TEST(Scale, ArrayOfAMillionCells)
{
    // Filled by a loop, then read back at points chosen by x[1]; the last cell included.
    const char source[] =
        "o(x[1],a[0]) {\n"
        "  array b[1000000];\n"
        "  i = 1;\n"
        "  while i <= 1000000 loop b[i] = 3 * i; i = i + 1; endloop;\n"
        "  o = b[x[1]] + b[1000000];\n"
        "}\n";
    Compiled r = Compile(source);
    ASSERT_EQ(r.FirstError(), "");
    ExpectValues(*r.objects[0], {{1.0f}, {777777.0f}},
                 {3.0f + 3000000.0f, 3.0f * 777777 + 3000000.0f});
    float result = 0;
    EXPECT_STREQ(testing::Evaluate(*r.objects[0], {1000001.0f}, result),
                 "Array index out of range");

    // An initialisation of 10^5 constants, and a table as large as a source file allows.
    std::string table = "t(x[1],a[0]) { array b[100000]; b = [";
    for (int i = 1; i <= 100000; ++i) {
        table += std::to_string(i) + (i < 100000 ? "," : "];");
    }
    table += " t = b[x[1]]; }";
    r = Compile(table);
    ASSERT_EQ(r.FirstError(), "");
    ExpectValues(*r.objects[0], {{1.0f}, {54321.0f}, {100000.0f}}, {1.0f, 54321.0f, 100000.0f});
}

// Sources as large as a script writes them: many objects, each calling the one before or not.
TEST(Scale, HundredThousandObjects)
{
    const int n = 100000;
    std::string independent;
    for (int k = 1; k <= n; ++k) {
        const std::string name = "o" + std::to_string(k);
        independent += name + "(x[1],a[0]) { " + name + " = x[1] + " + std::to_string(k) + "; }\n";
    }
    Compiled r = Compile(independent);
    ASSERT_EQ(r.FirstError(), "");
    ASSERT_EQ(r.objects.size(), static_cast<size_t>(n));
    float result = 0;
    ASSERT_EQ(testing::Evaluate(*r.objects.back(), {0.5f}, result), nullptr);
    EXPECT_EQ(result, 0.5f + n);

    // A chain that long only a hostile file writes: refused where it passes the depth limit, at
    // the call's name, after the compiler copied no more than that limit allows.
    std::string chain = CallChain(n);
    r = Compile(chain);
    const std::string last = "o" + std::to_string(kMaxCallDepth + 2);
    const int column = static_cast<int>((last + "(x[1],a[1]) { " + last + " = ").size()) + 1;
    EXPECT_EQ(r.FirstError(), std::to_string(kMaxCallDepth + 2) + ":" + std::to_string(column) +
                                  ": Object calls are nested too deeply");
    EXPECT_TRUE(r.objects.empty());
}

}  // namespace
}  // namespace quarvel
