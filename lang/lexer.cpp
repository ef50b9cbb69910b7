#include "lang/lexer.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "lang/builtin_table.h"

namespace quarvel {

namespace {

// Offsets are ints; a buffer longer than this ends here, as if the NUL stood at this index, so
// neither the offset nor a line or column count can overflow.
constexpr int kMaxOffset = INT_MAX - 1;

// Exponents beyond this magnitude already overflow or underflow every single-precision value;
// larger ones are clamped so that reading a long run of exponent digits cannot overflow.
constexpr int kMaxExponent = 100000;

struct Keyword
{
    const char* text;
    int kind;
};

constexpr Keyword kKeywords[] = {
    {"array", kTokArray}, {"if", kTokIf},       {"then", kTokThen}, {"else", kTokElse},
    {"endif", kTokEndif}, {"while", kTokWhile}, {"loop", kTokLoop}, {"endloop", kTokEndloop},
    {"and", kTokAnd},     {"or", kTokOr},       {"not", kTokNot},   {"xor", kTokXor},
};

// Character classes of the language, independent of the C locale.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_';
}

char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The next unread character; NUL at the end of the text (never reads past it).
char Peek(const char* text, const Lexer& lx)
{
    return lx.offset >= kMaxOffset ? '\0' : text[lx.offset];
}

// Consumes one character of the current line (never a line feed or the NUL).
void Consume(Lexer& lx)
{
    ++lx.offset;
    ++lx.column;
}

int Finish(Lexer& lx, int kind)
{
    lx.kind = kind;
    return kind;
}

// "--" has been consumed: the body up to the line feed or the end of text.
int ScanComment(const char* text, Lexer& lx)
{
    for (char c = Peek(text, lx); c != '\n' && c != '\0'; c = Peek(text, lx)) {
        if (lx.lexemeLength == kMaxLexemeLength) {
            // Too long. The rest of the comment is skipped as well: it is not program text, and
            // scanning it as code would only bury the real message under follow-up errors.
            while (c != '\n' && c != '\0') {
                Consume(lx);
                c = Peek(text, lx);
            }
            lx.lexeme[lx.lexemeLength] = '\0';
            return Finish(lx, kTokError);
        }
        lx.lexeme[lx.lexemeLength++] = c;
        Consume(lx);
    }
    lx.lexeme[lx.lexemeLength] = '\0';
    return Finish(lx, kTokComment);
}

// The opening quote has been consumed. At most kMaxLexemeLength - 1 characters, no escapes, no
// line feed.
int ScanString(const char* text, Lexer& lx)
{
    char c = Peek(text, lx);
    while (lx.lexemeLength < kMaxLexemeLength && c != '"' && c != '\n' && c != '\0') {
        lx.lexeme[lx.lexemeLength++] = c;
        Consume(lx);
        c = Peek(text, lx);
    }
    lx.lexeme[lx.lexemeLength] = '\0';
    if (c == '"' && lx.lexemeLength < kMaxLexemeLength) {
        Consume(lx);
        return Finish(lx, kTokString);
    }
    if (lx.lexemeLength == kMaxLexemeLength) {
        // Too long: the whole literal, up to its closing quote on this line, is the bad lexeme,
        // so that its tail is not scanned as program text.
        while (c != '"' && c != '\n' && c != '\0') {
            Consume(lx);
            c = Peek(text, lx);
        }
        if (c == '"') {
            Consume(lx);
        }
    }
    // Unterminated: scanning goes on at the line feed or end of text that stopped it.
    return Finish(lx, kTokError);
}

// The first character (a digit or the point) has been consumed. Every intermediate result is
// rounded to single precision, so a literal means the same on every machine.
int ScanNumber(const char* text, Lexer& lx, char first)
{
    float value = 0.0f;
    bool hasIntegerPart = false;
    if (IsDigit(first)) {
        hasIntegerPart = true;
        value = static_cast<float>(first - '0');
        if (first == '0' && IsDigit(Peek(text, lx))) {
            return Finish(lx, kTokError);  // no leading zeros
        }
        for (char c = Peek(text, lx); IsDigit(c); c = Peek(text, lx)) {
            float scaled = value * 10.0f;
            value = scaled + static_cast<float>(c - '0');
            Consume(lx);
        }
    }
    if (first == '.' || Peek(text, lx) == '.') {
        if (first != '.') {
            Consume(lx);
        }
        if (IsDigit(Peek(text, lx))) {
            float divisor = 10.0f;
            for (char c = Peek(text, lx); IsDigit(c); c = Peek(text, lx)) {
                float digit = static_cast<float>(c - '0') / divisor;
                value = value + digit;
                divisor = divisor * 10.0f;
                Consume(lx);
            }
        } else if (!hasIntegerPart) {
            return Finish(lx, kTokError);  // a lone point
        }
    }
    char c = Peek(text, lx);
    if (c == 'E' || c == 'e') {
        Consume(lx);
        int sign = 1;
        c = Peek(text, lx);
        if (c == '+' || c == '-') {
            sign = (c == '-') ? -1 : 1;
            Consume(lx);
            c = Peek(text, lx);
        }
        if (c < '1' || c > '9') {
            return Finish(lx, kTokError);  // missing exponent, or one written 0 or 05
        }
        int exponent = 0;
        for (; IsDigit(c); c = Peek(text, lx)) {
            if (exponent < kMaxExponent) {
                exponent = exponent * 10 + (c - '0');
            }
            Consume(lx);
        }
        // 0 and infinity keep their value: 0 x 10^400 is 0, not the NaN of 0 x infinity.
        if (value != 0.0f && !std::isinf(value)) {
            float scale = std::pow(10.0f, static_cast<float>(sign * exponent));
            value = value * scale;
        }
    }
    lx.number = value;
    return Finish(lx, kTokNumber);
}

// The first letter has been consumed and stored. Folds to lower case and classifies.
int ScanWord(const char* text, Lexer& lx)
{
    for (char c = Peek(text, lx); IsWordChar(c); c = Peek(text, lx)) {
        if (lx.lexemeLength == kMaxLexemeLength) {
            lx.lexeme[lx.lexemeLength] = '\0';
            return Finish(lx, kTokError);  // longer than 256 characters
        }
        lx.lexeme[lx.lexemeLength++] = ToLower(c);
        Consume(lx);
    }
    lx.lexeme[lx.lexemeLength] = '\0';
    if (lx.lexemeLength == 1 && lx.lexeme[0] == 'x') {
        return Finish(lx, kTokX);
    }
    if (lx.lexemeLength == 1 && lx.lexeme[0] == 'a') {
        return Finish(lx, kTokA);
    }
    for (const Keyword& k : kKeywords) {
        if (std::strcmp(lx.lexeme, k.text) == 0) {
            return Finish(lx, k.kind);
        }
    }
    int row = FindBuiltin(lx.lexeme);
    if (row >= 0) {
        lx.builtinIndex = row;
        return Finish(lx, kTokBuiltin);
    }
    return Finish(lx, kTokIdentifier);
}

}  // namespace

