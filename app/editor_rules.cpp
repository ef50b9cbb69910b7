/*
 * Carries out the editor's rules on plain strings and values, with no window involved. The file
 * codec works as a pair: DecodeFileBytes reduces a file to text with single line feeds and notes
 * its line ends, encoding and byte order mark, and EncodeFileText takes the line ends and the mark
 * back to rebuild the bytes. Recent files stay unique and limited in number because each path
 * enters the list through Add. Highlighting scans one line with a fresh Lexer, so nothing carries
 * over from the line before.
 */
#include "app/editor_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "lang/lexer.h"
#include "sources/source_text.h"

namespace quarvel {

// Narrows the text to the range from i to end and accepts digits only, so "+5" and "1 2" are
// refused while " 08 " gives 8. The casts to unsigned char are needed because isspace is undefined
// for negative values.
int ParseTabWidth(const std::string& text, unsigned& width)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    std::size_t end = text.size();
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    if (i == end) {
        return 0;
    }
    unsigned long value = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > kMaxTabWidth) {
            return 0;  // also keeps long digit strings from overflowing
        }
    }
    if (value < kMinTabWidth) {
        return 0;
    }
    width = static_cast<unsigned>(value);
    return 1;
}

std::string UntitledNamer::Next()
{
    return "Untitled" + std::to_string(++m_count);
}

std::string FileTitleOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int UntitledDocumentToClose(const std::vector<DocumentInfo>& documents)
{
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const DocumentInfo& d = documents[i];
        if (d.title == "Untitled1" && !d.hasPath && !d.modified) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void RecentFileList::Add(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    // Removing first turns a repeated path into a move to the front and keeps it from pushing
    // another entry out of a full list.
    Remove(path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > static_cast<std::size_t>(kRecentFileCount)) {
        m_entries.resize(kRecentFileCount);
    }
}

void RecentFileList::Remove(const std::string& path)
{
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
}

void RecentFileList::Assign(const std::vector<std::string>& paths)
{
    m_entries.clear();
    // Goes from last to first because Add puts each path in front: A, B, A ends as A, B, and of
    // five different paths the fifth is dropped.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        Add(*it);
    }
}

std::string RecentFileList::MenuText(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return {};
    }
    const std::string& path = m_entries[static_cast<std::size_t>(index)];
    const std::string title = FileTitleOfPath(path);
    bool shared = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (static_cast<int>(i) != index && FileTitleOfPath(m_entries[i]) == title) {
            shared = true;
        }
    }
    std::string shown = shared ? path : title;
    // A '&' in a file name would otherwise become a mnemonic.
    std::string escaped;
    for (char c : shown) {
        escaped += c;
        if (c == '&') {
            escaped += '&';
        }
    }
    return "&" + std::to_string(index + 1) + " " + escaped;
}

DecodeResult DecodeFileBytes(const std::string& bytes, EditorText& out)
{
    if (static_cast<std::int64_t>(bytes.size()) > kMaxEditorFileBytes) {
        return DecodeResult::kTooLarge;
    }
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
        return DecodeResult::kBinary;
    }
    out.text.clear();
    out.text.reserve(bytes.size());
    out.strayCarriageReturns = 0;
    out.encoding =
        IsValidUtf8(bytes.data(), bytes.size()) ? TextEncoding::kUtf8 : TextEncoding::kEightBit;
    std::size_t start = 0;
    out.byteOrderMark =
        out.encoding == TextEncoding::kUtf8 && bytes.rfind(kUtf8ByteOrderMark, 0) == 0;
    if (out.byteOrderMark) {
        start = sizeof kUtf8ByteOrderMark - 1;
    }
    // Stray carriage returns become line feeds in the text but count for neither side. A file with
    // one pair, one single line feed and one stray carriage return is a tie, so it gets kLf.
    std::size_t crlf = 0;
    std::size_t lf = 0;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++crlf;
                ++i;
            } else {
                ++out.strayCarriageReturns;
            }
            out.text += '\n';
        } else {
            if (c == '\n') {
                ++lf;
            }
            out.text += c;
        }
    }
    out.lineEnds = crlf > lf ? LineEnds::kCrLf : LineEnds::kLf;
    return DecodeResult::kOk;
}

// Relies on text having single line feeds: with kCrLf each one gets a carriage return in front, so
// a pair already in the text would come out with two. The reserved size is an estimate and does
// not limit the result.
std::string EncodeFileText(const std::string& text, LineEnds lineEnds, bool byteOrderMark)
{
    if (lineEnds == LineEnds::kLf) {
        return byteOrderMark ? kUtf8ByteOrderMark + text : text;
    }
    std::string out = byteOrderMark ? kUtf8ByteOrderMark : "";
    out.reserve(out.size() + text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::vector<HighlightSpan> HighlightLine(const char* line, int length)
{
    // The lexer reads a NUL-terminated text; a NUL inside the line would end it early, so it is
    // scanned as a character the language does not know, which no span covers.
    std::string text(line, static_cast<std::size_t>(std::max(length, 0)));
    // One byte replaces one byte, so the offsets in the spans still fit the caller's line.
    for (char& c : text) {
        if (c == '\0') {
            c = '\x01';
        }
    }
    std::vector<HighlightSpan> spans;
    Lexer lexer;
    for (;;) {
        const int kind = ScanToken(text.c_str(), lexer);
        if (kind == kTokEnd) {
            break;
        }
        // One line: the column tells the offset where the token starts.
        const int start = lexer.tokenColumn - 1;
        // The column counts from 1 and the lexer's offset stands just past the token, so a token
        // in columns 4 to 6 gives start 3, offset 6 and size 3.
        const int size = lexer.offset - start;
        TokenClass cls;
        if (IsKeywordToken(kind)) {
            cls = TokenClass::kKeyword;
        } else if (kind == kTokBuiltin) {
            cls = TokenClass::kBuiltin;
        } else if (kind == kTokNumber) {
            cls = TokenClass::kNumber;
        } else if (kind == kTokComment) {
            cls = TokenClass::kComment;
        } else if (kind == kTokString) {
            cls = TokenClass::kString;
        } else if (kind == kTokError && text[static_cast<std::size_t>(start)] == '"') {
            // A string that is not closed on its line, or too long: coloured to where the lexer
            // ends it.
            cls = TokenClass::kString;
        } else if (kind == kTokError &&
                   text.compare(static_cast<std::size_t>(start), 2, "--") == 0) {
            cls = TokenClass::kComment;  // a comment too long for the lexer
        } else {
            continue;  // names, x and a, operators, punctuation, other lexical errors
        }
        spans.push_back({start, size, cls});
    }
    return spans;
}

}  // namespace quarvel
