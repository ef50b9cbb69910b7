/*
 * Checks the editor rules that work on plain values: tab width, untitled names, recent files, file
 * bytes and highlighting. Most tests run a table of rows through one function. The file tests
 * decode bytes and encode the result again, so loading and saving are checked as a pair. The last
 * highlighting test walks the table of built-in functions itself, so a function added there is
 * covered without a change here.
 */
#include "app/editor_rules.h"

#include <gtest/gtest.h>

#include "lang/builtin_table.h"

namespace quarvel {
namespace {

TEST(TabWidth, AcceptsOneToTwentyOnly)
{
    struct Row
    {
        const char* text;
        int expected;  // 0: refused
    } rows[] = {{"8", 8},  {"1", 1},  {"20", 20}, {" 7 ", 7},
                {"0", 0},  {"21", 0}, {"", 0},    {"abc", 0},
                {"-3", 0}, {"8x", 0}, {"+5", 0},  {"99999999999999999999999", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // 99 lies outside the accepted range, so it shows whether a refusal left width alone: "21"
        // must return 0 and keep 99, while " 7 " returns 1 and stores 7.
        unsigned width = 99;
        EXPECT_EQ(ParseTabWidth(r.text, width), r.expected != 0 ? 1 : 0);
        EXPECT_EQ(width, r.expected != 0 ? static_cast<unsigned>(r.expected) : 99u);
    }
    // Four units for each character: 8 * 4 = 32.
    EXPECT_EQ(TabStopDialogUnits(8), 32u);
}

TEST(Documents, UntitledNamesAndWhichOneAnOpenCloses)
{
    UntitledNamer namer;
    EXPECT_EQ(namer.Next(), "Untitled1");
    EXPECT_EQ(namer.Next(), "Untitled2");

    // The result is an index into the list, or -1 for none. Only an unmodified Untitled1 that was
    // never saved under a name qualifies; an equally untouched Untitled2 stays open.
    EXPECT_EQ(UntitledDocumentToClose({{"Untitled1", false, false}}), 0);
    EXPECT_EQ(UntitledDocumentToClose({{"Untitled1", false, true}}), -1);  // typed into
    EXPECT_EQ(UntitledDocumentToClose({{"Untitled1", true, false}}), -1);  // saved under a name
    EXPECT_EQ(UntitledDocumentToClose({{"Untitled2", false, false}}), -1);
    EXPECT_EQ(UntitledDocumentToClose({{"a.qv", true, false}, {"Untitled1", false, false}}), 1);
    EXPECT_EQ(FileTitleOfPath("/home/u/models/ring.qv"), "ring.qv");
}

TEST(RecentFiles, MostRecentFirstFourAtMostNoDuplicates)
{
    RecentFileList list;
    // After five additions the list is 5, 4, 3, 2, and 1 has dropped off the end. Adding 3 again
    // moves it to the front, giving 3, 5, 4, 2; it does not bring 1 back.
    for (const char* p : {"/a/1.qv", "/a/2.qv", "/a/3.qv", "/a/4.qv", "/a/5.qv", "/a/3.qv"}) {
        list.Add(p);
    }
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{"/a/3.qv", "/a/5.qv", "/a/4.qv", "/a/2.qv"}));
    EXPECT_EQ(list.MenuText(0), "&1 3.qv");

