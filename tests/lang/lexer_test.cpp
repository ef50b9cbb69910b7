/*
 * Checks how source text is cut into tokens: kinds, folded lexemes, lines and columns, numeric
 * values, length limits and what follows a bad lexeme. Many checks go through a helper that runs
 * NextToken over a whole string and copies out each result, because one Lexer object holds both
 * the scan position and the latest token. Successive calls of one scan therefore need the same
 * text and the same Lexer, and a fresh Lexer starts again at the beginning. The tests of limits,
 * comments and the end of text call the lexer directly, to read its fields between calls.
 */
#include "lang/lexer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lang/builtin_table.h"

namespace quarvel {
namespace {

// A snapshot of the Lexer fields after one call. The lexeme is held as a std::string, so it stays
// valid when the next call overwrites the Lexer.
struct Token
{
    int kind;
    int line;
    int column;
    std::string lexeme;
    float number;
};

// Every token of text up to (not including) the end of text.
std::vector<Token> Scan(const std::string& text)
{
    Lexer lx;
    std::vector<Token> tokens;
    while (NextToken(text.c_str(), lx) != kTokEnd) {
        tokens.push_back({lx.kind, lx.tokenLine, lx.tokenColumn, lx.lexeme, lx.number});
        // A token takes at least one character, so n characters give at most n tokens. The check
        // stops a lexer that stands still from looping forever and filling memory.
        if (tokens.size() > text.size() + 1) {
            ADD_FAILURE() << "the lexer does not advance";
            break;
        }
    }
    return tokens;
}

// Reduces a scan to its kinds, so that one vector comparison checks the number, the order and the
// kind of the tokens together. Error tokens are included.
std::vector<int> Kinds(const std::string& text)
{
    std::vector<int> kinds;
    for (const Token& t : Scan(text)) {
        kinds.push_back(t.kind);
    }
    return kinds;
}

// Operators are matched longest first: "<=>=</" is cut into <=, >=, < and /, while "<>" has no
// combined form and stays two tokens.
TEST(Lexer, PunctuationAndOperators)
{
    struct Case
    {
        const char* text;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {"( ) [ ] { } , ;",
         {kTokLeftParen, kTokRightParen, kTokLeftBracket, kTokRightBracket, kTokLeftBrace,
          kTokRightBrace, kTokComma, kTokSemicolon}},
        {"= /= < <= > >= ^",
         {kTokAssign, kTokNotEqual, kTokLess, kTokLessEqual, kTokGreater, kTokGreaterEqual,
          kTokPower}},
        {"+ - ~ * / & | \\ @",
         {kTokPlus, kTokMinus, kTokTilde, kTokTimes, kTokDivide, kTokIntersection, kTokUnion,
          kTokSubtraction, kTokProduct}},
        // Two-character operators need no blanks; a lone / or < stays one token.
        {"a/=b", {kTokA, kTokNotEqual, kTokIdentifier}},
        {"<=>=</", {kTokLessEqual, kTokGreaterEqual, kTokLess, kTokDivide}},
        {"<>", {kTokLess, kTokGreater}},
        // Two minus signs always start a comment, up to the end of the line.
        {"y = 2--1;\nz", {kTokIdentifier, kTokAssign, kTokNumber, kTokIdentifier}},
        {"- -", {kTokMinus, kTokMinus}},
        {"-- only a comment", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Kinds(c.text), c.kinds);
    }
}

// A reserved word or built-in name counts when the whole word matches, whatever its case. So "xa"
// and "arrays" are plain identifiers although they begin with x and array.
TEST(Lexer, WordsAreFoldedAndClassified)
{
    struct Case
    {
        const char* text;
        int kind;
        const char* lexeme;
    };
    const Case cases[] = {
        {"array", kTokArray, "array"},
        {"IF", kTokIf, "if"},
        {"Then", kTokThen, "then"},
        {"else", kTokElse, "else"},
        {"endif", kTokEndif, "endif"},
        {"While", kTokWhile, "while"},
        {"loop", kTokLoop, "loop"},
        {"ENDLOOP", kTokEndloop, "endloop"},
        {"and", kTokAnd, "and"},
        {"Or", kTokOr, "or"},
        {"not", kTokNot, "not"},
        {"xor", kTokXor, "xor"},
        {"x", kTokX, "x"},
        {"X", kTokX, "x"},
        {"A", kTokA, "a"},
        {"Sqrt", kTokBuiltin, "sqrt"},
        {"QVSPHERE", kTokBuiltin, "qvsphere"},
        {"MyBall_2", kTokIdentifier, "myball_2"},
        {"xa", kTokIdentifier, "xa"},
        {"arrays", kTokIdentifier, "arrays"},
        {"_x", kTokError, ""},  // a word starts with a letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Token> t = Scan(c.text);
        ASSERT_GE(t.size(), 1u);
        EXPECT_EQ(t[0].kind, c.kind);
        // The lexeme and the token count are checked for good words. After the error in "_x"
        // scanning goes on, so that row may give more than one token.
        if (c.kind != kTokError) {
            EXPECT_EQ(t[0].lexeme, c.lexeme);
            EXPECT_EQ(t.size(), 1u);
        }
    }
    Lexer lx;
    ASSERT_EQ(NextToken("Atan2", lx), kTokBuiltin);
    // The exact index is pinned because it identifies the built-in; a shift in the numbering shows
    // up here.
    EXPECT_EQ(lx.builtinIndex, 18);
    // The assignment inside the argument resets lx and passes that same object on, so the result
    // can be read from it below. Without the reset the scan would start behind the five characters
    // of "Atan2".
    ASSERT_EQ(NextToken("qvbsplinevolume", lx = Lexer{}), kTokBuiltin);
    EXPECT_EQ(lx.builtinIndex, 65);
}

TEST(Lexer, PositionsCountTabsAsOneColumnAndLinesFromOne)
{
    std::vector<Token> t = Scan("ab\t=  1;\n\n\t x -- note\n  }");
    ASSERT_EQ(t.size(), 6u);
    const int expected[][2] = {{1, 1}, {1, 4}, {1, 7}, {1, 8}, {3, 3}, {4, 3}};
    for (size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].line, expected[i][0]);
        EXPECT_EQ(t[i].column, expected[i][1]);
    }
    // A token's columns advance the column of what follows.
    t = Scan("<=>=qvsphere\"s\"5");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[1].column, 3);
    EXPECT_EQ(t[2].column, 5);
    EXPECT_EQ(t[3].column, 13);
    EXPECT_EQ(t[4].column, 16);
}

