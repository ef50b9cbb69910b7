// The Quarvel parser and code generator: recursive descent, one pass, code emitted while parsing.
//
//   program    -> { definition }
//   definition -> identifier header body
//   header     -> "(" x "[" number "]" "," a "[" number "]" ")" "{"
//   body       -> { declaration } statements name "=" expression ";" "}"
//
// Statements are laid out for forward execution; expressions in postfix order, which the evaluator
// walks from their last word backwards. The code words, operator codes and the constant base are
// those of lang/code_words.h, which the plan builder reads as well.
//
// Hostile sources (people share ".qv" files) cannot exhaust the stack: the parser recurses only
// into nesting (parentheses, signs, not, calls, indexes, if and while), bounded by kMaxNesting;
// operator chains of any length are read in loops. Chains of object calls are bounded by
// kMaxCallDepth and the sizes of an object by the limits in lang/limits.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "lang/builtin_table.h"
#include "lang/code_words.h"
#include "lang/compiler.h"
#include "lang/lexer.h"
#include "lang/limits.h"

namespace quarvel {

namespace {

// Compile messages, exactly as users see them.
const char kMsgObjectNameExpected[] = "Object name expected";
const char kMsgObjectNameNotUnique[] = "Object name is not unique";
const char kMsgLeftParen[] = "Left parenthesis expected";
const char kMsgXExpected[] = "\"X\" expected";
const char kMsgLeftBracket[] = "Left bracket expected";
const char kMsgRealNumber[] = "Real number expected";
const char kMsgArraySize[] = "Array size must be greater than zero";
const char kMsgRightBracket[] = "Right bracket expected";
const char kMsgComma[] = "Comma expected";
const char kMsgAExpected[] = "\"A\" expected";
const char kMsgRightParen[] = "Right parenthesis expected";
const char kMsgLeftBrace[] = "Left brace expected";
const char kMsgAssignMark[] = "Assign mark expected";
const char kMsgSemicolon[] = "Semicolon expected";
const char kMsgFunctionArgument[] = "Error in function argument";
const char kMsgWrongElements[] = "Wrong number of elements in array";
const char kMsgOnlyArrayName[] = "Only array name expected";
const char kMsgThen[] = "Reserved word \"then\" expected";
const char kMsgEndif[] = "Reserved word \"endif\" expected";
const char kMsgElseOrEndif[] = "Reserved words \"else\" or \"endif\" expected";
const char kMsgLoop[] = "Reserved word \"loop\" expected";
const char kMsgEndloop[] = "Reserved word \"endloop\" expected";
const char kMsgIdentifier[] = "Identifier expected";
const char kMsgRightBrace[] = "Right brace expected";
const char kMsgUnassigned[] = "Unassigned identificator used in expression";
const char kMsgExpression[] = "Expression expected";
const char kMsgLeftBracketOrAssign[] = "Left bracket or assign mark expected";
const char kMsgNested[] = "Expression is nested too deeply";
const char kMsgCallsNested[] = "Object calls are nested too deeply";
const char kMsgTooLong[] = "Object is too long";
const char kMsgTooManyConstants[] = "Too many constants in object";
const char kMsgTooManyVariables[] = "Too many variables in object";

// What one object keeps, in units of code words (kMaxProgramUnits): its code, its bookkeeping and
// its callee copies, recursively.
long long ObjectUnits(const CompiledObject& object)
{
    long long units = static_cast<long long>(object.code.size()) + kObjectOverheadUnits;
    for (const CompiledObjectPtr& callee : object.callees) {
        units += ObjectUnits(*callee);
    }
    return units;
}

// Sizes and indexes round to the nearest integer, halves upwards (2.5 -> 3). v is finite and
// within the int range.
int RoundSize(float v)
{
    float c = std::ceil(v);
    if (c - v > 0.5f) {
        c -= 1.0f;
    }
    return static_cast<int>(c);
}

struct Pos
{
    int line;
    int column;
};

struct Local
{
    std::string name;
    int offset;  // from the first local cell, xDim + aDim
    int size;    // 1 for a scalar
    bool isArray;
};

class Parser
{
public:
    Parser(const char* text, CompiledObjectList& objects, CompileErrorList& errors,
           const CompiledObjectList* library)
        : m_text(text), m_objects(objects), m_errors(errors), m_library(library)
    {
    }

