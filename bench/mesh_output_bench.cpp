// What writing a mesh adds to a polygonization, for every example in examples/ (its first object,
// as `quarvel-cli polygonize` takes it) at 256^3 cells over [-10, 10]^3 on all threads:
//   polygons      - the run alone, the polygons counted as they come (`polygonize` without -o);
//   mesh written  - the run collecting the polygons, the mesh built from them (welded, oriented
//                   outward through the function, in floats) and written as binary STL: what
//                   `polygonize -o mesh.stl` does after the run. Its parts: collect (the run
//                   with the polygons kept), build and write;
//   x             - mesh written over polygons, the cost of -o;
//   bare          - the same file's bytes, ready in memory, put in place the way the writer does
//                   (a temporary file with its blocks reserved, one write, the rename over the
//                   old file): what writing costs however fast the mesh is made;
//   floor x       - polygons plus bare over polygons, the least that -o can cost when the file
//                   is written after the run.
// Then the reference model (a torus joined to a ball) against the same function written in C++
// (this file is built with -O2) and sampled natively on one thread: the run alone on one thread and
// on all, and the run with the mesh written. Each figure is the median of a few runs. Arguments: N
// sets the cells per axis, -t N the threads, any other word keeps only the examples whose name
// contains it; -w instead prints, per example, the weld and the orientation alone (the medians of
// many runs on one polygon stream) on one thread and on all.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/reference_model.h"
#include "lang/compiler.h"
#include "model/model.h"
#include "model/prepared_model.h"
#include "output/atomic_file.h"
#include "output/mesh_writer.h"
#include "polygonizer/mesh_builder.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/object_mesh.h"
#include "polygonizer/worker_team.h"

namespace {

using namespace quarvel;

using bench::kReferenceSource;
constexpr auto Native = bench::ReferenceNative;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void CountPolygon(void* context, const double*, const double*, const double*, int)
{
    ++*static_cast<long long*>(context);
}

// One example, compiled and prepared for its first object.
struct Subject
{
    std::string name;
    CModel model;
    CModelPtr snapshot;
    CPreparedModel prepared;
};

int MakeSubject(const std::string& name, const std::string& source, int cells, Subject& s)
{
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(source.c_str(), objects, errors, nullptr) || !errors.empty() ||
        objects.empty()) {
        return 0;
    }
    s.name = name;
    CModelObject* object = s.model.AddCompiledObject(objects.front()->name, name, *objects.front());
    if (object == nullptr || !object->IsSolid()) {
        return 0;
    }
    std::fill(object->gridLines, object->gridLines + 3, cells);
    s.snapshot = s.model.Snapshot();
    return s.snapshot && s.prepared.Prepare(*s.snapshot, 0, 0.0f, 0.0f, 0.0f);
}

struct Timing
{
    double polygons = 0, collect = 0, build = 0, write = 0, bare = 0;
    long long count = 0;
    std::size_t triangles = 0;
    double Written() const { return collect + build + write; }
};

// The medians of `repeats` runs of each stage.
int Measure(Subject& s, int threads, int repeats, const std::string& stl, Timing& timing)
{
    PolygonizeOptions options;
    options.threads = threads;
    std::vector<double> polygons, collect, build, write, bare;
    for (int r = 0; r < repeats; ++r) {
        long long count = 0;
        double t0 = Now();
        if (!PolygonizeModelObject(s.prepared, 0, CountPolygon, nullptr, &count, options)) {
            return 0;
        }
        polygons.push_back(Now() - t0);
        timing.count = count;

        CObjectMeshBuilder builder;
        TriangleMesh mesh;
        t0 = Now();
        builder.StartThreads(s.prepared, 0, threads);  // as quarvel-cli does
        if (!PolygonizeModelObject(s.prepared, 0, CObjectMeshBuilder::AddPolygon, nullptr, &builder,
                                   options) ||
            builder.OutOfMemory()) {
            return 0;
        }
        const double t1 = Now();
        if (!builder.Build(s.prepared, 0, mesh, threads)) {
            return 0;
        }
        const double t2 = Now();
        const char* message = nullptr;
        if (!WriteMesh(stl, MeshFormat::kStl, mesh, message, nullptr, threads)) {
            std::fprintf(stderr, "%s: %s\n", stl.c_str(), message);
            return 0;
        }
        const double t3 = Now();
        // The bare write: as many bytes as the STL holds (their values do not matter).
        const std::vector<char> bytes(84 + 50 * (mesh.triangles.size() / 3), 'q');
        const double t4 = Now();
        // A file of its own, replaced once a repeat as the mesh file is: replacing a file just
        // written costs more than replacing one written a run before.
        AtomicFile file;
        if (!file.Open(stl + ".bare") || !file.Reserve(bytes.size()) ||
            !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
            file.Abort();
            return 0;
        }
        bare.push_back(Now() - t4);
        collect.push_back(t1 - t0);
        build.push_back(t2 - t1);
        write.push_back(t3 - t2);
        timing.triangles = mesh.triangles.size() / 3;
    }
    timing.polygons = Median(polygons);
    timing.collect = Median(collect);
    timing.build = Median(build);
    timing.write = Median(write);
    timing.bare = Median(bare);
    return 1;
}