int ScanToken(const char* text, Lexer& lx)
{
    for (char c = Peek(text, lx);; c = Peek(text, lx)) {
        if (c == ' ' || c == '\t') {
            Consume(lx);
        } else if (c == '\n') {
            ++lx.offset;
            ++lx.line;
            lx.column = 1;
        } else {
            break;
        }
    }
    lx.tokenLine = lx.line;
    lx.tokenColumn = lx.column;
    lx.lexemeLength = 0;
    lx.lexeme[0] = '\0';
    lx.builtinIndex = -1;
    lx.number = 0.0f;

    char c = Peek(text, lx);
    if (c == '\0') {
        return Finish(lx, kTokEnd);
    }
    Consume(lx);
    switch (c) {
        case '(':
            return Finish(lx, kTokLeftParen);
        case ')':
            return Finish(lx, kTokRightParen);
        case '[':
            return Finish(lx, kTokLeftBracket);
        case ']':
            return Finish(lx, kTokRightBracket);
        case '{':
            return Finish(lx, kTokLeftBrace);
        case '}':
            return Finish(lx, kTokRightBrace);
        case ',':
            return Finish(lx, kTokComma);
        case ';':
            return Finish(lx, kTokSemicolon);
        case '=':
            return Finish(lx, kTokAssign);
        case '^':
            return Finish(lx, kTokPower);
        case '+':
            return Finish(lx, kTokPlus);
        case '~':
            return Finish(lx, kTokTilde);
        case '*':
            return Finish(lx, kTokTimes);
        case '&':
            return Finish(lx, kTokIntersection);
        case '|':
            return Finish(lx, kTokUnion);
        case '\\':
            return Finish(lx, kTokSubtraction);
        case '@':
            return Finish(lx, kTokProduct);
        case '-':
            if (Peek(text, lx) == '-') {
                Consume(lx);
                return ScanComment(text, lx);
            }
            return Finish(lx, kTokMinus);
        case '/':
            if (Peek(text, lx) == '=') {
                Consume(lx);
                return Finish(lx, kTokNotEqual);
            }
            return Finish(lx, kTokDivide);
        case '<':
            if (Peek(text, lx) == '=') {
                Consume(lx);
                return Finish(lx, kTokLessEqual);
            }
            return Finish(lx, kTokLess);
        case '>':
            if (Peek(text, lx) == '=') {
                Consume(lx);
                return Finish(lx, kTokGreaterEqual);
            }
            return Finish(lx, kTokGreater);
        case '"':
            return ScanString(text, lx);
        default:
            break;
    }
    if (IsDigit(c) || c == '.') {
        return ScanNumber(text, lx, c);
    }
    if (IsLetter(c)) {
        lx.lexeme[lx.lexemeLength++] = ToLower(c);
        return ScanWord(text, lx);
    }
    return Finish(lx, kTokError);  // carriage return, other control characters, ! # $ % ' : ? `
}

int NextToken(const char* text, Lexer& lexer)
{
    int kind;
    do {
        kind = ScanToken(text, lexer);
    } while (kind == kTokComment);
    return kind;
}

}  // namespace quarvel
