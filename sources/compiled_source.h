// A compiled ".qv" file: the objects of one program in source order, or its first compile error.
//
// Ownership: a CompiledSource owns its objects. The cache owns the sources it hands out; the
// library dialog owns its working copy. Clone makes an independent deep copy.
#pragma once

#include <memory>
#include <string>

#include "lang/compiled_object.h"
#include "sources/source_text.h"

namespace quarvel {

// 1981-01-01 00:00:00 UTC as a FileTime: the time of a source that was never loaded.
inline constexpr FileTime kNeverLoadedFileTime = 347155200LL * 1000000000LL;

class CompiledSource;
using CompiledSourcePtr = std::unique_ptr<CompiledSource>;

class CompiledSource
{
public:
    std::string path;                          // full path it was loaded from
    FileTime fileTime = kNeverLoadedFileTime;  // last-write time when loaded (nanoseconds)
    CompiledObjectList objects;                // in source order; empty when compilation failed
    const char* firstErrorMessage = nullptr;   // static text; nullptr when the program compiled
    int firstErrorLine = 0;
    int firstErrorColumn = 0;

    // Reads the file at path (line ends converted, see ReadSourceFile) and compiles it, offering
    // the library's objects to the program when library is given and has no first error.
    // Returns 0 when the file cannot be read, holds a stray carriage return or memory runs out;
    // the source is then empty (path and the time read so far kept, no objects, no error).
    // Returns 1 otherwise, also when the program has compile errors (see firstErrorMessage).
    int Load(const std::string& filePath, const CompiledSource* library);

    // Whether the stored compilation still matches the file on disk and the given library
    // (nullptr: no library set). A source that is not current is simply compiled again.
    int IsCurrent(const CompiledSource* library) const;

    // "Program contains errors:\nError text: %s\nLine: %d" with the first error; an empty text
    // when there is no error.
    std::string FormatError() const;

    // The object whose stored lower-case name equals name exactly; nullptr when absent.
    CompiledObject* FindObject(const std::string& name) const;

    // The full path when full is set, otherwise the part after the last '/'.
    std::string DisplayName(bool full) const;

    // Deep copy (objects copied with CopyCompiledObject); nullptr when memory runs out.
    CompiledSourcePtr Clone() const;

private:
    // What the stored compilation was made against, so that a change of library (even to an
    // older file) is seen as a reason to compile again.
    bool m_libraryOffered = false;  // library objects were handed to the compiler
    std::string m_libraryPath;
    FileTime m_libraryTime = 0;
};

}  // namespace quarvel
