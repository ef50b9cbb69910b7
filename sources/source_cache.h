// The process-wide cache of compiled sources and the function library.
//
// One instance lives for the whole run (the application owns it and passes it by reference); it
// is used on the user-interface thread only. Each path is compiled again only when its file or
// the library changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/compiled_source.h"

namespace quarvel {

class SourceCache
{
public:
    SourceCache() = default;
    SourceCache(const SourceCache&) = delete;
    SourceCache& operator=(const SourceCache&) = delete;

    // The compiled source for path (compared byte for byte), compiled when it is not cached or no
    // longer current; nullptr when the file cannot be read or memory runs out (a stale entry for
    // path is then gone, nothing else changes). A source with compile errors is returned like any
    // other: test firstErrorMessage. The pointer stays valid until the next GetCompiled for the
    // same path or the cache's destruction.
    CompiledSource* GetCompiled(const std::string& path);

    // The function library, or nullptr when none is set.
    const CompiledSource* Library() const { return m_library.get(); }
    // Replaces the library (the old one is deleted); nullptr removes it. Cached entries are not
    // touched: each is tested against the new library when next requested.
    void SetLibrary(CompiledSourcePtr library) { m_library = std::move(library); }

    // The cached compilations in the order they were first loaded.
    const std::vector<CompiledSourcePtr>& Sources() const { return m_sources; }
    int Count() const { return static_cast<int>(m_sources.size()); }

private:
    CompiledSourcePtr m_library;
    std::vector<CompiledSourcePtr> m_sources;
};

}  // namespace quarvel
