// The process-wide objects, declared in their construction order: C++ constructs the members in
// this order before the application runs and destroys them in reverse after it has ended. Whoever
// needs one gets a reference; nothing reaches for a global.
#pragma once

#include "model/model.h"
#include "output/film.h"
#include "render/render_process.h"
#include "render/time_curve.h"
#include "sources/source_cache.h"

namespace quarvel {

struct QuarvelProcess
{
    CModel model;
    SourceCache cache;
    // The one render process. It is made without a thread runner: this object is made before the
    // application, so it owns no Qt object and no thread. The render module (render/ui) gives it
    // its Qt runner when it is installed and stops and joins a running render before the frame
    // goes; destroying the process joins whatever still runs.
    CRenderProcess renderProcess;
    // The time curve with the jobs that keep its rendered frames, and the reserved film file.
    CTimeCurve timeCurve;
    CFilmTempFile filmFile;
};

}  // namespace quarvel