    // Compiles the whole text. Returns 1; throws std::bad_alloc when memory runs out (an
    // execution plan that cannot be built included). Leaves objects empty when there are errors.
    int Run();

private:
    // ----- tokens and errors

    int Kind() const { return m_lx.kind; }
    Pos Here() const { return {m_lx.tokenLine, m_lx.tokenColumn}; }
    void Advance() { NextToken(m_text, m_lx); }

    // Records an error at the current token. Always returns false, so callers can return it.
    bool Error(const char* message)
    {
        m_errors.push_back({message, m_lx.tokenLine, m_lx.tokenColumn});
        m_errorAtCurrent = true;
        return false;
    }
    // Records an error at an earlier token; recovery then starts at the current token.
    bool ErrorAt(const char* message, Pos p)
    {
        m_errors.push_back({message, p.line, p.column});
        m_errorAtCurrent = false;
        return false;
    }
    // An error that ends the compilation like a header error (a size limit was passed).
    bool FatalAt(const char* message, Pos p)
    {
        m_fatal = true;
        return ErrorAt(message, p);
    }

    bool Expect(int kind, const char* message)
    {
        if (Kind() != kind) {
            return Error(message);
        }
        Advance();
        return true;
    }

    // Skips the rest of a failed statement or declaration: from the token after the one where the
    // error was found up to and including the next semicolon.
    void Recover()
    {
        if (m_errorAtCurrent) {
            Advance();
        }
        while (Kind() != kTokSemicolon && Kind() != kTokEnd) {
            Advance();
        }
        if (Kind() == kTokSemicolon) {
            Advance();
        }
    }

    // Bounds the parser's recursion: every construct that nests (parentheses, signs, not, calls,
    // indexes, if and while) holds one level while it is parsed.
    class Nesting
    {
    public:
        explicit Nesting(Parser& p) : m_p(p) { m_ok = m_p.m_nesting < kMaxNesting; }
        ~Nesting()
        {
            if (m_entered) {
                --m_p.m_nesting;
            }
        }
        // Takes the level, or records the error at the current token and returns false.
        bool Enter()
        {
            if (!m_ok) {
                return m_p.Error(kMsgNested);
            }
            ++m_p.m_nesting;
            m_entered = true;
            return true;
        }

    private:
        Parser& m_p;
        bool m_ok = false;
        bool m_entered = false;
    };

    // ----- emitting

    int CodeLength() const { return static_cast<int>(m_obj->code.size()); }

    bool Emit(int word, Pos p)
    {
        if (m_obj->code.size() >= static_cast<size_t>(kMaxCodeWords)) {
            return FatalAt(kMsgTooLong, p);
        }
        m_obj->code.push_back(word);
        m_obj->positions.push_back(p.line);
        m_obj->positions.push_back(p.column);
        return true;
    }

    void Patch(int index, int word) { m_obj->code[static_cast<size_t>(index)] = word; }

    // Appends a number literal (no sharing of equal values); index receives its entry.
    bool AddConstant(float value, Pos p, int& index)
    {
        if (m_obj->constants.size() >= static_cast<size_t>(kMaxConstants)) {
            return FatalAt(kMsgTooManyConstants, p);
        }
        if (m_obj->constants.empty()) {
            m_obj->constants.reserve(20);
        }
        index = static_cast<int>(m_obj->constants.size());
        m_obj->constants.push_back(value);
        return true;
    }

    // ----- locals

    // The first entry with a given name wins.
    const Local* FindLocal(const char* name) const
    {
        auto it = m_localIndex.find(name);
        return it == m_localIndex.end() ? nullptr : &m_locals[it->second];
    }

    // Checks the frame after it grew; p is the token that made it grow.
    bool CheckFrame(Pos p)
    {
        if (static_cast<long long>(m_obj->frameSize) + m_obj->calleeFrameNeed > kMaxFrameCells) {
            return FatalAt(kMsgTooManyVariables, p);
        }
        return true;
    }

    bool AddLocal(const char* name, int size, bool isArray, Pos p)
    {
        int offset = m_obj->frameSize - m_obj->xDim - m_obj->aDim;
        m_obj->frameSize += size;
        if (!CheckFrame(p)) {
            return false;
        }
        m_locals.push_back({name, offset, size, isArray});
        m_localIndex.emplace(name, m_locals.size() - 1);
        return true;
    }

    int LocalBase(const Local& l) const { return m_obj->xDim + m_obj->aDim + l.offset; }

    // ----- grammar

