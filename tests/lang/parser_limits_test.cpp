// Limits a hostile source can push: nesting, code-tree height, chains of object calls and the
// sizes of one object, each at the limit and one past it.
#include <gtest/gtest.h>
#include <string>

#include "lang/limits.h"
#include "tests/lang/compile_helpers.h"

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

// The statements on line 2 of an object t(x[3], a[0]), the result on line 3.
std::string Body(const std::string& statements)
{
    return "t(x[3], a[0]) {\n" + statements + "\nt = 1; }";
}

const char kNested[] = "Expression is nested too deeply";

TEST(CompileLimits, NestingAndHeightAtTheLimitAndOnePast)
{
    const int n = kMaxNesting;
    const int h = kMaxExpressionHeight;
    struct Case
    {
        const char* name;
        std::string statements;
        std::string error;  // "" when the source compiles
    };
    const Case cases[] = {
        // Each parenthesis holds one level; the literal inside is a leaf of height 1.
        {"parentheses", "y = " + Repeat("(", n) + "1" + Repeat(")", n) + ";", ""},
        {"one parenthesis more", "y = " + Repeat("(", n + 1) + "1" + Repeat(")", n + 1) + ";",
         "2:" + std::to_string(5 + n) + ": " + kNested},
        // Each sign holds one level; the one past the limit is the error.
        {"signs", "y = " + Repeat("~", n) + "1;", ""},
        {"one sign more", "y = " + Repeat("~", n + 1) + "1;",
         "2:" + std::to_string(5 + n) + ": " + kNested},
        {"minus signs", "y = " + Repeat("- ", n - 1) + "1;", ""},
        // A chain of h - 1 operators has height h; the h-th operator is one too high.
        {"chain", "y = 1" + Repeat("+1", h - 1) + ";", ""},
        {"one term more", "y = 1" + Repeat("+1", h) + ";",
         "2:" + std::to_string(6 + 2 * (h - 1)) + ": " + kNested},
        // Each call holds one level; the call past the limit is the error.
        {"calls", "y = " + Repeat("sqrt(", n) + "1" + Repeat(")", n) + ";", ""},
        {"one call more", "y = " + Repeat("sqrt(", n + 1) + "1" + Repeat(")", n + 1) + ";",
         "2:" + std::to_string(5 + 5 * n) + ": " + kNested},
        {"indexes", "y = " + Repeat("x[", n - 1) + "1" + Repeat("]", n - 1) + ";", ""},
        // if holds a level too, so its condition has one less.
        {"not", "if " + Repeat("not ", n - 1) + "1 then endif;", ""},
        {"one not more", "if " + Repeat("not ", n) + "1 then endif;",
         "2:" + std::to_string(4 + 4 * (n - 1)) + ": " + kNested},
        {"conditions", "if " + Repeat("(", n - 1) + "1" + Repeat(")", n - 1) + " then endif;", ""},
        {"if", Repeat("if 1 then ", n) + "y = 1;" + Repeat(" endif;", n), ""},
        {"one if more", Repeat("if 1 then ", n + 1) + "y = 1;" + Repeat(" endif;", n + 1),
         "2:" + std::to_string(1 + 10 * n) + ": " + kNested},
        {"while", Repeat("while 1 loop ", n) + "y = 1;" + Repeat(" endloop;", n), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled r = Compile(Body(c.statements));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.FirstError(), c.error);
    }
}

TEST(CompileLimits, HugeNestingEndsInAnErrorAndRecovers)
{
    // Deep enough to overflow any stack if the parser or the code tree followed it.
    const int n = 100000;
    const std::string cases[] = {
        "y = " + Repeat("(", n) + ";",
        "y = " + Repeat("(", n) + "1" + Repeat(")", n) + ";",
        "y = " + Repeat("- ", n) + "1;",
        "y = " + Repeat("~", n) + "1;",
        "y = 1" + Repeat("+1", n) + ";",
        "y = 1" + Repeat("^1", n) + ";",
        "y = " + Repeat("sqrt(", n) + "1" + Repeat(")", n) + ";",
        "if " + Repeat("not ", n) + "1 then endif;",
        "if 1" + Repeat(" and 1", n) + " then endif;",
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
    Compiled r = Compile(Body("y = 1" + Repeat("+1", n) + "; z = $;"));
    EXPECT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.AllErrors(), "2:" + std::to_string(6 + 2 * (kMaxExpressionHeight - 1)) + ": " +
                                 kNested + "\n2:" + std::to_string(6 + 2 * n + 6) +
                                 ": Expression expected\n");
}

