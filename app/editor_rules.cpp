#include "app/editor_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "lang/builtin_table.h"

namespace quarvel {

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
    std::size_t crlf = 0;
    std::size_t lf = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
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

std::string EncodeFileText(const std::string& text, LineEnds lineEnds)
{
    if (lineEnds == LineEnds::kLf) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

namespace {

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

const char* const kKeywords[] = {"array", "if",      "then", "else", "endif", "while",
                                 "loop",  "endloop", "and",  "or",   "not",   "xor"};

}  // namespace

std::vector<HighlightSpan> HighlightLine(const char* line, int length)
{
    std::vector<HighlightSpan> spans;
    int i = 0;
    while (i < length) {
        const char c = line[i];
        if (c == '-' && i + 1 < length && line[i + 1] == '-') {
            spans.push_back({i, length - i, TokenClass::kComment});
            break;
        }
        if (c == '"') {
            int j = i + 1;
            while (j < length && line[j] != '"') {
                ++j;
            }
            const int end = j < length ? j + 1 : length;
            spans.push_back({i, end - i, TokenClass::kString});
            i = end;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < length && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            int j = i;
            while (j < length &&
                   (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.')) {
                ++j;
            }
            if (j < length && (line[j] == 'e' || line[j] == 'E')) {
                int k = j + 1;
                if (k < length && (line[k] == '+' || line[k] == '-')) {
                    ++k;
                }
                if (k < length && std::isdigit(static_cast<unsigned char>(line[k]))) {
                    j = k;
                    while (j < length && std::isdigit(static_cast<unsigned char>(line[j]))) {
                        ++j;
                    }
                }
            }
            spans.push_back({i, j - i, TokenClass::kNumber});
            i = j;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            int j = i;
            std::string word;
            while (j < length && IsWordChar(line[j])) {
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(line[j])));
                ++j;
            }
            bool keyword = false;
            for (const char* k : kKeywords) {
                if (word == k) {
                    keyword = true;
                }
            }
            if (keyword) {
                spans.push_back({i, j - i, TokenClass::kKeyword});
            } else if (FindBuiltin(word.c_str()) >= 0) {
                spans.push_back({i, j - i, TokenClass::kBuiltin});
            }
            i = j;
            continue;
        }
        ++i;
    }
    return spans;
}

}  // namespace quarvel
