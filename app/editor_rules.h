// Toolkit-free rules of the editor and its documents: the tab-width check, "UntitledN" naming,
// the recent-file list, which untouched document an open replaces, and the file text codec that
// keeps a file's line ends, its encoding (UTF-8 or raw 8-bit) and its byte order mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

// ---- Tab width -------------------------------------------------------------------------------

inline constexpr unsigned kMinTabWidth = 1;
inline constexpr unsigned kMaxTabWidth = 20;
inline constexpr unsigned kDefaultTabWidth = 4;

// The refusal shown for a value outside the range or not an unsigned integer.
inline constexpr const char* kTabWidthRangeMessage = "Please enter an integer between 1 and 20.";

// Reads the Tab stops dialog's text: an unsigned decimal integer, blanks around it allowed.
// Returns 1 and sets width for 1 .. 20; returns 0 (width untouched) otherwise.
int ParseTabWidth(const std::string& text, unsigned& width);

// Tab stops of an edit view in dialog units: four per character of tab width.
inline unsigned TabStopDialogUnits(unsigned width)
{
    return 4 * width;
}

// ---- Document names --------------------------------------------------------------------------

// Hands out "Untitled1", "Untitled2", ...: one running number per run, never reused.
class UntitledNamer
{
public:
    std::string Next();

private:
    int m_count = 0;
};

// The part of path after the last '/': the title of a document opened from path.
std::string FileTitleOfPath(const std::string& path);

struct DocumentInfo
{
    std::string title;
    bool hasPath = false;
    bool modified = false;
};

// The document that opening a file closes: the first titled "Untitled1" that has no path and is
// not modified. Returns its index, or -1 when there is none.
int UntitledDocumentToClose(const std::vector<DocumentInfo>& documents);

// ---- Recent files ----------------------------------------------------------------------------

inline constexpr int kRecentFileCount = 4;

// Most recent first, at most kRecentFileCount paths, no duplicates (byte-wise comparison).
class RecentFileList
{
public:
    // Puts path first, removing an older entry for it and dropping the oldest beyond the limit.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Entries() const { return m_entries; }
    // Replaces the entries (e.g. read from the settings file), keeping the rules above; empty
    // paths are skipped.
    void Assign(const std::vector<std::string>& paths);

    // Menu text of entry index: "&1 name" with the file name; the full path when two entries
    // share a file name.
    std::string MenuText(int index) const;

private:
    std::vector<std::string> m_entries;
};

// ---- File text -------------------------------------------------------------------------------

enum class LineEnds { kLf, kCrLf };

// How a document's characters map to the file's bytes. kUtf8: the bytes are UTF-8 (a pure ASCII
// file counts, so that a character typed beyond ASCII is saved as UTF-8, as in a new document).
// kEightBit: every byte is one character (the Latin-1 reading), so any byte sequence comes back
// unchanged; a character beyond U+00FF cannot be saved in such a file.
enum class TextEncoding { kUtf8, kEightBit };

// Largest file the editor opens.
inline constexpr std::int64_t kMaxEditorFileBytes = 16 * 1024 * 1024;

struct EditorText
{
    // The file's bytes in encoding, line ends as single line feeds, without the byte order mark.
    std::string text;
    LineEnds lineEnds = LineEnds::kLf;
    TextEncoding encoding = TextEncoding::kUtf8;
    bool byteOrderMark = false;    // the file started with the UTF-8 byte order mark
    int strayCarriageReturns = 0;  // carriage returns not followed by a line feed, made line ends
};

enum class DecodeResult { kOk, kBinary, kTooLarge };

// Turns a file's bytes into editor text. A file holding a NUL byte is binary (kBinary); larger
// than kMaxEditorFileBytes is kTooLarge; out is then unspecified. The line ends kept for saving
// are the ones most used in the file (line feeds on a tie). Well-formed UTF-8 (IsValidUtf8) is
// kUtf8, its leading byte order mark taken off into byteOrderMark; anything else, a single bad
// byte included, is kEightBit with every byte kept, a would-be mark among them.
DecodeResult DecodeFileBytes(const std::string& bytes, EditorText& out);

// The bytes to write for editor text with single line feeds (already in the file's encoding),
// with the UTF-8 byte order mark in front when byteOrderMark is set.
std::string EncodeFileText(const std::string& text, LineEnds lineEnds, bool byteOrderMark = false);

// ---- Syntax highlighting ---------------------------------------------------------------------

enum class TokenClass { kKeyword, kBuiltin, kNumber, kComment, kString };

struct HighlightSpan
{
    int start;
    int length;
    TokenClass cls;
};

// The spans of one line worth colouring: the line's tokens as the lexer scans them (ScanToken),
// so keywords and built-in names are the lexer's own, compared case-insensitively. A comment runs
// from "--" to the end of the line; a string from a double quote to the next one on the line (or
// to the end of the line when it is not closed). Other tokens, and characters the lexer refuses,
// get no span.
std::vector<HighlightSpan> HighlightLine(const char* line, int length);

}  // namespace quarvel
