// The process-wide objects, declared in their construction order: C++ constructs the members in
// this order before the application runs and destroys them in reverse after it has ended. Whoever
// needs one gets a reference; nothing reaches for a global.
#pragma once

#include "model/model.h"
#include "sources/source_cache.h"

namespace quarvel {

struct QuarvelProcess
{
    CModel model;
    SourceCache cache;
    // The render process, the time curve and the reserved film file join here, in that order.
};

}  // namespace quarvel
