// Reading a ".qv" file into the text the compiler takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel {

// Largest source file the loader accepts. Real programs are a few kilobytes; the limit keeps a
// stray multi-gigabyte file from being read whole.
inline constexpr std::int64_t kMaxSourceFileBytes = 16 * 1024 * 1024;

// A file's last-write time in nanoseconds since the epoch, at the best resolution the file system
// gives (so two saves within one second still differ).
using FileTime = std::int64_t;

// Converts line ends in place: carriage return + line feed becomes line feed. A carriage return
// followed by anything else (or ending the text) makes the text unreadable: returns 0 and leaves
// text unspecified. Other bytes, NUL included, are kept.
int ConvertLineEnds(std::string& text);

// Reads the whole file at path and converts its line ends. Returns 0 when the file cannot be opened
// or read, is no regular file (a folder, a named pipe), is larger than kMaxSourceFileBytes, or
// holds a stray carriage return; text is then empty. time, when given, receives the file's
// last-write time (read before the contents).
int ReadSourceFile(const std::string& path, std::string& text, FileTime* time);

// The file's last-write time; returns 0 when the file's status cannot be read.
int GetFileTime(const std::string& path, FileTime& time);

// Whether size bytes at data are well-formed UTF-8: shortest forms only, no surrogate code points
// (U+D800..U+DFFF), nothing above U+10FFFF, no sequence cut short by the end. Text that passes
// decodes to code points and encodes back to the same bytes. multiByte, when given, is set to
// whether a sequence of two or more bytes was seen (pure ASCII leaves it false).
bool IsValidUtf8(const char* data, std::size_t size, bool* multiByte = nullptr);

// The three bytes that mark a UTF-8 text at its start (U+FEFF encoded).
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace quarvel