    bool ParseDefinition();
    bool ParseHeaderSize(int& size);
    bool ParseDeclaration();
    bool ParseStatementList();
    bool ParseStatement();
    bool ParseIf();
    bool ParseWhile();
    bool ParseAssignment(const Local& local);
    bool ParseArrayStatement(const Local& local);
    bool ParseArrayInit(const Local& local);
    bool ParseResult();

    bool ParseCondition();
    bool ParseRelation();
    bool ParseFactor();
    bool ParseExpression();
    bool ParseTerm();
    bool ParsePower();
    bool ParsePrimary();
    bool ParseElement(int size, int base);
    bool ParseBuiltinCall();
    bool ParseBuiltinArrayArg();
    bool ParseObjectCall();
    bool ParseCallArg(int dim, int& base, Pos& p);

    const char* m_text;
    CompiledObjectList& m_objects;
    CompileErrorList& m_errors;
    const CompiledObjectList* m_library;

    Lexer m_lx;
    CompiledObject* m_obj = nullptr;  // the definition being compiled
    std::vector<Local> m_locals;
    // Name lookups in hash maps, so that a huge hostile text cannot make compiling quadratic.
    std::unordered_map<std::string, size_t> m_localIndex;
    std::unordered_map<std::string, int> m_calleeIndex;                     // of m_obj->callees
    std::unordered_map<std::string, const CompiledObject*> m_programIndex;  // earlier definitions
    std::unordered_map<std::string, const CompiledObject*> m_libraryIndex;
    int m_nesting = 0;
    long long m_keptUnits = 0;    // ObjectUnits of the objects already finished
    long long m_calleeUnits = 0;  // ObjectUnits of m_obj's callees
    bool m_fatal = false;
    bool m_errorAtCurrent = true;
};

int Parser::Run()
{
    if (m_library != nullptr) {
        for (const CompiledObjectPtr& object : *m_library) {
            m_libraryIndex.emplace(object->name, object.get());  // the first of a name wins
        }
    }
    Advance();
    while (Kind() != kTokEnd) {
        if (!ParseDefinition()) {
            break;
        }
        if (!m_errors.empty()) {
            break;
        }
    }
    if (!m_errors.empty()) {
        m_objects.clear();  // a program compiles whole or not at all
    }
    return 1;
}

// definition -> identifier header body. Returns false when the compilation must end here; errors
// that were recovered inside the body also end it, after the definition is finished.
bool Parser::ParseDefinition()
{
    if (Kind() != kTokIdentifier) {
        return Error(kMsgObjectNameExpected);
    }
    if (m_programIndex.count(m_lx.lexeme) != 0) {
        return Error(kMsgObjectNameNotUnique);
    }
    auto object = std::make_unique<CompiledObject>();
    object->name = m_lx.lexeme;
    object->code.reserve(20);
    object->positions.reserve(40);
    m_obj = object.get();
    m_locals.clear();
    m_localIndex.clear();
    m_calleeIndex.clear();
    m_nesting = 0;
    m_calleeUnits = 0;
    m_fatal = false;
    Advance();

    // header -> "(" x "[" number "]" "," a "[" number "]" ")" "{"
    if (!Expect(kTokLeftParen, kMsgLeftParen)) {
        return false;
    }
    if (!Expect(kTokX, kMsgXExpected) || !Expect(kTokLeftBracket, kMsgLeftBracket) ||
        !ParseHeaderSize(m_obj->xDim) || !Expect(kTokRightBracket, kMsgRightBracket) ||
        !Expect(kTokComma, kMsgComma) || !Expect(kTokA, kMsgAExpected) ||
        !Expect(kTokLeftBracket, kMsgLeftBracket) || !ParseHeaderSize(m_obj->aDim) ||
        !Expect(kTokRightBracket, kMsgRightBracket) || !Expect(kTokRightParen, kMsgRightParen) ||
        !Expect(kTokLeftBrace, kMsgLeftBrace)) {
        return false;
    }

    // Declarations come before the first statement.
    while (Kind() == kTokArray) {
        if (!ParseDeclaration()) {
            if (m_fatal) {
                return false;
            }
            Recover();
        }
    }
    if (!ParseStatementList() || !ParseResult()) {
        return false;
    }
    if (!m_errors.empty()) {
        return false;
    }
    if (!BuildExecPlan(*m_obj)) {
        throw std::bad_alloc();
    }
    m_keptUnits += ObjectUnits(*m_obj);
    m_programIndex.emplace(m_obj->name, m_obj);
    m_objects.push_back(std::move(object));
    m_obj = nullptr;
    return true;
}

// A header size: a number, rounded; frameSize grows with it.
bool Parser::ParseHeaderSize(int& size)
{
    if (Kind() != kTokNumber) {
        return Error(kMsgRealNumber);
    }
    // Checked before rounding: a huge or infinite literal has no int value.
    float v = m_lx.number;
    if (!(v <= static_cast<float>(kMaxFrameCells))) {
        return FatalAt(kMsgTooManyVariables, Here());
    }
    size = RoundSize(v);
    m_obj->frameSize = m_obj->xDim + m_obj->aDim;
    if (!CheckFrame(Here())) {
        return false;
    }
    Advance();
    return true;
}

// declaration -> "array" identifier "[" number "]" { "," identifier "[" number "]" } ";"
bool Parser::ParseDeclaration()
{
    Advance();
    while (true) {
        if (Kind() != kTokIdentifier) {
            return Error(kMsgIdentifier);
        }
        std::string name = m_lx.lexeme;
        Advance();
        if (!Expect(kTokLeftBracket, kMsgLeftBracket)) {
            return false;
        }
        if (Kind() != kTokNumber) {
            return Error(kMsgRealNumber);
        }
        float v = m_lx.number;
        if (!(v <= static_cast<float>(kMaxFrameCells))) {
            return FatalAt(kMsgTooManyVariables, Here());
        }
        int size = RoundSize(v);
        if (size < 1) {
            return Error(kMsgArraySize);
        }
        if (!AddLocal(name.c_str(), size, true, Here())) {
            return false;
        }
        Advance();
        if (!Expect(kTokRightBracket, kMsgRightBracket)) {
            return false;
        }
        if (Kind() != kTokComma) {
            break;
        }
        Advance();
    }
    return Expect(kTokSemicolon, kMsgSemicolon);
}

// statements -> { if | while | assignment }, each failed one skipped up to its semicolon.
// Returns false only when the compilation must end at once.
bool Parser::ParseStatementList()
{
    while (Kind() == kTokIf || Kind() == kTokWhile ||
           (Kind() == kTokIdentifier && m_obj->name != m_lx.lexeme)) {
        if (!ParseStatement()) {
            if (m_fatal) {
                return false;
            }
            Recover();
        }
    }
    return true;
}

bool Parser::ParseStatement()
{
    if (Kind() == kTokIf) {
        return ParseIf();
    }
    if (Kind() == kTokWhile) {
        return ParseWhile();
    }
    const Local* local = FindLocal(m_lx.lexeme);
    if (local == nullptr) {
        // The first assignment to a name declares it: scalars get their cells in textual order.
        if (!AddLocal(m_lx.lexeme, 1, false, Here())) {
            return false;
        }
        local = &m_locals.back();
    }
    // Copied: m_locals may grow while the statement is parsed.
    const Local l = *local;
    Advance();
    return l.isArray ? ParseArrayStatement(l) : ParseAssignment(l);
}

// if -> "if" condition "then" statements [ "else" statements ] "endif" ";"
bool Parser::ParseIf()
{
    Nesting nesting(*this);
    if (!nesting.Enter()) {
        return false;
    }
    const Pos ifPos = Here();
    Advance();
    const int start = CodeLength();
    if (!Emit(kWordIf, ifPos) || !Emit(0, ifPos) || !Emit(0, ifPos) || !ParseCondition()) {
        return false;
    }
    Patch(start + 2, CodeLength() - 1);
    if (!Expect(kTokThen, kMsgThen) || !ParseStatementList()) {
        return false;
    }
    if (Kind() == kTokElse) {
        const Pos elsePos = Here();
        const int jump = CodeLength();
        if (!Emit(kWordJump, elsePos) || !Emit(0, elsePos)) {
            return false;
        }
        Patch(start, kWordIfElse);
        Patch(start + 1, CodeLength());
        Advance();
        if (!ParseStatementList() || !Expect(kTokEndif, kMsgEndif)) {
            return false;
        }
        Patch(jump + 1, CodeLength());
    } else {
        if (!Expect(kTokEndif, kMsgElseOrEndif)) {
            return false;
        }
        Patch(start, kWordIf);
        Patch(start + 1, CodeLength());
    }
    return Expect(kTokSemicolon, kMsgSemicolon);
}

// while -> "while" condition "loop" statements "endloop" ";"
bool Parser::ParseWhile()
{
    Nesting nesting(*this);
    if (!nesting.Enter()) {
        return false;
    }
    const Pos whilePos = Here();
    Advance();
    const int start = CodeLength();
    if (!Emit(kWordWhile, whilePos) || !Emit(0, whilePos) || !Emit(0, whilePos) ||
        !ParseCondition()) {
        return false;
    }
    const int conditionEnd = CodeLength() - 1;
    if (!Expect(kTokLoop, kMsgLoop)) {
        return false;
    }
    Patch(start + 2, conditionEnd);
    if (!ParseStatementList()) {
        return false;
    }
    const Pos endPos = Here();
    if (!Emit(kWordJump, endPos) || !Emit(start, endPos)) {
        return false;
    }
    Patch(start + 1, CodeLength());
    return Expect(kTokEndloop, kMsgEndloop) && Expect(kTokSemicolon, kMsgSemicolon);
}

// assignment -> scalar "=" expression ";"   (the name has been consumed)
bool Parser::ParseAssignment(const Local& local)
{
    if (Kind() != kTokAssign) {
        return Error(kMsgAssignMark);
    }
    const Pos eqPos = Here();
    Advance();
    const int start = CodeLength();
    if (!Emit(kWordAssign, eqPos) || !Emit(local.offset, eqPos) || !Emit(0, eqPos) ||
        !ParseExpression()) {
        return false;
    }
    Patch(start + 2, CodeLength() - 1);
    return Expect(kTokSemicolon, kMsgSemicolon);
}

// element assignment -> array "[" expression "]" "=" expression ";"
// array initialisation -> array "=" "[" number { "," number } "]" ";"
bool Parser::ParseArrayStatement(const Local& local)
{
    if (Kind() == kTokAssign) {
        return ParseArrayInit(local);
    }
    if (Kind() != kTokLeftBracket) {
        return Error(kMsgLeftBracketOrAssign);
    }
    Advance();
    const Pos indexPos = Here();
    const int start = CodeLength();
    if (!Emit(kWordAssignElement, indexPos) || !Emit(local.offset, indexPos) ||
        !Emit(local.size, indexPos) || !Emit(0, indexPos) || !ParseExpression()) {
        return false;
    }
    Patch(start + 3, CodeLength() - 1);
    if (!Expect(kTokRightBracket, kMsgRightBracket)) {
        return false;
    }
    if (Kind() != kTokAssign) {
        return Error(kMsgAssignMark);
    }
    Advance();
    const Pos valuePos = Here();
    const int valueEnd = CodeLength();
    if (!Emit(0, valuePos) || !ParseExpression()) {
        return false;
    }
    Patch(valueEnd, CodeLength() - 1);
    return Expect(kTokSemicolon, kMsgSemicolon);
}

// Exactly local.size numbers, each with an optional sign.
bool Parser::ParseArrayInit(const Local& local)
{
    Advance();
    if (!Expect(kTokLeftBracket, kMsgLeftBracket)) {
        return false;
    }
    Pos firstPos = Here();
    int firstIndex = 0;
    for (int i = 0; i < local.size; ++i) {
        if (i > 0 && !Expect(kTokComma, kMsgComma)) {
            return false;
        }
        float sign = 1.0f;
        if (Kind() == kTokPlus || Kind() == kTokMinus) {
            sign = Kind() == kTokMinus ? -1.0f : 1.0f;
            Advance();
        }
        if (Kind() != kTokNumber) {
            return Error(kMsgRealNumber);
        }
        int index = 0;
        if (!AddConstant(sign * m_lx.number, Here(), index)) {
            return false;
        }
        if (i == 0) {
            firstPos = Here();
            firstIndex = index;
        }
        Advance();
    }
    if (!Expect(kTokRightBracket, kMsgRightBracket)) {
        return false;
    }
    if (!Emit(kWordArrayInit, firstPos) || !Emit(local.size, firstPos) ||
        !Emit(local.offset, firstPos) || !Emit(firstIndex, firstPos)) {
        return false;
    }
    return Expect(kTokSemicolon, kMsgSemicolon);
}

// result -> name "=" expression ";" "}"
bool Parser::ParseResult()
{
    if (Kind() != kTokIdentifier || m_obj->name != m_lx.lexeme) {
        return Error(kMsgObjectNameExpected);
    }
    Advance();
    if (Kind() != kTokAssign) {
        return Error(kMsgAssignMark);
    }
    const Pos eqPos = Here();
    Advance();
    const int start = CodeLength();
    if (!Emit(kWordResult, eqPos) || !Emit(0, eqPos) || !ParseExpression()) {
        return false;
    }
    Patch(start + 1, CodeLength() - 1);
    return Expect(kTokSemicolon, kMsgSemicolon) && Expect(kTokRightBrace, kMsgRightBrace);
}

// condition -> relation { ("and" | "or") relation }
bool Parser::ParseCondition()
{
    if (!ParseRelation()) {
        return false;
    }
    while (Kind() == kTokAnd || Kind() == kTokOr) {
        const int op = Kind() == kTokAnd ? kWordAnd : kWordOr;
        const Pos p = Here();
        Advance();
        if (!ParseRelation() || !Emit(op, p)) {
            return false;
        }
    }
    return true;
}

// relation -> factor { ("=" | "/=" | "<" | "<=" | ">" | ">=") factor }
bool Parser::ParseRelation()
{
    if (!ParseFactor()) {
        return false;
    }
    while (true) {
        int op;
        switch (Kind()) {
            case kTokAssign:
                op = kWordEqual;
                break;
            case kTokNotEqual:
                op = kWordNotEqual;
                break;
            case kTokLess:
                op = kWordLess;
                break;
            case kTokLessEqual:
                op = kWordLessEqual;
                break;
            case kTokGreater:
                op = kWordGreater;
                break;
            case kTokGreaterEqual:
                op = kWordGreaterEqual;
                break;
            default:
                return true;
        }
        const Pos p = Here();
        Advance();
        if (!ParseFactor() || !Emit(op, p)) {
            return false;
        }
    }
}

// factor -> "(" condition ")" | "not" factor | expression
// A parenthesis at the start of a factor always opens a condition.
bool Parser::ParseFactor()
{
    if (Kind() == kTokLeftParen) {
        Nesting nesting(*this);
        if (!nesting.Enter()) {
            return false;
        }
        Advance();
        return ParseCondition() && Expect(kTokRightParen, kMsgRightParen);
    }
    if (Kind() == kTokNot) {
        Nesting nesting(*this);
        if (!nesting.Enter()) {
            return false;
        }
        const Pos p = Here();
        Advance();
        return ParseFactor() && Emit(kWordNot, p);
    }
    return ParseExpression();
}

// expression -> term { ("+" | "-" | "&" | "|" | "\" | "@") term }
bool Parser::ParseExpression()
{
    if (!ParseTerm()) {
        return false;
    }
    while (true) {
        int op;
        switch (Kind()) {
            case kTokPlus:
                op = kWordAdd;
                break;
            case kTokMinus:
                op = kWordSubtract;
                break;
            case kTokIntersection:
                op = kWordIntersection;
                break;
            case kTokUnion:
                op = kWordUnion;
                break;
            case kTokSubtraction:
                op = kWordDifference;
                break;
            case kTokProduct:
                op = kWordProduct;
                break;
            default:
                return true;
        }
        const Pos p = Here();
        Advance();
        if (!ParseTerm() || !Emit(op, p)) {
            return false;
        }
    }
}

// term -> power { ("*" | "/") power }
bool Parser::ParseTerm()
{
    if (!ParsePower()) {
        return false;
    }
    while (Kind() == kTokTimes || Kind() == kTokDivide) {
        const int op = Kind() == kTokTimes ? kWordMultiply : kWordDivide;
        const Pos p = Here();
        Advance();
        if (!ParsePower() || !Emit(op, p)) {
            return false;
        }
    }
    return true;
}

// power -> primary { "^" primary }   (left-associative: 2^3^2 is (2^3)^2)
bool Parser::ParsePower()
{
    if (!ParsePrimary()) {
        return false;
    }
    while (Kind() == kTokPower) {
        const Pos p = Here();
        Advance();
        if (!ParsePrimary() || !Emit(kWordPower, p)) {
            return false;
        }
    }
    return true;
}

// primary -> "(" expression ")" | ("+" | "-" | "~") primary | number | x "[" expression "]"
//          | a "[" expression "]" | builtin "(" arguments ")" | scalar | array "[" expression "]"
//          | object "(" argument "," argument ")"
bool Parser::ParsePrimary()
{
    switch (Kind()) {
        case kTokLeftParen: {
            Nesting nesting(*this);
            if (!nesting.Enter()) {
                return false;
            }
            Advance();
            return ParseExpression() && Expect(kTokRightParen, kMsgRightParen);
        }
        case kTokPlus:
        case kTokMinus:
        case kTokTilde: {
            Nesting nesting(*this);
            if (!nesting.Enter()) {
                return false;
            }
            const int op = Kind() == kTokPlus    ? kWordUnaryPlus
                           : Kind() == kTokMinus ? kWordUnaryMinus
                                                 : kWordComplement;
            const Pos p = Here();
            Advance();
            return ParsePrimary() && Emit(op, p);
        }
        case kTokNumber: {
            int index = 0;
            if (!AddConstant(m_lx.number, Here(), index) || !Emit(kConstantBase + index, Here())) {
                return false;
            }
            Advance();
            return true;
        }
        case kTokX:
            return ParseElement(m_obj->xDim, 0);
        case kTokA:
            return ParseElement(m_obj->aDim, m_obj->xDim);
        case kTokBuiltin:
            return ParseBuiltinCall();
        case kTokIdentifier: {
            const Local* local = FindLocal(m_lx.lexeme);
            if (local == nullptr) {
                return ParseObjectCall();
            }
            if (local->isArray) {
                return ParseElement(local->size, LocalBase(*local));
            }
            if (!Emit(~local->offset, Here())) {
                return false;
            }
            Advance();
            return true;
        }
        default:
            return Error(kMsgExpression);
    }
}

// element -> name "[" expression "]": index expression; size; base; 9 (all at the name)
bool Parser::ParseElement(int size, int base)
{
    Nesting nesting(*this);
    if (!nesting.Enter()) {
        return false;
    }
    const Pos namePos = Here();
    Advance();
    if (!Expect(kTokLeftBracket, kMsgLeftBracket) || !ParseExpression() ||
        !Expect(kTokRightBracket, kMsgRightBracket)) {
        return false;
    }
    return Emit(size, namePos) && Emit(base, namePos) && Emit(kWordElement, namePos);
}

// builtin "(" argument { "," argument } ")", the kinds of the arguments from the row.
bool Parser::ParseBuiltinCall()
{
    Nesting nesting(*this);
    if (!nesting.Enter()) {
        return false;
    }
    const int row = m_lx.builtinIndex;
    const BuiltinRow& r = BuiltinTable[row];
    const Pos namePos = Here();
    Advance();
    if (!Expect(kTokLeftParen, kMsgLeftParen)) {
        return false;
    }
    for (int i = 0; i < r.argCount; ++i) {
        if (i > 0 && !Expect(kTokComma, kMsgComma)) {
            return false;
        }
        switch (r.argKinds[i]) {
            case kArgReal: {
                if (!ParseExpression()) {
                    return false;
                }
                break;
            }
            case kArgArray:
                if (!ParseBuiltinArrayArg()) {
                    return false;
                }
                break;
            case kArgString: {
                if (Kind() != kTokString) {
                    return Error(kMsgFunctionArgument);
                }
                const int index = m_obj->strings.Add(m_lx.lexeme, m_lx.lexemeLength);
                if (!Emit(index, Here()) || !Emit(kWordString, Here())) {
                    return false;
                }
                Advance();
                break;
            }
            default:
                return Error(kMsgFunctionArgument);
        }
    }
    if (!Expect(kTokRightParen, kMsgRightParen)) {
        return false;
    }
    return Emit(kFirstBuiltinCode + row, namePos);
}

// An array argument of a built-in: x, a or a local array. size; first cell; 10.
bool Parser::ParseBuiltinArrayArg()
{
    int size = 0;
    int base = 0;
    if (Kind() == kTokX) {
        size = m_obj->xDim;
        base = 0;
    } else if (Kind() == kTokA) {
        size = m_obj->aDim;
        base = m_obj->xDim;
    } else if (Kind() == kTokIdentifier) {
        const Local* local = FindLocal(m_lx.lexeme);
        if (local == nullptr || !local->isArray) {
            return Error(kMsgOnlyArrayName);
        }
        size = local->size;
        base = LocalBase(*local);
    } else {
        return Error(kMsgFunctionArgument);
    }
    const Pos p = Here();
    if (!Emit(size, p) || !Emit(base, p) || !Emit(kWordArrayArg, p)) {
        return false;
    }
    Advance();
    return true;
}

// object "(" argument "," argument ")": second base; first base; callee index; 11.
// The callee is found among the callees, then the objects defined earlier, then the library.
bool Parser::ParseObjectCall()
{
    const Pos namePos = Here();
    const std::string name = m_lx.lexeme;
    int calleeIndex = -1;
    if (auto it = m_calleeIndex.find(name); it != m_calleeIndex.end()) {
        calleeIndex = it->second;
    } else {
        const CompiledObject* source = nullptr;
        if (auto p = m_programIndex.find(name); p != m_programIndex.end()) {
            source = p->second;
        } else if (auto l = m_libraryIndex.find(name); l != m_libraryIndex.end()) {
            source = l->second;
        }
        if (source == nullptr) {
            return Error(kMsgUnassigned);
        }
        // The source's plan counts its nested evaluations, itself included: the caller adds one.
        if (source->plan.callDepth > kMaxCallDepth) {
            return Error(kMsgCallsNested);
        }
        const long long units = ObjectUnits(*source);
        if (m_keptUnits + static_cast<long long>(m_obj->code.size()) + kObjectOverheadUnits +
                m_calleeUnits + units >
            kMaxProgramUnits) {
            return FatalAt(kMsgTooLong, namePos);
        }
        const int need = source->frameSize + source->calleeFrameNeed;
        if (static_cast<long long>(m_obj->frameSize) + std::max(m_obj->calleeFrameNeed, need) >
            kMaxFrameCells) {
            return FatalAt(kMsgTooManyVariables, namePos);
        }
        CompiledObjectPtr copy = CopyCompiledObject(*source);
        if (copy == nullptr) {
            throw std::bad_alloc();
        }
        calleeIndex = static_cast<int>(m_obj->callees.size());
        m_obj->callees.push_back(std::move(copy));
        m_calleeIndex.emplace(name, calleeIndex);
        m_obj->calleeFrameNeed = std::max(m_obj->calleeFrameNeed, need);
        m_calleeUnits += units;
    }
    const CompiledObject* callee = m_obj->callees[static_cast<size_t>(calleeIndex)].get();
    Advance();
    int firstBase = -1;
    int secondBase = -1;
    Pos firstPos{0, 0};
    Pos secondPos{0, 0};
    if (!Expect(kTokLeftParen, kMsgLeftParen) || !ParseCallArg(callee->xDim, firstBase, firstPos) ||
        !Expect(kTokComma, kMsgComma) || !ParseCallArg(callee->aDim, secondBase, secondPos) ||
        !Expect(kTokRightParen, kMsgRightParen)) {
        return false;
    }
    return Emit(secondBase, secondPos) && Emit(firstBase, firstPos) && Emit(calleeIndex, namePos) &&
           Emit(kWordCall, namePos);
}

// An argument of an object call: x, a or a local array of exactly dim cells, whose first cell
// goes to base; any other single token is an absent argument (base -1).
bool Parser::ParseCallArg(int dim, int& base, Pos& p)
{
    p = Here();
    int size = 0;
    switch (Kind()) {
        case kTokX:
            size = m_obj->xDim;
            base = 0;
            break;
        case kTokA:
            size = m_obj->aDim;
            base = m_obj->xDim;
            break;
        case kTokIdentifier: {
            const Local* local = FindLocal(m_lx.lexeme);
            if (local == nullptr || !local->isArray) {
                return Error(kMsgOnlyArrayName);
            }
            size = local->size;
            base = LocalBase(*local);
            break;
        }
        case kTokError:
            // A lexical error is never accepted, not even as an absent argument.
            return Error(kMsgOnlyArrayName);
        case kTokEnd:
            base = -1;
            return true;  // nothing to consume; what follows reports the error
        default:
            base = -1;
            Advance();
            return true;
    }
    if (size != dim) {
        return Error(kMsgWrongElements);
    }
    Advance();
    return true;
}

}  // namespace

int CompileProgram(const char* text, CompiledObjectList& objectsOut, CompileErrorList& errorsOut,
                   const CompiledObjectList* libraryObjects)
{
    objectsOut.clear();
    errorsOut.clear();
    if (text == nullptr) {
        return 1;
    }
    try {
        Parser parser(text, objectsOut, errorsOut, libraryObjects);
        if (parser.Run() != 0) {
            return 1;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    objectsOut.clear();
    errorsOut.clear();
    return 0;
}

}  // namespace quarvel