// Objects o0 .. oLast, each calling the one before it.
std::string CallChain(int last)
{
    std::string s = "o0(x[1], a[0]) { o0 = 1; }\n";
    for (int k = 1; k <= last; ++k) {
        s += "o" + std::to_string(k) + "(x[1], a[0]) { o" + std::to_string(k) + " = o" +
             std::to_string(k - 1) + "(x, a); }\n";
    }
    return s;
}

TEST(CompileLimits, CallDepth)
{
    Compiled r = Compile(CallChain(kMaxCallDepth));
    EXPECT_EQ(r.FirstError(), "");
    ASSERT_EQ(r.objects.size(), static_cast<size_t>(kMaxCallDepth + 1));
    const CompiledObject* o = r.objects.back().get();
    int depth = 0;
    while (!o->callees.empty()) {
        o = o->callees[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, kMaxCallDepth);

    // The call of the object one level too deep is reported at its name.
    r = Compile(CallChain(kMaxCallDepth + 1));
    const int line = kMaxCallDepth + 2;
    const int column = static_cast<int>(std::string("o65(x[1], a[0]) { o65 = ").size()) + 1;
    EXPECT_EQ(r.FirstError(), std::to_string(line) + ":" + std::to_string(column) +
                                  ": Object calls are nested too deeply");
    EXPECT_TRUE(r.objects.empty());
}

TEST(CompileLimits, FrameCells)
{
    struct Case
    {
        const char* name;
        std::string source;
        std::string error;
    };
    const std::string max = std::to_string(kMaxFrameCells);
    const std::string over = std::to_string(kMaxFrameCells + 1);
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

TEST(CompileLimits, WholeFrameOfACaller)
{
    // Each object has a frame of kMaxFrameCells cells and calls the one before: f4's whole frame
    // is exactly 4 * kMaxFrameCells; a caller of f4 needs more.
    const std::string locals = std::to_string(kMaxFrameCells - 1);
    std::string s = "f1(x[1], a[0]) { array b[" + locals + "]; f1 = 1; }\n";
    for (int k = 2; k <= 4; ++k) {
        s += "f" + std::to_string(k) + "(x[1], a[0]) { array b[" + locals + "]; f" +
             std::to_string(k) + " = f" + std::to_string(k - 1) + "(x, a); }\n";
    }
    // h's whole frame is two cells below the limit.
    s += "h(x[1], a[0]) { array b[" + std::to_string(kMaxFrameCells - 3) + "]; h = f3(x, a); }\n";
    Compiled r = Compile(s);
    ASSERT_EQ(r.FirstError(), "");
    EXPECT_EQ(r.objects[3]->frameSize + r.objects[3]->calleeFrameNeed, 4 * kMaxFrameCells);
    EXPECT_EQ(r.objects[4]->frameSize + r.objects[4]->calleeFrameNeed, 4 * kMaxFrameCells - 2);

    r = Compile(s + "g(x[1], a[0]) { g = f4(x, a); }\n");
    EXPECT_EQ(r.FirstError(), "6:21: Too many variables in object");
    // A local added after the call may push the whole frame over as well.
    r = Compile(s + "g(x[1], a[0]) { y = h(x, a); g = y; }\n");
    EXPECT_EQ(r.FirstError(), "");
    r = Compile(s + "g(x[1], a[0]) { y = h(x, a); z = 1; g = 1; }\n");
    EXPECT_EQ(r.FirstError(), "6:30: Too many variables in object");
}

TEST(CompileLimits, CodeWords)
{
    // "y = y;" is 4 words and no constant; "t = -y;" 4 more.
    const int statements = (kMaxCodeWords - 4) / 4;
    const std::string head = "t(x[1], a[0])\n{\n";
    std::string atLimit = head + Repeat("y = y;\n", statements) + "t = -y;\n}\n";
    Compiled r = Compile(atLimit);
    ASSERT_EQ(r.FirstError(), "");
    EXPECT_EQ(r.objects[0]->code.size(), static_cast<size_t>(kMaxCodeWords));

    std::string over = head + Repeat("y = y;\n", statements + 1) + "t = -y;\n}\n";
    r = Compile(over);
    EXPECT_EQ(r.AllErrors(), std::to_string(statements + 4) + ":3: Object is too long\n");
    EXPECT_TRUE(r.objects.empty());
}

TEST(CompileLimits, Constants)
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

TEST(CompileLimits, CopiesOfCopiesCannotExhaustMemory)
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
    EXPECT_STREQ(r.errors[0].message, "Object is too long");
    EXPECT_TRUE(r.objects.empty());
}

}  // namespace
}  // namespace quarvel