// A number may lack digits on one side of the point. Values too large for a float become infinity
// and values too small become zero, and neither is an error, even when the exponent itself has
// eleven digits.
TEST(Lexer, ValidNumbers)
{
    struct Case
    {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"0", 0.0f},
        {"7", 7.0f},
        {"0.25", 0.25f},
        {".25", 0.25f},
        {"25.", 25.0f},
        {"2.5e3", 2500.0f},
        {"2.5E+3", 2500.0f},
        {"4e-12", 4e-12f},
        {"16777217", 16777216.0f},  // rounded to single precision on the way
        {"1e10", 1e10f},
        {"5.e1", 50.0f},
        {"0e5", 0.0f},
        {"1e99", INFINITY},
        {"1e-99", 0.0f},
        {"0.5", 0.5f},
        {"1e99999999999", INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Token> t = Scan(c.text);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].kind, kTokNumber);
        // This comparison allows a difference of a few units in the last place, and two equal
        // infinities pass it.
        EXPECT_FLOAT_EQ(t[0].number, c.value);
    }
    // Digits accumulate in single precision: 0.1 + 0.02 + 0.003 in floats.
    std::vector<Token> t = Scan("0.123");
    float expected = 0.0f + 1.0f / 10.0f;
    expected = expected + 2.0f / 100.0f;
    expected = expected + 3.0f / 1000.0f;
    // Compared exactly on purpose: the tolerant comparison used above would also accept a sum
    // rounded in another order.
    EXPECT_EQ(t[0].number, expected);
}

// Three rules are covered: no leading zero before further digits of the whole part, no exponent
// that starts with zero, and at least one digit in the mantissa and in the exponent. A lone zero
// as in "0e5" is valid, but "1e0" is not.
TEST(Lexer, BadNumbersAreErrorTokens)
{
    const char* cases[] = {"007", "05", ".", "1e", "1e+", "1e0", "1e-05", "2.5E05", ".e3"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::vector<Token> t = Scan(c);
        ASSERT_GE(t.size(), 1u);
        EXPECT_EQ(t[0].kind, kTokError);
        EXPECT_EQ(t[0].column, 1);
    }
    // A number is never signed: the sign is an operator of its own.
    EXPECT_EQ(Kinds("-5"), (std::vector<int>{kTokMinus, kTokNumber}));
    // Scanning goes on behind what the bad number consumed.
    EXPECT_EQ(Kinds("1e;"), (std::vector<int>{kTokError, kTokSemicolon}));
}

