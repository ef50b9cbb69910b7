// Code layout, positions, messages and error recovery of the compiler.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lang/builtin_table.h"
#include "tests/lang/compile_helpers.h"

namespace quarvel {
namespace {

using testing::CodeListing;
using testing::Compile;
using testing::Compiled;
using testing::ListFirst;

// Compares the code of the first object with a text listing. A line starts with the index of the
// statement's first word, and expressions are in postfix order. vN is a cell counted after x and
// a, while the offset in [size@offset] counts from the start of the frame. With x[3] and a[2], a
// is [2@3] and v0 is frame cell 5.
TEST(CompileLayout, StatementsAndExpressions)
{
    struct Case
    {
        const char* name;
        const char* source;
        // The leading indexes pin the length of each statement. "0 ASSIGN v0: #1 [3@0]" has three
        // words of its own, one for the constant and three for the array access, so the next
        // statement starts at 7.
        const char* listing;
    };
    // Jump targets are word indexes. In the if-else row a false condition goes to 19, the start of
    // the else part, and the then part ends with a jump over it to 23. The loop ends with a jump
    // back to its WHILE at 23, which tests the condition again and leaves to 37 when it is false.
    const Case cases[] = {
        {"result only", "t(x[3], a[0]) { t = 1; }", "0 RESULT: #1\n"},
        {"scalars get cells in order of first assignment, x and a their own",
         "t(x[3], a[2]) { p = x[1]; q = p * a[2]; t = q - p; }",
         "0 ASSIGN v0: #1 [3@0]\n"
         "7 ASSIGN v1: v0 #2 [2@3] *\n"
         "16 RESULT: v1 v0 -\n"},
        {"arrays: declarations first, initialisation, element assignment and access",
         "t(x[3], a[0]) { array b[2], c[3]; b = [1, -2]; c[x[1]] = b[+2]; s = 5; t = s; }",
         "0 INIT v0 2 #0\n"
         "4 SET v2[3]: #1 [3@0] = #2 pos [2@3]\n"
         "18 ASSIGN v5: #5\n"
         "22 RESULT: v5\n"},
        {"if with else, while",
         "t(x[1], a[0]) { y = 0; if x[1] > 0 then y = 1; else y = 2; endif;"
         " while y < 3 loop y = y + 1; endloop; t = y; }",
         "0 ASSIGN v0: #0\n"
         "4 IFELSE ->19: #1 [1@0] #0 >\n"
         "13 ASSIGN v0: #1\n"
         "17 JUMP 23\n"
         "19 ASSIGN v0: #2\n"
         "23 WHILE ->37: v0 #3 <\n"
         "29 ASSIGN v0: v0 #1 +\n"
         "35 JUMP 23\n"
         "37 RESULT: v0\n"},
        {"if without else; not binds to a factor, and/or left to right",
         "t(x[1], a[0]) { y = 1; if not y = 1 and y /= 2 or (y <= 0) then y = 2; endif; t = y; }",
         "0 ASSIGN v0: #1\n"
         "4 IF ->23: v0 not #1 = v0 #2 /= and v0 #0 <= or\n"
         "19 ASSIGN v0: #2\n"
         "23 RESULT: v0\n"},
        {"a scalar first assigned in a branch has its cell from the parse",
         "t(x[1], a[0]) { if x[1] > 0 then y = 1; endif; t = y; }",
         "0 IF ->13: #1 [1@0] #0 >\n"
         "9 ASSIGN v0: #1\n"
         "13 RESULT: v0\n"},
        {"relations chain; >= and < codes",
         "t(x[1], a[0]) { if 1 < 2 < 3 >= 0 then endif; t = 1; }",
         "0 IF ->10: #1 #2 < #3 < #0 >=\n"
         "10 RESULT: #1\n"},
        {"nested statements",
         "t(x[1], a[0]) { y = 0; while y < 2 loop if y = 1 then y = 5; endif; y = y + 1; endloop;"
         " t = y; }",
         "0 ASSIGN v0: #0\n"
         "4 WHILE ->28: v0 #2 <\n"
         "10 IF ->20: v0 #1 =\n"
         "16 ASSIGN v0: #5\n"
         "20 ASSIGN v0: v0 #1 +\n"
         "26 JUMP 4\n"
         "28 RESULT: v0\n"},
        {"precedence: signs bind tighter than ^, ^ left to right, set operators like + and -",
         "t(x[3], a[0]) { t = -x[1]^2 + 2^3^2 * ~x[2] / +x[3] - (1 - 2) & 3 | 4 \\ 5 @ 6; }",
         "0 RESULT: #1 [3@0] neg #2 ^ #2 #3 ^ #2 ^ #2 [3@0] ~ * #3 [3@0] pos / + #1 #2 - - #3 & "
         "#4 | #5 \\ #6 @\n"},
        {"a - b & c is (a - b) & c", "t(x[3], a[0]) { t = 1 - 2 & 3; }",
         "0 RESULT: #1 #2 - #3 &\n"},
        {"built-ins with real and array arguments",
         "t(x[3], a[2]) { array c[3]; c = [0, 0, 0];"
         " t = qvsphere(x, c, sqrt(a[1])) + max(1, 2) + qvsphere(a, x, 1); }",
         "0 INIT v0 3 #0\n"
         "4 RESULT: &[3@0] &[3@5] #1 [2@3] sqrt qvsphere #1 #2 max + &[2@3] &[3@0] #1 qvsphere "
         "+\n"},
        {"upper case is the same program", "T(X[3], A[0]) { Y = SQRT(X[1]); T = y; }",
         "0 ASSIGN v0: #1 [3@0] sqrt\n"
         "8 RESULT: v0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text must match exactly, so grouping is checked too. 2^3^2 is listed as #2 #3 ^ #2
        // ^, which is (2^3)^2 = 64 and not 2^9 = 512, and -x[1]^2 squares the negated value.
        EXPECT_EQ(ListFirst(c.source), c.listing);
    }
}

// Checks the sizes stored with an object: its dimensions, its frame, the room its callees need,
// its constants and its table of positions.
TEST(CompileLayout, FrameAndConstants)
{
    Compiled c = Compile("t(x[3], a[2]) { array b[4]; y = 1; z = 1; t = y + z; }");
    ASSERT_EQ(c.FirstError(), "");
    ASSERT_EQ(c.objects.size(), 1u);
    const CompiledObject& o = *c.objects[0];
    EXPECT_EQ(o.name, "t");
    EXPECT_EQ(o.xDim, 3);
    EXPECT_EQ(o.aDim, 2);
    // The terms are x, a, the array b and the two scalars y and z, 11 cells in all. A scalar takes
    // one cell however often it is used.
    EXPECT_EQ(o.frameSize, 3 + 2 + 4 + 2);
    EXPECT_EQ(o.calleeFrameNeed, 0);
    // Two equal literals are two entries.
    EXPECT_EQ(o.constants, (std::vector<float>{1.0f, 1.0f}));
    // Each code word has a line and a column, stored at 2 * i and 2 * i + 1. Code that adds a word
    // must add both, or all later positions shift.
    EXPECT_EQ(o.positions.size(), 2 * o.code.size());

    // Header sizes round halves upwards; 0 is a valid size.
    c = Compile("t(x[2.5], a[0.49]) { t = 1; }");
    ASSERT_EQ(c.FirstError(), "");
    EXPECT_EQ(c.objects[0]->xDim, 3);
    EXPECT_EQ(c.objects[0]->aDim, 0);
    // The size 1.5 is rounded to 2, so the frame is 3 + 0 + 2 = 5 cells.
    c = Compile("t(x[3], a[0]) { array b[1.5]; t = 1; }");
    ASSERT_EQ(c.FirstError(), "");
    EXPECT_EQ(c.objects[0]->frameSize, 5);
}

// Covers how calls are encoded, how callees are collected and copied, and how the frame room for
// nested calls is worked out.
TEST(CompileLayout, ObjectCallsAndCalleeCopies)
{
    CompiledObjectList library;
    CompileErrorList libraryErrors;
    // The library is compiled first, by the same function and with no library of its own. Its
    // object is then visible by name to the program below.
    ASSERT_EQ(CompileProgram("box(x[3], a[0]) { box = 1; }", library, libraryErrors, nullptr), 1);
    Compiled c = Compile(
        "ball(x[3], a[1]) { array q[2]; ball = a[1] - x[1]; }\n"
        "pair(x[3], a[0]) { array r[1], s[3]; r = [2];"
        " pair = ball(x, r) | box(s, a) & ball(1, 2) + ball(;, ~); }",
        &library);
    ASSERT_EQ(c.FirstError(), "");
    ASSERT_EQ(c.objects.size(), 2u);
    // In pair's frame x takes cells 0 to 2, r cell 3 and s cells 4 to 6. So ball(x, r) is listed
    // as call0(0,3). box(s, a) becomes call1(4,3): a has size 0 and its offset is the 3 cells of
    // x, the same as r's.
    const CompiledObject& pair = *c.objects[1];
    // Callees in order of first call, each once; an argument that is not a name is absent (-1).
    EXPECT_EQ(CodeListing(pair).Text(),
              "0 INIT v0 1 #0\n"
              "4 RESULT: call0(0,3) call1(4,3) | call0(-1,-1) & call0(-1,-1) +\n");
    // ball is called three times but has one entry, and the number after "call" in the listing is
    // the index into this list.
    ASSERT_EQ(pair.callees.size(), 2u);
    EXPECT_EQ(pair.callees[0]->name, "ball");
    EXPECT_EQ(pair.callees[1]->name, "box");
    EXPECT_EQ(pair.frameSize, 3 + 0 + 1 + 3);
    // The need is the largest value among the callees, not their sum: ball takes 6 cells and box
    // takes 3.
    EXPECT_EQ(pair.calleeFrameNeed, 3 + 1 + 2);  // ball's frame is larger than box's
    // The callees are deep copies, not the objects they came from.
    EXPECT_NE(pair.callees[0].get(), c.objects[0].get());
    EXPECT_NE(pair.callees[1].get(), library[0].get());
    // Equal contents at different addresses: the copy has the same code but is a separate object.
    EXPECT_EQ(pair.callees[0]->code, c.objects[0]->code);

    // A copy carries its own callees, recursively.
    c = Compile(
        "p(x[1], a[0]) { p = 1; }\n"
        "q(x[1], a[0]) { array b[5]; q = p(x, a); }\n"
        "r(x[1], a[0]) { r = q(x, a) + p(x, a); }");
    ASSERT_EQ(c.FirstError(), "");
    const CompiledObject& r = *c.objects[2];
    ASSERT_EQ(r.callees.size(), 2u);
    EXPECT_EQ(r.callees[0]->name, "q");
    // p appears twice in the result, once as r's own callee and once inside q. q's copy is
    // complete in itself and does not rely on r's list.
    ASSERT_EQ(r.callees[0]->callees.size(), 1u);
    EXPECT_EQ(r.callees[0]->callees[0]->name, "p");
    EXPECT_EQ(r.callees[0]->calleeFrameNeed, 1);
    // The need adds up along a chain of calls: q's frame is 1 + 0 + 5 = 6 cells and its call of p
    // needs 1 more. Calling p directly needs 1, so the chain through q decides.
    EXPECT_EQ(r.calleeFrameNeed, 6 + 1);  // q's frame and q's own need
}

// Pins the order in which a called name is looked up: first the definitions already finished in
// this program, then the library. The object being compiled is not visible to itself, so recursion
// is not possible.
TEST(CompileLayout, LibraryObjects)
{
    CompiledObjectList library;
    CompileErrorList errors;
    // The constants 5 and 7 serve as marks. Later checks read the constant of a callee to tell
    // which definition was copied.
    ASSERT_EQ(CompileProgram("t(x[3], a[0]) { t = 5; }\np(x[3], a[0]) { p = 7; }", library, errors,
                             nullptr),
              1);
    ASSERT_TRUE(errors.empty());

    // The object's own name calls the library object of that name.
    Compiled c = Compile("t(x[3], a[0]) { t = t(x, a) + 1; }", &library);
    ASSERT_EQ(c.FirstError(), "");
    ASSERT_EQ(c.objects.size(), 1u);  // library objects are not part of the program
    ASSERT_EQ(c.objects[0]->callees.size(), 1u);
    EXPECT_EQ(c.objects[0]->callees[0]->constants, std::vector<float>{5.0f});
    // Without the library it is an unknown name.
    EXPECT_EQ(Compile("t(x[3], a[0]) { t = t(x, a) + 1; }").FirstError(),
              "1:21: Unassigned identificator used in expression");

    // A definition earlier in the program comes before the library.
    c = Compile("p(x[3], a[0]) { p = 2; }\nq(x[3], a[0]) { q = p(x, a); }", &library);
    ASSERT_EQ(c.FirstError(), "");
    // The value 2 comes from the program's own p; the library's p would give 7.
    EXPECT_EQ(c.objects[1]->callees[0]->constants, std::vector<float>{2.0f});
    // A later definition is not visible.
    EXPECT_EQ(Compile("q(x[3], a[0]) { q = w(x, a); }\nw(x[3], a[0]) { w = 1; }").FirstError(),
              "1:21: Unassigned identificator used in expression");
}

// Each code word refers back to a place in the source, so that a later message about a word can
// name it. The words of a statement's head point to its = or its keyword, and the words of an
// expression point to the token they came from.
TEST(CompileLayout, Positions)
{
    Compiled c = Compile(
        "t(x[3], a[0])\n"
        "{\n"
        "  y = x[2] + 1;\n"
        "\tif y > 0 then\n"
        "    z = sqrt(y);\n"
        "  else z = 0; endif;\n"
        "  t = z;\n"
        "}\n");
    ASSERT_EQ(c.FirstError(), "");
    const CompiledObject& o = *c.objects[0];
    // The listing is checked first because the word indexes in the table below mean nothing if the
    // layout differs.
    ASSERT_EQ(CodeListing(o).Text(),
              "0 ASSIGN v0: #2 [3@0] #1 +\n"
              "9 IFELSE ->22: v0 #0 >\n"
              "15 ASSIGN v1: v0 sqrt\n"
              "20 JUMP 26\n"
              "22 ASSIGN v1: #0\n"
              "26 RESULT: v1\n");
    struct Word
    {
        int index;
        int line;
        int column;
    };
    // A selection of words, not every one. In y = x[2] + 1 the index 2 (column 9) comes before the
    // access to x (column 7), and the constant 1 (column 14) before the + (column 12), because
    // operands precede what uses them. The tab before "if" counts as one column. The jump over the
    // else part, word 20, is placed at "else".
    const Word words[] = {
        {0, 3, 5},  {2, 3, 5},  {3, 3, 9},  {4, 3, 7},   {6, 3, 7},   {7, 3, 14}, {8, 3, 12},
        {9, 4, 2},  {11, 4, 2}, {12, 4, 5}, {13, 4, 9},  {14, 4, 7},  {15, 5, 7}, {18, 5, 14},
        {19, 5, 9}, {20, 6, 3}, {21, 6, 3}, {22, 6, 10}, {25, 6, 12}, {26, 7, 5}, {28, 7, 7},
    };
    for (const Word& w : words) {
        SCOPED_TRACE(w.index);
        EXPECT_EQ(o.positions[2 * w.index], w.line);
        EXPECT_EQ(o.positions[2 * w.index + 1], w.column);
    }
}

// Covers the statements whose words come from several places in the source: array initialisation,
// element assignment, loops and calls. Listing and table work as in the test before it.
TEST(CompileLayout, PositionsOfLoopsArraysAndCalls)
{
    Compiled c = Compile(
        "f(x[3], a[0]) { f = 1; }\n"
        "t(x[3], a[0]) {\n"
        "array b[2];\n"
        "b = [-1, 2];\n"
        "b[1] = 3;\n"
        "while b[1] > 0 loop b[1] = b[1] - 1; endloop;\n"
        "t = f(x, 5) + qvsphere(x, b, 1);\n"
        "}\n");
    ASSERT_EQ(c.FirstError(), "");
    const CompiledObject& o = *c.objects[1];
    ASSERT_EQ(CodeListing(o).Text(),
              "0 INIT v0 2 #0\n"
              "4 SET v0[2]: #1 = #3\n"
              "11 WHILE ->34: #1 [2@3] #0 >\n"
              "20 SET v0[2]: #1 = #1 [2@3] #1 -\n"
              "32 JUMP 11\n"
              "34 RESULT: call0(0,-1) &[3@0] &[2@3] #1 qvsphere +\n");
    struct Word
    {
        int index;
        int line;
        int column;
    };
    // An element assignment has two expressions. Its first words and the index refer to the index
    // expression, then a further end word and the value refer to the value. In b[1] = 3 that is
    // column 3 for words 4 to 8 and column 8 for words 9 and 10.
    const Word words[] =
        {
            {0, 4, 7},   {3, 4, 7},  // array initialisation: the first number, not its sign
            {4, 5, 3},   {7, 5, 3},  // element assignment: the index expression
            {8, 5, 3},   {9, 5, 8},  // index; value end word and value at the value's first token
            {10, 5, 8},  {11, 6, 1},  {13, 6, 1},  {14, 6, 9},  {15, 6, 7},
            {17, 6, 7},  {18, 6, 14}, {19, 6, 12}, {20, 6, 23}, {23, 6, 23},
            {24, 6, 23}, {25, 6, 28}, {26, 6, 30}, {29, 6, 28}, {30, 6, 35},
            {31, 6, 33}, {32, 6, 38}, {33, 6, 38},  // the loop-back jump: the token ending the body
            {34, 7, 3},  {35, 7, 3},  {36, 7, 10},  // call: second argument, first argument, name
            {37, 7, 7},  {38, 7, 5},  {39, 7, 5},  {40, 7, 24}, {42, 7, 24},
            {43, 7, 27}, {46, 7, 30}, {47, 7, 15}, {48, 7, 13},
        };
    for (const Word& w : words) {
        SCOPED_TRACE(w.index);
        // Stops before reading past the end of the positions if the table names a word that the
        // code does not have.
        ASSERT_LT(2 * w.index + 1, static_cast<int>(o.positions.size()));
        EXPECT_EQ(o.positions[2 * w.index], w.line);
        EXPECT_EQ(o.positions[2 * w.index + 1], w.column);
    }
}

// The layout tests rely on the listing to show a wrongly patched end word, not to hang on it or
// read outside the code.
TEST(CompileLayout, ListingOfABrokenLayoutEnds)
{
    struct Case
    {
        const char* name;
        std::vector<int> code;
        const char* listing;
    };
    // The codes are written by hand. In the first row the end word at index 1 holds 1 and so
    // points at itself, in front of the expression it should close. In the second row the end of
    // the index is negative. Both must print a marker and stop.
    const Case cases[] = {
        {"an end word pointing backwards", {8, 1, 8, 0}, "0 RESULT: <bad end 1>\n"},
        {"an index end before the code", {3, 0, 1, -7, 99}, "0 SET v0[1]: <bad end -7>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledObject o;
        o.code = c.code;
        // Keeps the rule of two position entries for each code word, which also holds for compiled
        // objects.
        o.positions.assign(2 * o.code.size(), 1);
        o.constants = {1.0f};
        EXPECT_EQ(CodeListing(o).Text(), c.listing);
    }
}

// A statement line inside a body: the statements stand on line 3, the result on line 4.
std::string Body(const std::string& statements)
{
    // An error found at the first token after the statements is reported at 4:1, where the result
    // statement begins. "y = 1" without its semicolon is an example.
    return "t(x[3], a[1])\n{\n" + statements + "\nt = 1;\n}\n";
}

// Each row gives a source and the first message expected for it, with the position of the token at
// which parsing failed. An empty message means that the source compiles.
TEST(CompileMessages, FirstErrorWithItsPosition)
{
    const std::string f = "f(x[2], a[1]) { f = 1; }\n";
    struct Case
    {
        std::string source;
        const char* error;
    };
    // When the text ends too early, the position is the one just behind it: "t(x[3],a[1])" has 12
    // characters and fails at 1:13. An array initialisation must have exactly as many numbers as
    // the array has elements. For b[2] a single number fails at the ] where a comma is due, and a
    // third number fails at the comma before it.
    const Case cases[] = {
        // The top of a definition and its header.
        {"1", "1:1: Object name expected"},
        {"sqrt(x[3], a[0]) { sqrt = 1; }", "1:1: Object name expected"},
        {"t(x[3],a[0]){t=1;} T(x[3],a[0]){t=1;}", "1:20: Object name is not unique"},
        {"t x[3]", "1:3: Left parenthesis expected"},
        {"t(y[3]", "1:3: \"X\" expected"},
        {"t(x 3", "1:5: Left bracket expected"},
        {"t(x[y", "1:5: Real number expected"},
        {"t(x[-3", "1:5: Real number expected"},
        {"t(x[3)", "1:6: Right bracket expected"},
        {"t(x[3] a", "1:8: Comma expected"},
        {"t(x[3],b", "1:8: \"A\" expected"},
        {"t(x[3],a 1", "1:10: Left bracket expected"},
        {"t(x[3],a[]", "1:10: Real number expected"},
        {"t(x[3],a[1}", "1:11: Right bracket expected"},
        {"t(x[3],a[1]{", "1:12: Right parenthesis expected"},
        {"t(x[3],a[1]) t", "1:14: Left brace expected"},
        {"t(x[3],a[1])", "1:13: Left brace expected"},
        // Declarations.
        {Body("array 5;"), "3:7: Identifier expected"},
        {Body("array b 5;"), "3:9: Left bracket expected"},
        {Body("array b[c];"), "3:9: Real number expected"},
        {Body("array b[0.4];"), "3:9: Array size must be greater than zero"},
        {Body("array b[0];"), "3:9: Array size must be greater than zero"},
        {Body("array b[2;"), "3:10: Right bracket expected"},
        {Body("array b[2] c[1];"), "3:12: Semicolon expected"},
        {Body("array b[2], 3;"), "3:13: Identifier expected"},
        // Statements.
        {Body("y 1;"), "3:3: Assign mark expected"},
        {Body("y = 1"), "4:1: Semicolon expected"},
        {Body("y = 3 $ 4;"), "3:7: Semicolon expected"},
        {Body("y = 2--1;"), "4:1: Semicolon expected"},
        {Body("y = 3;\r"), "3:7: Object name expected"},
        {Body("array b[2]; b 1;"), "3:15: Left bracket or assign mark expected"},
        {Body("array b[2]; b[1 = 2;"), "3:17: Right bracket expected"},
        {Body("array b[2]; b[1] 2;"), "3:18: Assign mark expected"},
        {Body("array b[2]; b = 1;"), "3:17: Left bracket expected"},
        {Body("array b[2]; b = [1 2];"), "3:20: Comma expected"},
        {Body("array b[2]; b = [1];"), "3:19: Comma expected"},
        {Body("array b[2]; b = [1, 2, 3];"), "3:22: Right bracket expected"},
        {Body("array b[2]; b = [1, x];"), "3:21: Real number expected"},
        {Body("array b[2]; b = [1, - -2];"), "3:23: Real number expected"},
        {Body("array b[2]; b = [1, 2;"), "3:22: Right bracket expected"},
        {Body("array b[1]; array c[1];"), ""},
        {Body("y = 1; array c[1];"), "3:8: Object name expected"},
        {Body("x[1] = 2;"), "3:1: Object name expected"},
        {Body("if 1 y = 1; endif;"), "3:6: Reserved word \"then\" expected"},
        {Body("if 1 xor 0 then y = 1; endif;"), "3:6: Reserved word \"then\" expected"},
        {Body("if 1 then y = 1;"), "4:1: Reserved words \"else\" or \"endif\" expected"},
        {Body("if 1 then y = 1; else y = 2;"), "4:1: Reserved word \"endif\" expected"},
        {Body("if 1 then y = 1; endif"), "4:1: Semicolon expected"},
        {Body("if (1 + 2) * 3 > 0 then endif;"), "3:12: Reserved word \"then\" expected"},
        {Body("if ((1) then endif;"), "3:9: Right parenthesis expected"},
        {Body("while 1 y = 1;"), "3:9: Reserved word \"loop\" expected"},
        {Body("while 1 loop y = 1;"), "4:1: Reserved word \"endloop\" expected"},
        {Body("while 1 loop endloop"), "4:1: Semicolon expected"},
        {"t(x[3], a[0]) { if 1 then t = 1; endif; }",
         "1:27: Reserved words \"else\" or \"endif\" expected"},
        // Expressions.
        {Body("y = ;"), "3:5: Expression expected"},
        {Body("y = 1 + * 2;"), "3:9: Expression expected"},
        {Body("y = xor;"), "3:5: Expression expected"},
        {Body("y = (1 + 2;"), "3:11: Right parenthesis expected"},
        {Body("y = q;"), "3:5: Unassigned identificator used in expression"},
        {Body("y = x;"), "3:6: Left bracket expected"},
        {Body("y = a[1;"), "3:8: Right bracket expected"},
        {Body("array b[2]; y = b + 1;"), "3:19: Left bracket expected"},
        {Body("y = sqrt 1;"), "3:10: Left parenthesis expected"},
        {Body("y = sqrt(a, 1);"), "3:11: Left bracket expected"},
        {Body("y = max(1);"), "3:10: Comma expected"},
        {Body("y = max(1, 2, 3);"), "3:13: Right parenthesis expected"},
        {Body("y = sqrt();"), "3:10: Expression expected"},
        {Body("y = qvsphere(1, x, 2);"), "3:14: Error in function argument"},
        {Body("y = qvsphere(x[1], x, 2);"), "3:15: Comma expected"},
        {Body("y = qvsphere(q, x, 2);"), "3:14: Only array name expected"},
        {Body("z = 1; y = qvsphere(x, z, 2);"), "3:24: Only array name expected"},
        // Object calls.
        {f + Body("y = f(a, a);"), "4:7: Wrong number of elements in array"},
        {f + Body("array b[1]; y = f(b, a);"), "4:19: Wrong number of elements in array"},
        {f + Body("y = f(q, a);"), "4:7: Only array name expected"},
        {f + Body("y = f(1, q);"), "4:10: Only array name expected"},
        {f + Body("y = f($, a);"), "4:7: Only array name expected"},
        {f + Body("y = f x;"), "4:7: Left parenthesis expected"},
        {f + Body("y = f(1 a);"), "4:9: Comma expected"},
        {f + Body("y = f(1, 1;"), "4:11: Right parenthesis expected"},
        {f + Body("y = f(1, a) + f;"), "4:16: Left parenthesis expected"},
        {f + Body("y = f(1, 2);"), ""},
        // The result statement.
        {"t(x[3], a[0]) { t 1; }", "1:19: Assign mark expected"},
        {"t(x[3], a[0]) { t = 1 }", "1:23: Semicolon expected"},
        {"t(x[3], a[0]) { t = 1; ", "1:24: Right brace expected"},
        {"t(x[3], a[0]) { t = 1; ;", "1:24: Right brace expected"},
        {"t(x[3], a[0]) { y = 1; }", "1:24: Object name expected"},
        {"t(x[3], a[0]) { t = (1; }", "1:23: Right parenthesis expected"},
        {"t(x[3], a[0]) { t = 1; } 5", "1:26: Object name expected"},
        {"t(x[3], a[0]) {", "1:16: Object name expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Compiled r = Compile(c.source);
        // The status is 1 for sources with errors too, so it does not tell whether a source
        // compiled; the error list does.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.FirstError(), c.error);
        // In these rows a result has either objects or errors: one error is enough to leave the
        // object list empty.
        EXPECT_EQ(r.objects.empty(), !r.errors.empty());
    }
}

// A text without definitions is valid. An empty object list is therefore no sign of failure by
// itself, and callers have to look at the errors.
TEST(CompileMessages, EmptyAndCommentOnlyTextsCompileToNothing)
{
    for (const char* text : {"", "   \n\t\n", "-- just a note\n-- and another"}) {
        SCOPED_TRACE(text);
        Compiled c = Compile(text);
        EXPECT_EQ(c.status, 1);
        EXPECT_TRUE(c.objects.empty());
        EXPECT_TRUE(c.errors.empty());
    }
}

TEST(CompileRecovery, SeveralErrorsInOneBody)
{
    // Each failed statement is skipped from the token after the error up to its semicolon. When
    // the error is at the semicolon itself, the skip runs on to the next one.
    Compiled c = Compile(
        "t(x[3], a[0])\n"
        "{\n"
        "  y = 3 $ 4;\n"
        "  z = ;\n"
        "  w = $;\n"
        "  q 1;\n"
        "  u = sqrt(1, 2);\n"
        "  if 1 then v = (2; else v = 3; endif;\n"
        "  t = y;\n"
        "}\n"
        "next(x[1], a[0]) { next = $; }\n");
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(c.objects.empty());
    EXPECT_EQ(c.AllErrors(),
              "3:9: Semicolon expected\n"
              "4:7: Expression expected\n"
              "6:5: Assign mark expected\n"
              "7:13: Right parenthesis expected\n"
              "8:19: Right parenthesis expected\n");
}

// Recovery works inside the innermost statement list. After each error the endif and endloop still
// close their blocks, so one mistake does not set off further messages about the structure around
// it.
TEST(CompileRecovery, ErrorsInsideStatementListsOfIfAndWhile)
{
    Compiled c = Compile(
        "t(x[3], a[0]) {\n"
        "  y = 0;\n"
        "  while y < 3 loop\n"
        "    y = y + $;\n"
        "    if y then z = sqrt(1, 2); endif;\n"
        "  endloop;\n"
        "  t = y;\n"
        "}\n");
    EXPECT_EQ(c.AllErrors(),
              "4:13: Expression expected\n"
              "5:25: Right parenthesis expected\n");
    EXPECT_TRUE(c.objects.empty());
}

// Some errors are not followed by recovery. The sources hold further mistakes or definitions
// behind the point where compiling stops, and the exact error text shows that nothing after it is
// reported.
TEST(CompileRecovery, WhatEndsTheCompilationAtOnce)
{
    struct Case
    {
        const char* name;
        const char* source;
        const char* errors;
    };
    // In the fourth row y = $ is skipped, but a declaration cannot follow a statement, so "array"
    // is taken as the start of the result and fails at 1:24. In the last row the first object is
    // complete, yet the error in the second one empties the whole list.
    const Case cases[] = {
        {"a header error", "t(x[3] a[0]) { y = $; t = $; }", "1:8: Comma expected\n"},
        {"an error at the top of a definition", "t(x[3], a[0]) { t = 1; }\n; u(x[3], a[0]) {}",
         "2:1: Object name expected\n"},
        {"an error in the result statement", "t(x[3], a[0]) { t = $; y = $; }\nu $",
         "1:21: Expression expected\n"},
        {"the statements end before the result", "t(x[3], a[0]) { y = $; array b[1]; t = 1; }",
         "1:21: Expression expected\n1:24: Object name expected\n"},
        {"the first definition with errors", "t(x[3], a[0]) { y = $; t = 1; }\nu(x[3] a",
         "1:21: Expression expected\n"},
        {"a later definition", "t(x[3], a[0]) { t = 1; }\nu(x[3], a[0]) { u = $; }",
         "2:21: Expression expected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled r = Compile(c.source);
        EXPECT_EQ(r.status, 1);
        // Compares the complete list, one message to a line, so an extra message fails as well as
        // a missing one.
        EXPECT_EQ(r.AllErrors(), c.errors);
        EXPECT_TRUE(r.objects.empty());  // not even the definitions before the error
    }
}

// After a bad declaration the next one is still read as a declaration. The array d, declared after
// two errors, can be filled and used without a message.
TEST(CompileRecovery, DeclarationErrorsAreSkippedLikeStatements)
{
    Compiled c = Compile(
        "t(x[3], a[0]) {\n"
        "  array b[0];\n"
        "  array c 2;\n"
        "  array d[2];\n"
        "  d = [1, 2];\n"
        "  t = d[1];\n"
        "}\n");
    EXPECT_EQ(c.AllErrors(),
              "2:11: Array size must be greater than zero\n"
              "3:11: Left bracket expected\n");
}

// Whatever the input is, the compiler has to return with objects or with errors, and each error
// needs a message and a valid position. The test checks these rules and not particular messages.
TEST(CompileCompletes, AnyBytesGiveObjectsOrErrors)
{
    // A fixed pseudo-random stream: random byte strings and mutations of a valid program.
    const std::string base =
        "b(x[3], a[0]) { b = 1 - x[1]^2; }\n"
        "t(x[3], a[2]) { array c[3]; c = [0, -1, 2.5e1]; i = 1;\n"
        "  while i <= 3 loop c[i] = c[i] + a[1] * x[i]; i = i + 1; endloop;\n"
        "  if not (c[1] > 0 or c[2] /= 0) then r = b(x, 0); else r = qvsphere(x, c, 1); endif;\n"
        "  t = r & ~max(c[1], -c[2]) | sqrt(abs(c[3])) \\ b(c, 7); }\n";
    // The base must compile; otherwise the mutations would all start from a text that already has
    // an error.
    ASSERT_EQ(Compile(base).FirstError(), "");
    // The fixed seed makes each run produce the same 3000 texts, so a failure can be repeated.
    unsigned state = 12345;
    auto next = [&state]() {
        // Unsigned arithmetic wraps around by definition, which this kind of generator relies on.
        // The next line returns bits 16 to 30, since the low bits of such a sequence repeat after
        // short periods. The results lie between 0 and 32767.
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    const char alphabet[] = "()[]{},;=^+-~*/&|\\@<>\". \n\t0123456789eExaXAifthenlsdwopr$\r\x80";
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Even rounds build a random text of 0 to 199 characters and odd rounds change the valid
        // program. Of the even rounds, those divisible by 4 use arbitrary bytes and the others use
        // the alphabet, whose characters get past the lexer more often.
        if (i % 2 == 0) {
            const int length = static_cast<int>(next() % 200);
            for (int k = 0; k < length; ++k) {
                // 1 + next() % 255 lies between 1 and 255, so no zero byte gets in, which would
                // end the text early. The size minus 1 leaves out the terminating zero of the
                // alphabet.
                text += (i % 4 == 0) ? static_cast<char>(1 + next() % 255)
                                     : alphabet[next() % (sizeof alphabet - 1)];
            }
        } else {
            text = base;
            const int edits = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < edits; ++k) {
                // The remainder needs a text that is not empty, which the check at the end of each
                // edit keeps true.
                const size_t at = next() % text.size();
                switch (next() % 3) {
                    case 0:
                        // Removes 1 to 8 characters. erase stops at the end of the string, so a
                        // position near the end is fine.
                        text.erase(at, 1 + next() % 8);
                        break;
                    case 1:
                        text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]);
                        break;
                    default:
                        text[at] = alphabet[next() % (sizeof alphabet - 1)];
                        break;
                }
                if (text.empty()) {
                    text = "x";
                }
            }
        }
        Compiled c = Compile(text);
        // The text is printed on failure because the round number alone does not show the input. A
        // failed ASSERT also ends the test at the first bad text.
        ASSERT_EQ(c.status, 1) << text;
        ASSERT_TRUE(c.objects.empty() || c.errors.empty()) << text;
        for (const CompileError& e : c.errors) {
            ASSERT_NE(e.message, nullptr);
            ASSERT_GE(e.line, 1);
            ASSERT_GE(e.column, 1);
        }
        for (const CompiledObjectPtr& o : c.objects) {
            // Mutated programs that still compile must keep the pairing of code words and
            // positions as well.
            ASSERT_EQ(o->positions.size(), 2 * o->code.size());
        }
    }
}

}  // namespace
}  // namespace quarvel