void AppendToStream(void* context, const double* x, const double* y, const double* z, int n)
{
    AppendPolygon(*static_cast<PolygonStream*>(context), x, y, z, n);
}

void WorkspaceValues(void* context, const float* x, const float* y, const float* z, int n,
                     float* values)
{
    EvaluateSolidPoints(*static_cast<CEvalWorkspace*>(context), x, y, z, n, values);
}

// The weld and the orientation of one stream on `threads` threads: medians of `repeats` runs.
int MeasureWeld(Subject& s, int threads, int repeats, double& weld, double& orient)
{
    PolygonizeOptions options;
    PolygonStream stream;
    if (!PolygonizeModelObject(s.prepared, 0, AppendToStream, nullptr, &stream, options)) {
        return 0;
    }
    WorkerTeam team(threads);
    const CEvalSlot slot = s.prepared.Slot(0);
    std::vector<CEvalWorkspace> workspaces(static_cast<std::size_t>(team.Size()));
    std::vector<void*> contexts;
    for (CEvalWorkspace& w : workspaces) {
        if (!w.Init(slot)) {
            return 0;
        }
        contexts.push_back(&w);
    }
    const double step = 0.1 * 20.0 / s.model.objects[0]->gridLines[0];
    std::vector<double> welds, orients;
    for (int r = 0; r < repeats; ++r) {
        WeldedMesh mesh;
        double t0 = Now();
        if (!WeldPolygons(stream, kWeldDistance, mesh, team)) {
            return 0;
        }
        welds.push_back(Now() - t0);
        t0 = Now();
        if (!OrientOutward(mesh, WorkspaceValues, contexts.data(), team, step)) {
            return 0;
        }
        orients.push_back(Now() - t0);
    }
    weld = Median(welds);
    orient = Median(orients);
    return 1;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

int main(int argc, char** argv)
{
    int cells = 256;
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string filter;
    bool weldOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-w") == 0) {
            weldOnly = true;
        } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (std::atoi(argv[i]) > 1) {
            cells = std::atoi(argv[i]);
        } else {
            filter = argv[i];
        }
    }
    const std::string stl = "/tmp/quarvel_mesh_output_bench_" + std::to_string(::getpid()) + ".stl";
    std::printf("%d^3 cells over [-10, 10]^3, all threads = %d; seconds, medians\n", cells,
                threads);
    if (weldOnly) {
        std::printf("%-28s %9s %9s %9s %9s\n", "", "weld 1", "weld all", "orient 1", "orient all");
    } else {
        std::printf("%-28s %9s %9s %9s %8s %8s %11s %7s %8s %8s\n", "", "polygons", "mesh",
                    "collect", "build", "write", "triangles", "x", "bare", "floor x");
    }

    const std::string dir = std::string(QUARVEL_SOURCE_DIR) + "/examples";
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".qv") == 0) {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    double worst = 0, floorWorst = 0;
    int floorOver = 0, shown = 0;  // examples whose floor x passes 1.3, examples shown
    for (const std::string& n : names) {
        if (!filter.empty() && n.find(filter) == std::string::npos) {
            continue;
        }
        Subject s;
        if (!MakeSubject(n, Slurp(dir + "/" + n), cells, s)) {
            continue;  // not a solid, or an example of a compile error
        }
        if (weldOnly) {
            double weld1 = 0, orient1 = 0, weldAll = 0, orientAll = 0;
            if (!MeasureWeld(s, 1, 9, weld1, orient1) ||
                !MeasureWeld(s, threads, 21, weldAll, orientAll)) {
                std::printf("%-28s failed\n", n.c_str());
                continue;
            }
            std::printf("%-28s %9.4f %9.4f %9.4f %9.4f\n", n.c_str(), weld1, weldAll, orient1,
                        orientAll);
            std::fflush(stdout);
            continue;
        }
        // A first run sizes the repeats: fewer for the slow examples.
        Timing probe;
        if (!Measure(s, threads, 1, stl, probe)) {
            std::printf("%-28s failed\n", n.c_str());
            continue;
        }
        Timing t;
        Measure(s, threads, probe.Written() > 1.0 ? 3 : 7, stl, t);
        const double ratio = t.Written() / t.polygons;
        worst = std::max(worst, ratio);
        const double floorRatio = (t.polygons + t.bare) / t.polygons;
        floorWorst = std::max(floorWorst, floorRatio);
        floorOver += floorRatio > 1.3 ? 1 : 0;
        ++shown;
        std::printf("%-28s %9.4f %9.4f %9.4f %8.4f %8.4f %11zu %7.2f %8.4f %8.2f\n", n.c_str(),
                    t.polygons, t.Written(), t.collect, t.build, t.write, t.triangles, ratio,
                    t.bare, floorRatio);
        std::fflush(stdout);
    }
    if (worst > 0) {
        std::printf("largest x: %.2f; largest floor x: %.2f, over 1.3 for %d of %d\n", worst,
                    floorWorst, floorOver, shown);
    }

    // The reference model against native sampling on one thread.
    Subject ref;
    if (weldOnly || !filter.empty() || !MakeSubject("reference", kReferenceSource, cells, ref)) {
        std::remove(stl.c_str());
        std::remove((stl + ".bare").c_str());
        return 0;
    }
    std::vector<float> axis;
    for (int i = 0; i <= cells; ++i) {
        axis.push_back(static_cast<float>(-10.0 + 20.0 * i / cells));
    }
    std::vector<double> native;
    std::vector<float> row(axis.size());
    for (int r = 0; r < 15; ++r) {
        const double t0 = Now();
        for (float z : axis) {
            for (float y : axis) {
                for (std::size_t c = 0; c < axis.size(); ++c) {
                    row[c] = Native(axis[c], y, z);
                }
                asm volatile("" : : "r"(row.data()) : "memory");
            }
        }
        native.push_back(Now() - t0);
    }
    const double base = Median(native);
    Timing one, all;
    if (!Measure(ref, 1, 5, stl, one) || !Measure(ref, threads, 7, stl, all)) {
        std::remove(stl.c_str());
        std::remove((stl + ".bare").c_str());
        return 1;
    }
    std::printf("\nreference model (torus | ball), %lld polygons, %zu triangles\n", all.count,
                all.triangles);
    std::printf("  %-36s %9s %9s\n", "", "seconds", "x native");
    const struct
    {
        const char* name;
        double seconds;
    } rows[] = {{"native sampling, 1 thread", base},
                {"polygons, 1 thread", one.polygons},
                {"mesh written, 1 thread", one.Written()},
                {"polygons, all threads", all.polygons},
                {"mesh written, all threads", all.Written()}};
    for (const auto& r : rows) {
        std::printf("  %-36s %9.4f %9.2f\n", r.name, r.seconds, r.seconds / base);
    }
    std::printf("  -o costs x%.2f on one thread, x%.2f on all (floor x%.2f)\n",
                one.Written() / one.polygons, all.Written() / all.polygons,
                (all.polygons + all.bare) / all.polygons);
    std::remove(stl.c_str());
    std::remove((stl + ".bare").c_str());
    return 0;
}