    // Assign keeps the given order, skips the empty path and drops the repeated one.
    list.Assign({"/x/ring.qv", "/y/ring.qv", "", "/z/R&D.qv", "/x/ring.qv"});
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/x/ring.qv", "/y/ring.qv", "/z/R&D.qv"}));
    EXPECT_EQ(list.MenuText(0), "&1 /x/ring.qv");  // same file name: the full path tells them apart
    // The number is the index plus one. The "&" of the name is doubled so that the menu shows it
    // instead of taking it as a mnemonic mark.
    EXPECT_EQ(list.MenuText(2), "&3 R&&D.qv");
    list.Remove("/y/ring.qv");
    // With the other ring.qv gone the short name is unique again. A label depends on the whole
    // list, so a change to one entry can alter the text of another.
    EXPECT_EQ(list.MenuText(0), "&1 ring.qv");
}

TEST(FileText, LineEndsSurviveALoadAndSave)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        LineEnds ends;
        std::string text;
        int stray;
        std::string saved;  // what saving the unchanged text writes
    } rows[] = {
        {"lf", "a\nb\n", LineEnds::kLf, "a\nb\n", 0, "a\nb\n"},
        {"crlf", "a\r\nb\r\n", LineEnds::kCrLf, "a\nb\n", 0, "a\r\nb\r\n"},
        {"mostly crlf", "a\r\nb\r\nc\n", LineEnds::kCrLf, "a\nb\nc\n", 0, "a\r\nb\r\nc\r\n"},
        {"stray cr", "a\rb\r\n\r", LineEnds::kCrLf, "a\nb\n\n", 2, "a\r\nb\r\n\r\n"},
        {"empty", "", LineEnds::kLf, "", 0, ""},
        {"8-bit bytes kept", "\xe9\xff\n", LineEnds::kLf, "\xe9\xff\n", 0, "\xe9\xff\n"},
    };
    // Files with uniform line ends come back byte for byte, mixed ones do not. In "mostly crlf"
    // two CRLF outnumber one LF, so the last line is saved with CRLF too. In "stray cr" both lone
    // carriage returns become line ends and are counted, giving 2.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EditorText t;
        ASSERT_EQ(DecodeFileBytes(r.bytes, t), DecodeResult::kOk);
        EXPECT_EQ(t.text, r.text);
        EXPECT_EQ(t.lineEnds, r.ends);
        EXPECT_EQ(t.strayCarriageReturns, r.stray);
        EXPECT_EQ(EncodeFileText(t.text, t.lineEnds), r.saved);
    }
    EditorText t;
    // The explicit length 5 keeps the NUL and what follows it; built from the literal alone, the
    // string would end after "ab".
    EXPECT_EQ(DecodeFileBytes(std::string("ab\0cd", 5), t), DecodeResult::kBinary);
    EXPECT_EQ(DecodeFileBytes(std::string(kMaxEditorFileBytes + 1, 'x'), t),
              DecodeResult::kTooLarge);
}

TEST(FileText, EncodingAndByteOrderMarkSurviveALoadAndSave)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        bool mark;
        std::string text;  // what the editor gets, in the file's encoding
    } rows[] = {
        {"ascii", "a = 1;\n", TextEncoding::kUtf8, false, "a = 1;\n"},
        {"utf-8", "-- B\xC3\xA9zier\n", TextEncoding::kUtf8, false, "-- B\xC3\xA9zier\n"},
        {"latin-1", "-- B\xE9zier\n", TextEncoding::kEightBit, false, "-- B\xE9zier\n"},
        {"mixed stays 8-bit", "\xC3\xA9\xE9\n", TextEncoding::kEightBit, false, "\xC3\xA9\xE9\n"},
        {"bad last byte", "ok\n\xC3", TextEncoding::kEightBit, false, "ok\n\xC3"},
        {"mark",
         "\xEF\xBB\xBF"
         "a\r\nb\r\n",
         TextEncoding::kUtf8, true, "a\nb\n"},
        {"mark alone", "\xEF\xBB\xBF", TextEncoding::kUtf8, true, ""},
        {"second mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", TextEncoding::kUtf8, true,
         "\xEF\xBB\xBFx"},
        {"mark before latin-1 is text", "\xEF\xBB\xBF\xE9", TextEncoding::kEightBit, false,
         "\xEF\xBB\xBF\xE9"},
    };
    // A mark is taken off only when the bytes after it are well-formed UTF-8. EF BB BF E9 is not,
    // so its mark stays in the text as three 8-bit characters. Only one mark is removed; a second
    // one belongs to the text.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EditorText t;
        ASSERT_EQ(DecodeFileBytes(r.bytes, t), DecodeResult::kOk);
        EXPECT_EQ(t.encoding, r.encoding);
        EXPECT_EQ(t.byteOrderMark, r.mark);
        EXPECT_EQ(t.text, r.text);
        // Unlike the line-end test, this one expects the original bytes in every row, so the mark
        // has to be passed back.
        EXPECT_EQ(EncodeFileText(t.text, t.lineEnds, t.byteOrderMark), r.bytes);
    }
}

