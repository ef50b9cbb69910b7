// Polygonizing the objects of a prepared model, the way the polygonized model view does it: over
// the object's box (its own space when it uses one, else the model's default space) with its grid
// counts for X, Y and Z, evaluating through the object's evaluation slot.
#pragma once

#include <atomic>
#include <string>

#include "model/model.h"
#include "model/prepared_model.h"
#include "polygonizer/polygonizer.h"

namespace quarvel {

// A run stops early once the statement budget has run out at this many of its points. The budget
// is per point, and a point that exhausts it costs about half a second, so an object whose loop
// never ends would keep a run at the default grid busy for hours; an object that loops at fewer
// points still gives its polygons elsewhere (those points count as outside). A total count, not
// a rate, so that the decision does not depend on the threads or the sampling.
inline constexpr long long kEndlessLoopPoints = 32;

// What every run that stopped so says of the object (its name as given): "loop of object 'NAME'
// does not end: the statement budget ran out at 32 points", for "The ..." or "FILE: the ...".
std::string EndlessLoopText(const std::string& objectName);

// The box that renders of object use.
const CSpaceBox& PolygonizeBox(const CModel& model, const CModelObject& object);

// How a run samples the function. No choice changes the polygons, their order or the progress
// calls; only pruning changes the points evaluated.
struct PolygonizeOptions
{
    // Threads that sample and analyse: 0 follows the machine (std::thread::hardware_concurrency)
    // and the grid (see PolygonizeThreads); 1 runs everything on the caller's thread.
    int threads = 0;
    // Slice rows through the row evaluator (EvaluateSolidRow); false evaluates point by point
    // (EvaluateSolidPoint).
    bool rows = true;
    // When given, receives the number of sampled points whose evaluation failed (each such point
    // counts as outside, with the model's failure value).
    long long* failedPoints = nullptr;
    // When given, a stop request read once per z slice (Polygonizer::stop): a stopped run
    // returns 0.
    const std::atomic<bool>* stop = nullptr;
    // Skip the blocks of the grid that interval bounds of the function prove wholly inside or
    // outside (Polygonizer::box), for objects whose prunePolygonize is on. Changes no polygon.
    bool prune = true;
    // When given, receives the number of grid points a complete run sampled.
    long long* sampledPoints = nullptr;
    // When given, receives whether the run stopped early because the statement budget ran out at
    // kEndlessLoopPoints points (the run then returns 0).
    bool* endlessLoop = nullptr;
};

// Grid points per thread that a run with threads 0 takes at least.
inline constexpr long long kPolygonizePointsPerThread = 1LL << 18;

// The thread count options.threads stands for with a grid of gridPoints points: options.threads
// when given; for 0 one per processor, but no more than one per kPolygonizePointsPerThread points
// (at least 1). Starting, feeding and waking threads costs more than a small grid's work: at 26^3
// points one thread took 0.8 ms where fifteen took 7 ms, at 51^3 1.5 ms against 9 ms; from about
// 128^3 on all of them pay.
int PolygonizeThreads(const PolygonizeOptions& options, long long gridPoints);
// The same for a run of object over its grid counts.
int PolygonizeThreads(const PolygonizeOptions& options, const CModelObject& object);

// Seconds of sampling (every grid point, at the function's measured cost) that a run with
// threads 0 gives each thread at least.
inline constexpr double kPolygonizeSecondsPerThread = 2.5e-3;

// The thread count of a run of object through slot over box, the one PolygonizeModelObject
// takes: options.threads when given; for 0 one per processor, but no more than one per
// kPolygonizeSecondsPerThread of sampling every point, the cost per point timed on a few short
// rows across the box (a fraction of a millisecond). Light functions so keep to one thread up to
// about 64^3 cells, heavy ones take several from about 40^3: at 48^3 cells a B-spline volume
// took 12.8 ms on one thread and 7.3 ms on four, a torus and ball 5.1 ms on one and 6.2 ms on
// fifteen. A function with a loop keeps the rule by grid. Being timed, the count may vary from
// run to run; the polygons do not.
int PolygonizeThreads(const PolygonizeOptions& options, const CModelObject& object,
                      const CEvalSlot& slot, const CSpaceBox& box);

// Polygonizes object k (0-based, in list order) of a prepared snapshot. polygon and progress
// (which may be null) receive context, on the caller's thread; the values are those of
// EvaluateSolidPoint on prepared.Slot(k), each thread evaluating on its own copy of the slot's
// frame (CEvalWorkspace). Returns 0 without calling back when k names no prepared object, else
// what Polygonize returns.
int PolygonizeModelObject(const CPreparedModel& prepared, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context,
                          const PolygonizeOptions& options = {});

}  // namespace quarvel
