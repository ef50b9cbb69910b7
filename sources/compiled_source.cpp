#include "sources/compiled_source.h"

#include <new>
#include <string>
#include <unordered_set>

#include "lang/compiler.h"

namespace quarvel {

namespace {

// Whether every object call of source was resolved inside the source itself: the compiler looks
// a callee up among the objects defined before the caller first, so a callee whose name is not
// among them came from the library. Names are kept in a set, so that a source of many objects
// costs linear time.
bool CallsOnlyOwnObjects(const CompiledObjectList& objects)
{
    std::unordered_set<std::string> earlier;
    for (const CompiledObjectPtr& object : objects) {
        for (const CompiledObjectPtr& callee : object->callees) {
            if (earlier.count(callee->name) == 0) {
                return false;
            }
        }
        earlier.insert(object->name);
    }
    return true;
}

}  // namespace

int CompiledSource::Load(const std::string& filePath, const CompiledSource* library)
{
    try {
        // The path is kept even when the file cannot be read, so that the library dialog can
        // still name the file it was asked to load.
        path = filePath;
        objects.clear();
        firstErrorMessage = nullptr;
        firstErrorLine = 0;
        firstErrorColumn = 0;
        m_libraryOffered = false;
        m_libraryPath.clear();
        m_libraryTime = 0;

        std::string text;
        FileTime time = kNeverLoadedFileTime;
        if (!ReadSourceFile(filePath, text, &time)) {
            fileTime = kNeverLoadedFileTime;
            return 0;
        }
        fileTime = time;

        const CompiledObjectList* libraryObjects = nullptr;
        if (library != nullptr && library->firstErrorMessage == nullptr) {
            libraryObjects = &library->objects;
            m_libraryOffered = true;
            m_libraryPath = library->path;
            m_libraryTime = library->fileTime;
        }
        CompileErrorList errors;
        if (!CompileProgram(text.c_str(), objects, errors, libraryObjects)) {
            objects.clear();
            return 0;
        }
        if (!errors.empty()) {
            firstErrorMessage = errors.front().message;
            firstErrorLine = errors.front().line;
            firstErrorColumn = errors.front().column;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        objects.clear();
        return 0;
    }
}

int CompiledSource::IsCurrent(const CompiledSource* library) const
{
    FileTime now = 0;
    if (!GetFileTime(path, now) || now != fileTime) {
        return 0;
    }
    if (library != nullptr) {
        if (library->firstErrorMessage != nullptr || !library->IsCurrent(nullptr) ||
            fileTime < library->fileTime) {
            return 0;
        }
        // Compiled against another library (or an older state of this one, or none): compile
        // again, so that calls resolve against the library now set.
        return m_libraryOffered && m_libraryPath == library->path &&
                       m_libraryTime == library->fileTime
                   ? 1
                   : 0;
    }
    // No library now: a compilation that took objects from a library is stale. So is a failed
    // compilation that was offered one, since its objects are gone and the library may have
    // decided its first error (without it an earlier call may be the first to fail).
    if (!m_libraryOffered) {
        return 1;
    }
    return firstErrorMessage == nullptr && CallsOnlyOwnObjects(objects) ? 1 : 0;
}

std::string CompiledSource::FormatError() const
{
    if (firstErrorMessage == nullptr) {
        return std::string();
    }
    return std::string("Program contains errors:\nError text: ") + firstErrorMessage +
           "\nLine: " + std::to_string(firstErrorLine);
}

CompiledObject* CompiledSource::FindObject(const std::string& name) const
{
    return FindCompiledObject(objects, name);
}

std::string CompiledSource::DisplayName(bool full) const
{
    if (full) {
        return path;
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CompiledSourcePtr CompiledSource::Clone() const
{
    try {
        auto copy = std::make_unique<CompiledSource>();
        copy->path = path;
        copy->fileTime = fileTime;
        copy->firstErrorMessage = firstErrorMessage;
        copy->firstErrorLine = firstErrorLine;
        copy->firstErrorColumn = firstErrorColumn;
        copy->m_libraryOffered = m_libraryOffered;
        copy->m_libraryPath = m_libraryPath;
        copy->m_libraryTime = m_libraryTime;
        copy->objects.reserve(objects.size());
        for (const CompiledObjectPtr& object : objects) {
            CompiledObjectPtr objectCopy = CopyCompiledObject(*object);
            if (!objectCopy) {
                return nullptr;
            }
            copy->objects.push_back(std::move(objectCopy));
        }
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace quarvel
