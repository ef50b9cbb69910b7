/*
 * Finds a compiled source by scanning the cache in order and compiles it when no current entry
 * exists.
 */
#include "sources/source_cache.h"

#include <new>

namespace quarvel {

CompiledSource* SourceCache::GetCompiled(const std::string& path)
{
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
        if ((*it)->path == path) {
            if ((*it)->IsCurrent(m_library.get())) {
                return it->get();
            }
            // The erase invalidates the iterator, so the loop has to end here.
            m_sources.erase(it);
            break;
        }
    }
    try {
        auto source = std::make_unique<CompiledSource>();
        if (!source->Load(path, m_library.get())) {
            return nullptr;
        }
        // Growing the vector moves the owning pointers, not the sources, so pointers returned for
        // other paths stay valid.
        m_sources.push_back(std::move(source));
        return m_sources.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace quarvel
