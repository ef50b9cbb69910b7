#include "polygonizer/model_polygonize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "lang/evaluator.h"
#include "lang/interval.h"

namespace quarvel {

namespace {

// The polygon and progress callbacks' context: the caller's own callbacks.
struct RunGuard;
struct ObjectRun
{
    PolygonizerPolygonFn polygon;
    PolygonizerProgressFn progress;
    void* context;
    RunGuard* guard;
};

// Lanes per row evaluation once a point has run out of statements (see SamplerRow).
constexpr int kEndlessRowPiece = 8;

// What the threads of one run share: the points that ran out of statements, and the run's stop
// flag, which is the caller's request passed on or the early stop of kEndlessLoopPoints.
struct RunGuard
{
    std::atomic<long long> endless{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> endlessStop{false};
    const std::atomic<bool>* callerStop = nullptr;

    void Count(long long points)
    {
        if (points > 0 && endless.fetch_add(points) + points >= kEndlessLoopPoints) {
            endlessStop.store(true);
            stop.store(true);
        }
    }
    void PassOnCallerStop()
    {
        if (callerStop != nullptr && callerStop->load(std::memory_order_relaxed)) {
            stop.store(true, std::memory_order_relaxed);
        }
    }
};

// One thread's sampling context: a slot (point by point) or a workspace (rows, or points on the
// workspace's own slot), with the failures it saw.
struct Sampler
{
    const CEvalSlot* slot = nullptr;
    CEvalWorkspace* workspace = nullptr;
    RunGuard* guard = nullptr;
    long long failed = 0;
    std::vector<int> ok, endless;  // grow to the longest row once, then are reused
    // Box bounds (pruning): the zero threshold and set-operator parameter of the run, the x[] and
    // a[] intervals and the interval evaluator's scratch.
    float eps = 0.0f;
    float alpha = 0.0f;
    std::vector<Interval> inputs;
    IntervalWorkspace intervals;
};

// The bounds of the slot's function over a box of model space: x[] and a[] as prepared, the
// axis cells (written in the order x, y, z, as EvaluateSolidPoint does) the box's sides.
int SamplerBox(void* context, const float* lo, const float* hi, double& valueLo, double& valueHi)
{
    Sampler& s = *static_cast<Sampler*>(context);
    const CEvalSlot& slot = *s.slot;
    if (slot.frame == nullptr || slot.function == nullptr) {
        return 0;
    }
    const CompiledObject& f = *slot.function;
    // Cells beyond the prepared ones keep what the previous point left in them, which depends
    // on the points sampled: such objects are not pruned.
    if (slot.initialCount != f.xDim + f.aDim || slot.initialCells == nullptr) {
        return 0;
    }
    try {
        s.inputs.resize(static_cast<std::size_t>(slot.initialCount));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int i = 0; i < slot.initialCount; ++i) {
        s.inputs[static_cast<std::size_t>(i)] =
            Interval{slot.initialCells[i], slot.initialCells[i]};
    }
    const int axes[3] = {slot.xAxisIndex, slot.yAxisIndex, slot.zAxisIndex};
    for (int a = 0; a < 3; ++a) {
        if (axes[a] >= 0 && axes[a] < slot.initialCount) {
            s.inputs[static_cast<std::size_t>(axes[a])] = Interval{lo[a], hi[a]};
        }
    }
    Interval out;
    if (!EvaluateObjectInterval(f, s.inputs.data(), s.eps, s.alpha, s.intervals, out)) {
        return 0;
    }
    valueLo = out.lo;
    valueHi = out.hi;
    return 1;
}

float SamplerValue(void* context, float x, float y, float z)
{
    Sampler& s = *static_cast<Sampler*>(context);
    s.guard->PassOnCallerStop();
    if (s.guard->endlessStop.load(std::memory_order_relaxed)) {
        return kEvalFailureValue;  // the run is over; its polygons are not used
    }
    int ok = 1, endless = 0;
    const float value = EvaluateSolidPoint(*s.slot, x, y, z, &ok, &endless);
    s.failed += ok ? 0 : 1;
    s.guard->Count(endless);
    return value;
}

void SamplerRow(void* context, const float* x, float y, float z, int n, float* values)
{
    Sampler& s = *static_cast<Sampler*>(context);
    s.guard->PassOnCallerStop();
    if (s.ok.size() < static_cast<std::size_t>(n)) {
        s.ok.resize(static_cast<std::size_t>(n));
        s.endless.resize(static_cast<std::size_t>(n));
    }
    // A row whose lanes all loop for ever costs as much as many single points; once any point of
    // the run has run out of statements, rows go in short pieces, so that the early stop is
    // noticed between them. The values are the same either way.
    for (int start = 0; start < n;) {
        const int piece = s.guard->endless.load(std::memory_order_relaxed) > 0
                              ? std::min(n - start, kEndlessRowPiece)
                              : n - start;
        if (s.guard->endlessStop.load(std::memory_order_relaxed)) {
            std::fill(values + start, values + n, kEvalFailureValue);
            return;
        }
        EvaluateSolidRow(*s.workspace, x + start, y, z, piece, values + start, s.ok.data() + start,
                         s.endless.data() + start);
        long long endless = 0;
        for (int i = start; i < start + piece; ++i) {
            s.failed += s.ok[static_cast<std::size_t>(i)] ? 0 : 1;
            endless += s.endless[static_cast<std::size_t>(i)];
        }
        s.guard->Count(endless);
        start += piece;
    }
}

void ForwardPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    const ObjectRun* run = static_cast<ObjectRun*>(context);
    run->polygon(run->context, x, y, z, n);
}

void ForwardProgress(void* context, int slice)
{
    const ObjectRun* run = static_cast<ObjectRun*>(context);
    if (run->progress != nullptr) {
        run->progress(run->context, slice);
    }
    // A stop raised by the progress callback holds from the next slice on, as the polygonizer's
    // own stop does.
    run->guard->PassOnCallerStop();
}

}  // namespace

const CSpaceBox& PolygonizeBox(const CModel& model, const CModelObject& object)
{
    return object.useOwnSpace ? object.ownSpace : model.defaultSpace;
}

int PolygonizeThreads(const PolygonizeOptions& options, long long gridPoints)
{
    if (options.threads > 0) {
        return options.threads;
    }
    const long long machine = std::max(1u, std::thread::hardware_concurrency());
    const long long byGrid = std::max(1LL, gridPoints / kPolygonizePointsPerThread);
    return static_cast<int>(std::min(machine, byGrid));
}

namespace {

// The grid points of a run of object, at most 2^60. Grid counts are at most
// kPolygonizerMaxCount (2^24) each once a run accepts them; larger or negative counts only ever
// reach a run that refuses them, so they are clamped, and the product (up to 2^72) is formed in
// double.
long long GridPoints(const CModelObject& object)
{
    double points = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        points *= static_cast<double>(std::clamp(object.gridLines[axis], 1, 1 << 24)) + 1.0;
    }
    return static_cast<long long>(std::min(points, 0x1p60));
}

// Whether the object or one of its callees can jump back (a while loop): its cost per point is
// then anybody's guess, up to the whole statement budget.
bool HasLoop(const CompiledObject& object)
{
    const std::vector<PlanStmt>& stmts = object.plan.stmts;
    for (std::size_t i = 0; i < stmts.size(); ++i) {
        if (stmts[i].kind == kStJump && stmts[i].target <= static_cast<std::int32_t>(i)) {
            return true;
        }
    }
    for (const auto& callee : object.callees) {
        if (callee && HasLoop(*callee)) {
            return true;
        }
    }
    return false;
}

// A warm-up row slower than this (seconds) already tells a function that wants every thread.
constexpr double kWarmRowEnough = 5e-4;

// Seconds the function takes per point, from timing two short rows across the box after a
// first one that warms the caches and the frame's memory (or from the first alone when it was
// slow: an animation's every frame asks); 0 when no frame can be had.
double SecondsPerPoint(const CEvalSlot& slot, const CSpaceBox& box, bool rows)
{
    CEvalWorkspace workspace;
    if (!workspace.Init(slot)) {
        return 0.0;
    }
    constexpr int kPoints = 64;
    float x[kPoints], values[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        x[i] = static_cast<float>(box.xmin + (double(box.xmax) - box.xmin) * (i + 0.5) / kPoints);
    }
    const auto at = [](float lo, float hi, double f) {
        return static_cast<float>(lo + (double(hi) - lo) * f);
    };
    const float ys[3] = {at(box.ymin, box.ymax, 0.5), at(box.ymin, box.ymax, 0.3),
                         at(box.ymin, box.ymax, 0.7)};
    const float zs[3] = {at(box.zmin, box.zmax, 0.5), at(box.zmin, box.zmax, 0.7),
                         at(box.zmin, box.zmax, 0.3)};
    const auto row = [&](int r) {
        if (rows) {
            EvaluateSolidRow(workspace, x, ys[r], zs[r], kPoints, values);
        } else {
            for (int i = 0; i < kPoints; ++i) {
                values[i] = EvaluateSolidPoint(workspace.Slot(), x[i], ys[r], zs[r]);
            }
        }
    };
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto warm = std::chrono::steady_clock::now();
    row(0);
    const double first = since(warm);
    if (first > kWarmRowEnough) {
        return first / kPoints;  // heavy whatever the caches: no need to wait for more rows
    }
    const auto start = std::chrono::steady_clock::now();
    row(1);
    row(2);
    return since(start) / (2 * kPoints);
}

}  // namespace

