#include "polygonizer/object_mesh.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "model/model.h"
#include "polygonizer/model_polygonize.h"

namespace quarvel {

namespace {

float SlotValue(void* context, float x, float y, float z)
{
    return EvaluateSolidPoint(*static_cast<const CEvalSlot*>(context), x, y, z);
}

}  // namespace

void CObjectMeshBuilder::Add(const double* x, const double* y, const double* z, int n)
{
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

int CObjectMeshBuilder::Build(const CPreparedModel& prepared, int k, TriangleMesh& mesh)
{
    mesh = TriangleMesh();
    const CModel* model = prepared.Model();
    if (m_outOfMemory || model == nullptr || k < 0 || k >= prepared.Count() ||
        k >= model->Count()) {
        m_stream = PolygonStream();
        return 0;
    }
    WeldedMesh welded;
    const int weldedOk = WeldPolygons(m_stream, kWeldDistance, welded);
    m_stream = PolygonStream();
    if (!weldedOk) {
        return 0;
    }
    const CModelObject& object = *model->objects[static_cast<size_t>(k)];
    const CSpaceBox& box = PolygonizeBox(*model, object);
    const double cell = std::min({(double(box.xmax) - box.xmin) / object.gridLines[0],
                                  (double(box.ymax) - box.ymin) / object.gridLines[1],
                                  (double(box.zmax) - box.zmin) / object.gridLines[2]});
    CEvalSlot slot = prepared.Slot(k);
    if (!OrientOutward(welded, SlotValue, &slot, 0.1 * std::fabs(cell))) {
        return 0;
    }
    try {
        mesh.positions.assign(welded.positions.begin(), welded.positions.end());
    } catch (const std::bad_alloc&) {
        mesh = TriangleMesh();
        return 0;
    }
    mesh.triangles = std::move(welded.triangles);
    return 1;
}

}  // namespace quarvel