TEST(Highlighting, ClassesOfALine)
{
    const std::string line = "IF qvSphere(x, c, 2.5e3) then s = \"a--b\"; -- note";
    const std::vector<HighlightSpan> spans =
        HighlightLine(line.data(), static_cast<int>(line.size()));
    // Each span is turned back into the text it covers, so a wrong start or length shows up as
    // wrong text. Plain names such as x and punctuation get no span, and the "--" inside the
    // string starts no comment.
    std::vector<std::pair<std::string, TokenClass>> got;
    for (const HighlightSpan& s : spans) {
        got.emplace_back(
            line.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length)),
            s.cls);
    }
    const std::vector<std::pair<std::string, TokenClass>> expected = {
        {"IF", TokenClass::kKeyword},      {"qvSphere", TokenClass::kBuiltin},
        {"2.5e3", TokenClass::kNumber},    {"then", TokenClass::kKeyword},
        {"\"a--b\"", TokenClass::kString}, {"-- note", TokenClass::kComment}};
    EXPECT_EQ(got, expected);
    // An unclosed string runs to the end of the line and never turns into a comment.
    const std::string open = "s = \"abc -- x";
    const auto openSpans = HighlightLine(open.data(), static_cast<int>(open.size()));
    ASSERT_EQ(openSpans.size(), 1u);
    EXPECT_EQ(openSpans[0].cls, TokenClass::kString);
    EXPECT_EQ(openSpans[0].start + openSpans[0].length, static_cast<int>(open.size()));
}

// The spans follow the lexer's tokens: every built-in name of the table and every reserved word,
// in any case, and nothing the lexer scans otherwise.
TEST(Highlighting, TokensAreTheLexers)
{
    // Flattens the spans of a line to "text=class " pieces. The class is printed as its enum
    // value, so reordering TokenClass breaks the expected strings.
    auto classes = [](const std::string& line) {
        std::string got;
        for (const HighlightSpan& s : HighlightLine(line.data(), static_cast<int>(line.size()))) {
            got +=
                line.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length)) +
                "=" + std::to_string(static_cast<int>(s.cls)) + " ";
        }
        return got;
    };
    for (int row = 0; row < kBuiltinRowCount; ++row) {
        std::string name = BuiltinTable[row].name;
        // Raises the first letter to test that case is ignored, as in 's' - 'a' + 'A' = 'S'. This
        // works only while the names in the table start with a lowercase letter.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        SCOPED_TRACE(name);
        EXPECT_EQ(classes(name + "(x)"), name + "=1 ");
    }
    struct Case
    {
        const char* name;
        std::string line;
        std::string
            spans;  // text=class, class 0 keyword, 1 built-in, 2 number, 3 comment, 4 string
    };
    // Names match as whole tokens, so sqrt2 is no built-in. The NUL row passes its length, 8, to
    // keep the bytes after the NUL, and the 300-character rows must each come out as one unbroken
    // span.
    const Case cases[] = {
        {"reserved words", "ARRAY If then else ENDIF while loop endloop and Or not xor",
         "ARRAY=0 If=0 then=0 else=0 ENDIF=0 while=0 loop=0 endloop=0 and=0 Or=0 not=0 xor=0 "},
        {"names are not built-ins", "sqrt2 x_sin sin_ a x qvsphere", "qvsphere=1 "},
        {"numbers", "1 2.5 .5 3e-2 7E+10", "1=2 2.5=2 .5=2 3e-2=2 7E+10=2 "},
        {"a NUL does not end the line", std::string("a\0sin(1)", 8), "sin=1 1=2 "},
        {"a long comment", "y -- " + std::string(300, 'c'), "-- " + std::string(300, 'c') + "=3 "},
        {"a long string", "s = \"" + std::string(300, 's') + "\" sin",
         "\"" + std::string(300, 's') + "\"=4 sin=1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classes(c.line), c.spans);
    }
}

}  // namespace
}  // namespace quarvel
