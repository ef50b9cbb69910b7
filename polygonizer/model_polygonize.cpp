#include "polygonizer/model_polygonize.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

namespace quarvel {

namespace {

// The polygon and progress callbacks' context: the caller's own callbacks.
struct ObjectRun
{
    PolygonizerPolygonFn polygon;
    PolygonizerProgressFn progress;
    void* context;
};

// Sampling contexts: a slot (point by point) or a workspace (rows).
float SlotValue(void* context, float x, float y, float z)
{
    return EvaluateSolidPoint(*static_cast<const CEvalSlot*>(context), x, y, z);
}

void WorkspaceRow(void* context, const float* x, float y, float z, int n, float* values)
{
    EvaluateSolidRow(*static_cast<CEvalWorkspace*>(context), x, y, z, n, values);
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
}

}  // namespace

const CSpaceBox& PolygonizeBox(const CModel& model, const CModelObject& object)
{
    return object.useOwnSpace ? object.ownSpace : model.defaultSpace;
}

int PolygonizeThreads(const PolygonizeOptions& options)
{
    if (options.threads > 0) {
        return options.threads;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

int PolygonizeModelObject(const CModel& model, int k, PolygonizerPolygonFn polygon,
                          PolygonizerProgressFn progress, void* context,
                          const PolygonizeOptions& options)
{
    if (k < 0 || k >= model.Count() || k >= static_cast<int>(model.evalSlots.size()) ||
        polygon == nullptr) {
        return 0;
    }
    const CModelObject& object = *model.objects[static_cast<std::size_t>(k)];
    const CSpaceBox& box = PolygonizeBox(model, object);
    const CEvalSlot& slot = model.evalSlots[static_cast<std::size_t>(k)];
    ObjectRun run{polygon, progress, context};
    Polygonizer p;
    PolygonizerSetup(p, box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax,
                     object.gridLines[0], object.gridLines[1], object.gridLines[2], ForwardPolygon,
                     SlotValue, ForwardProgress, &run);

    // One workspace per thread (a copy of the slot's frame, and row buffers). A single thread
    // evaluating point by point uses the slot itself, as the view always did.
    const int threads = PolygonizeThreads(options);
    std::vector<CEvalWorkspace> workspaces;
    std::vector<void*> contexts;
    void* slotContext = const_cast<CEvalSlot*>(&slot);
    if (threads > 1 || options.rows) {
        try {
            workspaces.resize(static_cast<std::size_t>(threads));
            for (CEvalWorkspace& w : workspaces) {
                if (!w.Init(slot)) {
                    throw std::bad_alloc();
                }
                contexts.push_back(options.rows ? static_cast<void*>(&w)
                                                : const_cast<CEvalSlot*>(&w.Slot()));
            }
        } catch (const std::bad_alloc&) {
            // Not enough memory for the copies (or the slot is not prepared): one thread, point
            // by point, on the slot.
            workspaces.clear();
            contexts.clear();
        }
    }
    if (contexts.empty()) {
        contexts.push_back(slotContext);
    } else if (options.rows) {
        p.row = WorkspaceRow;
    }
    p.threads = static_cast<int>(contexts.size());
    p.workerContexts = contexts.data();
    return Polygonize(p);
}

}  // namespace quarvel
