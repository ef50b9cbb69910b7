// Pruning empty and full space: the whole polygonization through the model
// (PolygonizeModelObject, row sampling) with and without pruning, on one thread and on all, for
// the reference model (a torus joined to a ball over [-10, 10]^3, as in polygonize_bench) at
// 128^3, 256^3, 512^3 and 1024^3 cells, and for every example at 128^3 and 256^3 (up to the
// largest size asked for). Prints the points sampled and the seconds of each run, the speed-up,
// and for the reference model the ratio to native sampling of 512^3 points on one thread (the
// same function in C++, floats, -O2). The polygon counts of pruned and plain runs must agree;
// the program exits 1 when they do not.
//
// Arguments: [largest N (default 1024)] [threads for "all" (default: one per processor)]
// [part of a file name: only the examples whose name holds it; "-" for none].
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/reference_model.h"
#include "lang/compiler.h"
#include "model/model.h"
#include "model/prepared_model.h"
#include "polygonizer/model_polygonize.h"
#include "sources/source_text.h"

namespace {

using namespace quarvel;

constexpr const char* kReference = bench::kReferenceSource;
constexpr auto Native = bench::ReferenceNative;

double Seconds(const std::function<void()>& body, int repeats)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

std::atomic<long long> g_polygons{0};

void CountPolygon(void*, const double*, const double*, const double*, int)
{
    g_polygons.fetch_add(1, std::memory_order_relaxed);
}

// Native sampling of (n + 1)^3 points on one thread, as the polygonizer makes them.
double NativeSeconds(int n)
{
    std::vector<float> axis;
    double t = -10.0;
    for (int i = 0; i <= n; ++i, t += 20.0 / n) {
        axis.push_back(static_cast<float>(t));
    }
    std::vector<float> row(axis.size());
    return Seconds(
        [&] {
            for (float z : axis) {
                for (float y : axis) {
                    for (std::size_t c = 0; c < axis.size(); ++c) {
                        row[c] = Native(axis[c], y, z);
                    }
                    asm volatile("" : : "r"(row.data()) : "memory");
                }
            }
        },
        3);
}

struct Measure
{
    double seconds = 0;
    long long sampled = 0;
    long long polygons = 0;
};

Measure PolygonizeOnce(CModel& model, int threads, bool prune)
{
    Measure m;
    CModelPtr snapshot = model.Snapshot();
    CPreparedModel prepared;
    if (!snapshot || !prepared.Prepare(*snapshot, 0, 0, 0, 0)) {
        std::exit(1);
    }
    g_polygons = 0;
    PolygonizeOptions options{threads, true};
    options.prune = prune;
    options.sampledPoints = &m.sampled;
    const auto t0 = std::chrono::steady_clock::now();
    PolygonizeModelObject(prepared, 0, CountPolygon, nullptr, nullptr, options);
    const auto t1 = std::chrono::steady_clock::now();
    m.seconds = std::chrono::duration<double>(t1 - t0).count();
    m.polygons = g_polygons;
    return m;
}

// The best of `repeats` runs of each of the two, plain and pruned taking turns so that a change
// of the machine's load touches both alike; short runs, which a busy machine disturbs most, go
// on turning up to three times as often while the turns take less than a second in all.
void Polygonize(CModel& model, int threads, int repeats, bool withPlain, Measure& plain,
                Measure& pruned)
{
    plain.seconds = pruned.seconds = 1e30;
    double spent = 0.0;
    for (int r = 0; r < repeats || (r < 3 * repeats && spent < 1.0); ++r) {
        if (withPlain) {
            const Measure a = PolygonizeOnce(model, threads, false);
            spent += a.seconds;
            if (a.seconds < plain.seconds) {
                plain = a;
            }
        }
        const Measure b = PolygonizeOnce(model, threads, true);
        spent += b.seconds;
        if (b.seconds < pruned.seconds) {
            pruned = b;
        }
    }
}

bool g_mismatch = false;

// One object at one size: plain and pruned, one thread and all. Returns the pruned time on all
// threads.
double Row(const char* name, CModel& model, int n, int all, bool skipPlainOne)
{
    std::fill(model.objects.front()->gridLines, model.objects.front()->gridLines + 3, n);
    const int repeats = n >= 512 ? 1 : n >= 256 ? 2 : 3;
    Measure plainAll, prunedAll, plainOne, prunedOne;
    Polygonize(model, all, repeats, true, plainAll, prunedAll);
    Polygonize(model, 1, repeats, !skipPlainOne, plainOne, prunedOne);
    if (plainAll.polygons != prunedAll.polygons || prunedOne.polygons != prunedAll.polygons ||
        prunedOne.sampled != prunedAll.sampled) {
        std::printf("  MISMATCH %s at %d^3: polygons %lld / %lld / %lld\n", name, n,
                    plainAll.polygons, prunedAll.polygons, prunedOne.polygons);
        g_mismatch = true;
    }
    std::printf("  %-28s %5d %13lld %12lld %6.1f%%", name, n, plainAll.sampled, prunedAll.sampled,
                100.0 * prunedAll.sampled / std::max(1ll, plainAll.sampled));
    if (skipPlainOne) {
        std::printf(" %9s", "-");
    } else {
        std::printf(" %9.3f", plainOne.seconds);
    }
    std::printf(" %9.3f %9.3f %9.3f %7.2f\n", prunedOne.seconds, plainAll.seconds,
                prunedAll.seconds, plainAll.seconds / prunedAll.seconds);
    std::fflush(stdout);
    return prunedAll.seconds;
}

void Header()
{
    std::printf("  %-28s %5s %13s %12s %7s %9s %9s %9s %9s %7s\n", "object", "N", "points plain",
                "pruned", "share", "plain 1", "pruned 1", "plain all", "prun all", "gain");
}

}  // namespace

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::max(128, std::atoi(argv[1])) : 1024;
    const int all = argc > 2 ? std::max(1, std::atoi(argv[2]))
                             : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::string filter = argc > 3 ? argv[3] : "";

    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(kReference, objects, errors, nullptr) || !errors.empty()) {
        return 1;
    }
    CModel reference;
    if (reference.AddCompiledObject("torusball", "bench", *objects.front()) == nullptr) {
        return 1;
    }
    const double native512 = NativeSeconds(512);
    std::printf("all threads = %d; native sampling of 513^3 points, one thread: %.3f s\n", all,
                native512);
    std::printf("seconds of the whole run (row sampling); gain: plain over pruned, all threads\n");
    Header();
    for (int n = 128; n <= largest; n *= 2) {
        const double t = Row("reference (torus | ball)", reference, n, all, n >= 1024);
        if (n >= 512) {
            std::printf("  %-28s %5d pruned on all threads = %.3f x native 512^3 on one\n", "", n,
                        t / native512);
        }
    }

    if (filter != "-") {
        std::vector<std::filesystem::path> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/examples")) {
            const std::string file = entry.path().filename().string();
            if (entry.path().extension() == ".qv" && file.rfind("error_", 0) != 0 &&
                file.find(filter) != std::string::npos) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        std::printf("\nexamples\n");
        Header();
        for (const auto& path : files) {
            std::string text;
            if (!ReadSourceFile(path.string(), text, nullptr)) {
                continue;
            }
            CompiledObjectList list;
            CompileErrorList errs;
            if (!CompileProgram(text.c_str(), list, errs, nullptr) || !errs.empty() ||
                list.empty()) {
                continue;
            }
            CModel model;
            if (model.AddCompiledObject(list.front()->name, "bench", *list.front()) == nullptr) {
                continue;
            }
            for (int n = 128; n <= std::min(largest, 256); n *= 2) {
                Row(path.stem().string().c_str(), model, n, all, false);
            }
        }
    }
    return g_mismatch ? 1 : 0;
}
