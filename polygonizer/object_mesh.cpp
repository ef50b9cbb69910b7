/*
 * Turns the polygons collected from one object's run into an outward-oriented triangle mesh with
 * float positions. Polygons gather in a stream, which Build welds into shared vertices, orients by
 * probing the object's function and then narrows to single precision. StartThreads is optional and
 * comes first: it fixes the team size and may start the team that Build reuses. Running out of
 * memory while collecting makes Build return 0, whereas failing to get the per-worker frames only
 * makes the orientation run serially.
 */
#include "polygonizer/object_mesh.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "model/model.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/worker_team.h"

namespace quarvel {

namespace {

// The serial probe, used when the per-worker frames could not be had; context is Build's local
// slot.
float SlotValue(void* context, float x, float y, float z)
{
    return EvaluateSolidPoint(*static_cast<const CEvalSlot*>(context), x, y, z);
}

// The batched probe for the team; context is one of the workspaces Build prepared, so workers
// don't share an evaluation frame.
void WorkspaceValues(void* context, const float* x, const float* y, const float* z, int n,
                     float* values)
{
    EvaluateSolidPoints(*static_cast<CEvalWorkspace*>(context), x, y, z, n, values);
}

}  // namespace

void CObjectMeshBuilder::Add(const double* x, const double* y, const double* z, int n)
{
    // Nothing here resets the flag, so after one failed append Build returns 0 rather than a mesh
    // with holes.
    if (m_outOfMemory) {
        return;
    }
    try {
        AppendPolygon(m_stream, x, y, z, n);
    } catch (const std::bad_alloc&) {
        m_outOfMemory = true;
        m_stream = PolygonStream();
    }
}

void CObjectMeshBuilder::AddPolygon(void* context, const double* x, const double* y,
                                    const double* z, int n)
{
    static_cast<CObjectMeshBuilder*>(context)->Add(x, y, z, n);
}

namespace {

// The team size of Build(prepared, k, ..., threads); 0 when k names no object.
int TeamSize(const CPreparedModel& prepared, int k, int threads)
{
    const CModel* model = prepared.Model();
    if (model == nullptr || k < 0 || k >= model->Count()) {
        return 0;
    }
    PolygonizeOptions options;
    options.threads = threads;
    const CModelObject& object = *model->objects[static_cast<std::size_t>(k)];
    // An object in the model but beyond the prepared ones has no slot to time, so its count comes
    // from the grid alone.
    return k < prepared.Count()
               ? PolygonizeThreads(options, object, prepared.Slot(k), PolygonizeBox(*model, object))
               : PolygonizeThreads(options, object);
}

}  // namespace

int CObjectMeshBuilder::StartThreads(const CPreparedModel& prepared, int k, int threads)
{
    m_size = TeamSize(prepared, k, threads);
    // Keeps the argument as passed, not the resolved size: after StartThreads with 0 gave 6, Build
    // with 0 reuses 6, while Build with 4 works out its size afresh.
    m_sizeFor = threads;
    m_team.reset();
    if (m_size > 1) {
        try {
            m_team = std::make_unique<WorkerTeam>(m_size);
        } catch (const std::bad_alloc&) {
            m_team.reset();  // Build tries again
        }
    }
    return m_size;
}

int CObjectMeshBuilder::Build(const CPreparedModel& prepared, int k, TriangleMesh& mesh,
                              int threads)
{
    mesh = TriangleMesh();
    const CModel* model = prepared.Model();
    if (m_outOfMemory || model == nullptr || k < 0 || k >= prepared.Count() ||
        k >= model->Count()) {
        m_stream = PolygonStream();
        return 0;
    }
    // The size StartThreads chose for the same request holds: timing the function again could
    // choose another.
    const int size = m_sizeFor == threads && m_size > 0 ? m_size : TeamSize(prepared, k, threads);
    std::unique_ptr<WorkerTeam> own;
    if (m_team == nullptr || m_team->Size() != size) {
        try {
            own = std::make_unique<WorkerTeam>(size);
        } catch (const std::bad_alloc&) {
            m_stream = PolygonStream();
            return 0;
        }
    }
    WorkerTeam& team = own != nullptr ? *own : *m_team;
    WeldedMesh welded;
    const int weldedOk = WeldPolygons(m_stream, kWeldDistance, welded, team);
    // Frees the polygons before the frames and the float positions are allocated.
    m_stream = PolygonStream();
    if (!weldedOk) {
        return 0;
    }
    const CModelObject& object = *model->objects[static_cast<size_t>(k)];
    const CSpaceBox& box = PolygonizeBox(*model, object);
    // A box of 10 x 10 x 4 with counts 20, 20, 16 has cell sides 0.5, 0.5, 0.25, so the step is
    // 0.025.
    const double cell = std::min({(double(box.xmax) - box.xmin) / object.gridLines[0],
                                  (double(box.ymax) - box.ymin) / object.gridLines[1],
                                  (double(box.zmax) - box.zmin) / object.gridLines[2]});
    const double step = 0.1 * std::fabs(cell);
    CEvalSlot slot = prepared.Slot(k);
    // One frame per worker; when the copies cannot be had, the caller's thread probes alone on
    // the slot itself.
    std::vector<CEvalWorkspace> workspaces;
    std::vector<void*> contexts;
    try {
        workspaces.resize(static_cast<std::size_t>(team.Size()));
        // Made on the team: a frame with its row buffers takes tens of microseconds to set up,
        // most of it touching new memory, a millisecond for fifteen of them on one thread.
        std::vector<unsigned char> ready(workspaces.size(), 0);
        // Workers write separate bytes of ready, which a bit-packed vector<bool> would not allow
        // without a race.
        team.ForBlocks(workspaces.size(), 1, [&](int, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                ready[i] = workspaces[i].Init(slot) ? 1 : 0;  // Init catches its bad_alloc
            }
        });
        for (std::size_t i = 0; i < workspaces.size(); ++i) {
            if (!ready[i]) {
                throw std::bad_alloc();
            }
            contexts.push_back(&workspaces[i]);
        }
    } catch (const std::bad_alloc&) {
        // Empty contexts are what selects the serial probe below.
        workspaces.clear();
        contexts.clear();
    }
    const int oriented = contexts.empty()
                             ? OrientOutward(welded, SlotValue, &slot, step)
                             : OrientOutward(welded, WorkspaceValues, contexts.data(), team, step);
    if (!oriented) {
        return 0;
    }
    try {
        mesh.positions.resize(welded.positions.size());
    } catch (const std::bad_alloc&) {
        mesh = TriangleMesh();
        return 0;
    }
    const double* from = welded.positions.data();
    float* to = mesh.positions.data();
    // Blocks of 65536 coordinates write disjoint ranges, so no locking is needed.
    team.ForBlocks(welded.positions.size(), 1 << 16, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            to[i] = static_cast<float>(from[i]);
        }
    });
    mesh.triangles = std::move(welded.triangles);
    return 1;
}

}  // namespace quarvel
