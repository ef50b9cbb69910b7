// From one polygonized object of a prepared snapshot to the triangle mesh that the mesh files
// hold: the polygons collected as the polygonizer hands them out, welded, oriented outward by
// asking the object's function, and converted to the writers' single-precision positions.
// quarvel-cli polygonize and the mesh export share it, so both write the same mesh.
#pragma once

#include <memory>

#include "model/prepared_model.h"
#include "output/mesh_writer.h"
#include "polygonizer/mesh_builder.h"
#include "polygonizer/worker_team.h"

namespace quarvel {

class CObjectMeshBuilder
{
public:
    // Appends one polygon (n is 3 or 4), in emission order. When memory runs out the polygons
    // collected so far are dropped and OutOfMemory() turns true; later polygons are ignored, since
    // a polygonizer run cannot be stopped from its polygon callback.
    void Add(const double* x, const double* y, const double* z, int n);
    // Add in the polygonizer's callback form: context is the builder.
    static void AddPolygon(void* context, const double* x, const double* y, const double* z, int n);
    bool OutOfMemory() const { return m_outOfMemory; }
    // Starts the threads that Build(prepared, k, ..., threads) shares its work among ahead of the
    // polygonization, so that they are up when the polygons are in, and returns their number
    // (PolygonizeThreads for object k): the run itself should take as many, so that the function
    // is timed once. Build with the same threads keeps that number, and starts its own team
    // when this one could not be had.
    int StartThreads(const CPreparedModel& prepared, int k, int threads = 0);

    // Welds the collected polygons (kWeldDistance), orients the triangles outward through
    // prepared.Slot(k) and fills mesh. The orientation probes a tenth of the smallest cell side
    // of the object's box and grid counts away from each triangle: far enough for the function to
    // tell the sides apart, near enough not to jump across a thin wall. The collected polygons
    // are freed. The work is shared out among `threads` threads (0: as many as a run of the
    // object's grid takes, PolygonizeThreads), each
    // probing the function on its own copy of the slot's frame; the mesh is the same whatever
    // their number. Returns 0, mesh cleared, when memory runs out (now or while collecting) or k
    // names no prepared object.
    int Build(const CPreparedModel& prepared, int k, TriangleMesh& mesh, int threads = 0);

private:
    PolygonStream m_stream;
    std::unique_ptr<WorkerTeam> m_team;
    int m_size = 0;     // the team size StartThreads chose (0: not called) ...
    int m_sizeFor = 0;  // ... for this threads argument
    bool m_outOfMemory = false;
};

}  // namespace quarvel
