// The Quarvel scanner: a hand-written lexer over one NUL-terminated buffer of 8-bit characters
// whose lines end in a single line feed. The parser pulls one token at a time; there is no token
// list. Every token records the line and column where it starts (both counted from 1; a tab is one
// column), and those positions travel with the generated code into compile and run-time errors.
//
// The lexer never reports an error itself: every lexical error is the error token, which no
// grammar rule accepts, so the parser reports what it expected at that position.
#pragma once

namespace quarvel {

// Token kinds. The parser compares kinds, never texts.
enum TokenKind : int {
    // Keywords. "xor" is reserved: recognised, but no grammar rule accepts it.
    kTokArray,
    kTokIf,
    kTokThen,
    kTokElse,
    kTokEndif,
    kTokWhile,
    kTokLoop,
    kTokEndloop,
    kTokAnd,
    kTokOr,
    kTokNot,
    kTokXor,
    kTokX,             // the coordinate array "x"
    kTokA,             // the parameter array "a"
    kTokBuiltin,       // name of a built-in function; builtinIndex holds its row
    kTokIdentifier,    // any other word, in lower case in lexeme
    kTokNumber,        // unsigned decimal number; value in number
    kTokString,        // text between double quotes, in lexeme without the quotes
    kTokAssign,        // =  (assignment, or equality in a condition)
    kTokNotEqual,      // /=
    kTokLess,          // <
    kTokLessEqual,     // <=
    kTokGreater,       // >
    kTokGreaterEqual,  // >=
    kTokPower,         // ^
    kTokPlus,          // +
    kTokMinus,         // -
    kTokTilde,         // ~
    kTokTimes,         // *
    kTokDivide,        // /
    kTokIntersection,  // &
    kTokUnion,         // |
    kTokSubtraction,   // backslash
    kTokProduct,       // @
    kTokLeftParen,
    kTokRightParen,
    kTokLeftBracket,
    kTokRightBracket,
    kTokLeftBrace,
    kTokRightBrace,
    kTokComma,
    kTokSemicolon,
    kTokComment,  // "--" to the end of the line; never returned by NextToken
    kTokEnd,      // the terminating NUL
    kTokError,    // any lexical error
};

// The reserved words: kTokArray .. kTokXor.
inline bool IsKeywordToken(int kind)
{
    return kind >= kTokArray && kind <= kTokXor;
}

// Longest identifier or comment body, in characters; a string holds at most one less.
inline constexpr int kMaxLexemeLength = 256;

// Scanner state, one per compilation. Start it value-initialised: line 1, column 1, offset 0.
struct Lexer
{
    int kind = kTokEnd;                      // kind of the current token
    char lexeme[kMaxLexemeLength + 1] = {};  // identifier (lower case), string or comment text
    int lexemeLength = 0;
    int builtinIndex = -1;  // row in the built-in table for kTokBuiltin, counted from 0
    float number = 0.0f;    // value of a kTokNumber
    int tokenColumn = 1;    // position of the first character of the current token
    int column = 1;         // position of the next unread character
    int tokenLine = 1;
    int line = 1;
    int offset = 0;  // index of the next unread character in the buffer
};

// Scans the next token of text into lexer, skipping comments, and returns its kind. At the end of
// the text it returns kTokEnd without advancing, however often it is called. Never reads past the
// terminating NUL.
int NextToken(const char* text, Lexer& lexer);

// Scans exactly one token, comments included (NextToken without the comment skipping).
int ScanToken(const char* text, Lexer& lexer);

}  // namespace quarvel