// The limits are 256 characters for a word, 255 for a string without its quotes and 256 for a
// comment without its dashes. Each is tried at the limit and one past it.
TEST(Lexer, LengthLimits)
{
    struct Case
    {
        std::string text;
        int firstKind;
        size_t lexemeLength;
    };
    const std::string w256(256, 'w');
    const std::string s255(255, 's');
    const std::string c256(256, 'c');
    // A comment within the limit is skipped, so NextToken reports the end of text. One character
    // more and it comes back as an error token.
    const Case cases[] = {
        {w256, kTokIdentifier, 256},
        {w256 + "w", kTokError, 0},
        {"\"" + s255 + "\"", kTokString, 255},
        {"\"" + s255 + "s\"", kTokError, 0},
        {"--" + c256, kTokEnd, 0},
        {"--" + c256 + "c", kTokError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        Lexer lx;
        EXPECT_EQ(NextToken(c.text.c_str(), lx), c.firstKind);
        if (c.firstKind != kTokError && c.firstKind != kTokEnd) {
            EXPECT_EQ(static_cast<size_t>(lx.lexemeLength), c.lexemeLength);
            // Measures up to the first zero byte, so together with the line above it shows that
            // the lexeme is terminated exactly at lexemeLength.
            EXPECT_EQ(std::string(lx.lexeme).size(), c.lexemeLength);
        }
    }
    // The comment token itself carries its body, though NextToken never returns it.
    Lexer lx;
    std::string comment = "--" + c256 + "\nx";
    EXPECT_EQ(ScanToken(comment.c_str(), lx), kTokComment);
    EXPECT_EQ(lx.lexemeLength, 256);
    // The second call continues with the same lx behind the line feed that ended the comment.
    EXPECT_EQ(ScanToken(comment.c_str(), lx), kTokX);
    EXPECT_EQ(lx.tokenLine, 2);
}

TEST(Lexer, WhatFollowsALexicalError)
{
    // An overlong word: the error token, then the rest of the word.
    std::vector<Token> t = Scan(std::string(257, 'q') + " y");
    // The error token takes 256 of the 257 letters, the last q becomes a word of its own at column
    // 257, and y follows.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].kind, kTokError);
    EXPECT_EQ(t[1].kind, kTokIdentifier);
    EXPECT_EQ(t[1].lexeme, "q");
    EXPECT_EQ(t[1].column, 257);
    // An unterminated string ends at the line feed; scanning resumes on the next line.
    t = Scan("\"open\nx");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, kTokError);
    EXPECT_EQ(t[1].kind, kTokX);
    EXPECT_EQ(t[1].line, 2);
    // An overlong string or comment is one bad lexeme up to its end on that line.
    t = Scan("\"" + std::string(300, 's') + "\" ;");
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.back().kind, kTokSemicolon);
    t = Scan("--" + std::string(300, 'c') + "\n;");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, kTokError);
    EXPECT_EQ(t[0].column, 1);
    EXPECT_EQ(t[1].line, 2);
    // Unrecognised characters are consumed one at a time.
    t = Scan("y = 3 $ 4;");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[3].kind, kTokError);
    EXPECT_EQ(t[3].column, 7);
    EXPECT_EQ(t[4].kind, kTokNumber);
}

TEST(Lexer, UnrecognisedCharactersAreErrorTokens)
{
    const std::string cases[] = {
        "\r", "!",        "#",    "$",    "%",    "'",    ":",
        "?",  "`",        "\x7f", "\x80", "\xff", "\x01", std::string("\v"),
        "\f", "\xe9t\xe9"};
    for (const std::string& c : cases) {
        // The byte value is traced because many of these characters don't print. The cast to
        // unsigned char keeps "\x80" from showing as a negative number where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c[0])));
        std::vector<Token> t = Scan(c);
        // The last string holds three characters, so more than one token is allowed. Carriage
        // return, vertical tab and form feed are in the list because they don't count as blanks.
        ASSERT_GE(t.size(), 1u);
        EXPECT_EQ(t[0].kind, kTokError);
    }
}

// Calling again at the end is allowed and repeats the same answer. The offset stays 2, on the
// terminating zero, so the lexer does not run beyond the text.
TEST(Lexer, EndOfTextDoesNotAdvance)
{
    const char* text = "x\n";
    Lexer lx;
    EXPECT_EQ(NextToken(text, lx), kTokX);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(NextToken(text, lx), kTokEnd);
        EXPECT_EQ(lx.offset, 2);
        EXPECT_EQ(lx.tokenLine, 2);
        EXPECT_EQ(lx.tokenColumn, 1);
    }
}

}  // namespace
}  // namespace quarvel
