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
    // They are render/'s and output/'s toolkit-free cores (the render process: its jobs, the idle
    // flag and the observer it reports to); this object is made before the application, so it
    // owns no Qt object and no thread. The worker thread that runs the jobs belongs to the render
    // module in render/ui, which reaches these members through ModuleHost::Process().
};

}  // namespace quarvel
