// The ray tracer on the examples, beside the mesh view's polygonization of the same model:
//   rays     - a 640 x 480 image of examples/goblet.qv and examples/torus_and_sphere.qv on one
//              thread and on all: seconds, rays (primary and shadow) per second, evaluations
//              per ray;
//   mesh     - the same model polygonized at 128^3 cells into the view's meshes (BuildScene on
//              all threads; drawing the first frame adds a few milliseconds on top).
// A plain main; with an argument N, "all" means N threads; names after it trace those examples
// instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "lang/compiler.h"
#include "meshview/poly_scene.h"
#include "model/model.h"
#include "model/prepared_model.h"
#include "raytrace/ray_tracer.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool MakeModel(const std::string& path, int grid, CModel& model)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!in || !CompileProgram(text.str().c_str(), objects, errors, nullptr) || !errors.empty()) {
        std::fprintf(stderr, "%s: cannot compile\n", path.c_str());
        return false;
    }
    CModelObject* o = model.AddCompiledObject(objects[0]->name, path, *objects[0]);
    if (o == nullptr) {
        return false;
    }
    o->gridLines[0] = o->gridLines[1] = o->gridLines[2] = grid;
    model.raytraceImageSize = CImageSize{640, 480};
    return true;
}

void Example(const char* name, int allThreads)
{
    const std::string path = std::string(QUARVEL_SOURCE_DIR) + "/examples/" + name;
    CModel model;
    if (!MakeModel(path, 128, model)) {
        return;
    }
    CPreparedModel prepared;
    if (!prepared.Prepare(model, 0, 0, 0, 0)) {
        std::fprintf(stderr, "%s: cannot prepare\n", name);
        return;
    }
    double oneThread = 0;
    for (const int threads : {1, allThreads}) {
        RayTraceControl control;
        control.threads = threads;
        RayTraceImage image;
        RayTraceStats stats;
        const char* message = nullptr;
        const auto start = Clock::now();
        if (!RayTraceModel(prepared, control, image, &message, nullptr, &stats)) {
            std::fprintf(stderr, "%s: %s\n", name, message);
            return;
        }
        const double s = Seconds(start);
        if (threads == 1) {
            oneThread = s;
        }
        std::printf(
            "%-22s rays   %3d threads %7.3f s  %10.0f rays/s  %6.1f evaluations/ray"
            "  speed-up %.1f\n",
            name, threads, s, stats.rays / s, double(stats.evaluations) / stats.rays,
            oneThread / s);
    }
    prepared.Finish();
    if (prepared.Prepare(model, 0, 0, 0, 0) != 1) {
        return;
    }
    PolyScene scene;
    SceneBuildControl control;
    control.threads = allThreads;
    const auto start = Clock::now();
    if (!scene.CreateScene(nullptr, &prepared) || !scene.BuildScene(control)) {
        std::fprintf(stderr, "%s: build failed\n", name);
        return;
    }
    const double s = Seconds(start);
    std::size_t triangles = 0;
    for (const auto& mesh : scene.Meshes()) {
        triangles += mesh->TriangleCount();
    }
    std::printf("%-22s mesh   %3d threads %7.3f s  at 128^3 cells, %zu triangles\n", name,
                allThreads, s, triangles / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    int threads = argc > 1 ? std::atoi(argv[1]) : 0;
    if (threads <= 0) {
        threads = static_cast<int>(std::thread::hardware_concurrency());
    }
    if (argc > 2) {  // examples named after the thread count
        for (int i = 2; i < argc; ++i) {
            Example(argv[i], threads);
        }
        return 0;
    }
    Example("goblet.qv", threads);
    Example("torus_and_sphere.qv", threads);
    return 0;
}