int PolygonizeThreads(const PolygonizeOptions& options, const CModelObject& object,
                      const CEvalSlot& slot, const CSpaceBox& box)
{
    if (options.threads > 0) {
        return options.threads;
    }
    const int byGrid = PolygonizeThreads(options, object);
    // A function with a loop keeps the rule by grid: timing it could run into a loop that ends
    // only with the statement budget, and the run finds such loops out early on its own.
    if (slot.function == nullptr || HasLoop(*slot.function)) {
        return byGrid;
    }
    const double perPoint = SecondsPerPoint(slot, box, options.rows);
    if (!(perPoint > 0.0)) {
        return byGrid;
    }
    const double threads =
        static_cast<double>(GridPoints(object)) * perPoint / kPolygonizeSecondsPerThread;
    const long long machine = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp<double>(std::floor(threads), 1.0, double(machine)));
}

int PolygonizeThreads(const PolygonizeOptions& options, const CModelObject& object)
{
    return PolygonizeThreads(options, GridPoints(object));
}

namespace {

// Object k of model through slots[k], the slots of the model's objects in list order.
int PolygonizeSlot(const CModel& model, const std::vector<CEvalSlot>& slots, int k,
                   PolygonizerPolygonFn polygon, PolygonizerProgressFn progress, void* context,
                   const PolygonizeOptions& options)
{
    if (k < 0 || k >= model.Count() || k >= static_cast<int>(slots.size()) || polygon == nullptr) {
        return 0;
    }
    const CModelObject& object = *model.objects[static_cast<std::size_t>(k)];
    const CSpaceBox& box = PolygonizeBox(model, object);
    const CEvalSlot& slot = slots[static_cast<std::size_t>(k)];
    ObjectRun run{polygon, progress, context, nullptr};
    Polygonizer p;
    PolygonizerSetup(p, box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax,
                     object.gridLines[0], object.gridLines[1], object.gridLines[2], ForwardPolygon,
                     SamplerValue, ForwardProgress, &run);

    // One workspace per thread (a copy of the slot's frame, and row buffers). A single thread
    // evaluating point by point uses the slot itself, as the view always did.
    const int threads = PolygonizeThreads(options, object, slot, box);
    RunGuard guard;
    guard.callerStop = options.stop;
    guard.PassOnCallerStop();
    run.guard = &guard;
    std::vector<CEvalWorkspace> workspaces;
    std::vector<Sampler> samplers;
    std::vector<void*> contexts;
    try {
        if (threads > 1 || options.rows) {
            try {
                workspaces.resize(static_cast<std::size_t>(threads));
                for (CEvalWorkspace& w : workspaces) {
                    if (!w.Init(slot)) {
                        throw std::bad_alloc();
                    }
                }
            } catch (const std::bad_alloc&) {
                // Not enough memory for the copies (or the slot is not prepared): one thread,
                // point by point, on the slot.
                workspaces.clear();
            }
        }
        if (workspaces.empty()) {
            samplers.push_back(Sampler{&slot, nullptr, &guard, 0, {}, {}, 0.0f, 0.0f, {}, {}});
        } else {
            for (CEvalWorkspace& w : workspaces) {
                samplers.push_back(Sampler{&w.Slot(), &w, &guard, 0, {}, {}, 0.0f, 0.0f, {}, {}});
            }
            if (options.rows) {
                p.row = SamplerRow;
            }
        }
        for (Sampler& sampler : samplers) {
            contexts.push_back(&sampler);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    p.value = SamplerValue;
    p.threads = static_cast<int>(contexts.size());
    p.workerContexts = contexts.data();
    p.stop = &guard.stop;
    if (options.prune && object.prunePolygonize != 0 && slot.function != nullptr &&
        HasIntervalForm(*slot.function)) {
        // The run's own settings, as the point evaluator uses them.
        const float eps = slot.settings.eps;
        const float alpha = slot.settings.alpha;
        // One box's bounds may cost 64 runs of the plan's operations: a run evaluates about one
        // box per 512 grid points (8^3 blocks, and the larger boxes above them), so bounds never
        // cost more than about a seventh of sampling every point, whatever the object does (long
        // loops, forks on every turn).
        const long long ops = static_cast<long long>(slot.function->plan.ops.size()) +
                              static_cast<long long>(slot.function->plan.stmts.size());
        const long long maxWork = std::clamp<long long>(64 * ops, 1024, kIntervalMaxWork);
        for (Sampler& sampler : samplers) {
            sampler.eps = eps;
            sampler.alpha = alpha;
            sampler.intervals.maxWork = maxWork;
        }
        p.box = SamplerBox;
    }
    p.sampledPoints = options.sampledPoints;
    const int result = Polygonize(p);
    if (options.failedPoints != nullptr) {
        long long failed = 0;
        for (const Sampler& sampler : samplers) {
            failed += sampler.failed;
        }
        *options.failedPoints = failed;
    }
    const bool endless = guard.endlessStop.load();
    if (options.endlessLoop != nullptr) {
        *options.endlessLoop = endless;
    }
    return endless ? 0 : result;
}

}  // namespace

int PolygonizeModelObject(const CPreparedModel& prepared, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context,
                          const PolygonizeOptions& options)
{
    if (prepared.Model() == nullptr) {
        return 0;
    }
    return PolygonizeSlot(*prepared.Model(), prepared.Slots(), k, polygon, progress, context,
                          options);
}

std::string EndlessLoopText(const std::string& objectName)
{
    return "loop of object '" + objectName + "' does not end: the statement budget ran out at " +
           std::to_string(kEndlessLoopPoints) + " points";
}

}  // namespace quarvel
