// Polygonizing a torus joined to a ball (R-function union) over [-10, 10]^3 at 64^3, 128^3 and
// 256^3 cells, each stage timed on one thread and on all threads, every figure also as a ratio
// to native sampling of the same run:
//   native sampling     - the (n+1)^3 values of the same function written in C++ (floats, -O2),
//                         one thread: the baseline;
//   per-point sampling  - the same points through the model, EvaluateSolidPoint (the interpreter
//                         run once per point);
//   row sampling        - the same points a slice row at a time, EvaluateSolidRow (the row
//                         evaluator);
//   extraction          - the polygonizer fed precomputed values row by row, so that it costs
//                         no evaluation: cell analysis, the walk, the filter, and on several
//                         threads the hand-over of the polygons to the caller's thread;
//   total               - the whole run through the model (PolygonizeModelObject), with row
//                         sampling and with per-point sampling.
// Sampling on several threads hands whole z planes to the threads in turn. A plain main: each
// figure is the best of a few runs (more for the short ones: native, and all threads). With an
// argument N, uses N threads as "all threads".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "bench/reference_model.h"
#include "lang/compiler.h"
#include "model/model.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/polygonizer.h"

namespace {

using namespace quarvel;

using bench::kReferenceSource;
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

// The grid values of one axis, by repeated addition as the polygonizer makes them.
std::vector<float> Axis(int n)
{
    std::vector<float> v;
    double t = -10.0;
    const double step = 20.0 / n;
    for (int i = 0; i <= n; ++i, t += step) {
        v.push_back(static_cast<float>(t));
    }
    return v;
}

// Runs plane(k) for every z plane k = 0 .. n, on `threads` threads taking planes in turn.
void ForPlanes(int n, int threads, const std::function<void(int thread, int plane)>& plane)
{
    if (threads <= 1) {
        for (int k = 0; k <= n; ++k) {
            plane(0, k);
        }
        return;
    }
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int k; (k = next.fetch_add(1)) <= n;) {
                plane(t, k);
            }
        });
    }
    for (std::thread& th : pool) {
        th.join();
    }
}

// Precomputed values for extraction alone: the row callback copies the row of the table that
// the requested (y, z) names.
struct Table
{
    int n;
    std::vector<float> values;  // (n+1)^3, x fastest
};

void TableRow(void* context, const float*, float y, float z, int n, float* out)
{
    const Table& t = *static_cast<const Table*>(context);
    const double step = 20.0 / t.n;
    const long r = std::lround((y + 10.0) / step);
    const long k = std::lround((z + 10.0) / step);
    const float* row = t.values.data() + (static_cast<size_t>(k) * (t.n + 1) + r) * (t.n + 1);
    std::copy(row, row + n, out);
}

std::atomic<long long> g_polygons{0};

void CountPolygon(void*, const double*, const double*, const double*, int)
{
    g_polygons.fetch_add(1, std::memory_order_relaxed);
}

struct Figure
{
    const char* name;
    double one = 0;  // seconds on one thread
    double all = 0;  // seconds on all threads (0: not measured)
};

}  // namespace

int main(int argc, char** argv)
{
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(kReferenceSource, objects, errors, nullptr) || !errors.empty()) {
        std::fprintf(stderr, "the benchmark source does not compile: %s\n",
                     errors.empty() ? "?" : errors.front().message);
        return 1;
    }
    CModel model;
    CModelObject* object = model.AddCompiledObject("torusball", "bench", *objects.front());
    if (object == nullptr) {
        return 1;
    }
    const int all = argc > 1 ? std::max(1, std::atoi(argv[1]))
                             : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("torus | ball over [-10, 10]^3; all threads = %d\n", all);

    for (int n : {64, 128, 256}) {
        std::fill(object->gridLines, object->gridLines + 3, n);
        CModelPtr snapshot = model.Snapshot();
        CPreparedModel prepared;
        if (!snapshot || !prepared.Prepare(*snapshot, 0, 0, 0, 0)) {
            return 1;
        }
        const CEvalSlot& slot = prepared.Slot(0);
        std::vector<CEvalWorkspace> workspaces(static_cast<size_t>(all));
        for (CEvalWorkspace& w : workspaces) {
            if (!w.Init(slot) || !w.HasRows()) {
                return 1;
            }
        }
        const std::vector<float> axis = Axis(n);
        const int points = n + 1;
        const int repeats = n >= 256 ? 3 : 5;
        std::vector<float> sink(static_cast<size_t>(all) * points);
        auto rowOf = [&](int t) { return sink.data() + static_cast<size_t>(t) * points; };

        // The baseline takes the best of more runs: it is short, and a busy machine would
        // otherwise inflate every ratio.
        Figure native{"native sampling"};
        native.one = Seconds(
            [&] {
                ForPlanes(n, 1, [&](int t, int k) {
                    float* out = rowOf(t);
                    for (int r = 0; r < points; ++r) {
                        for (int c = 0; c < points; ++c) {
                            out[c] = Native(axis[c], axis[r], axis[k]);
                        }
                        asm volatile("" : : "r"(out) : "memory");
                    }
                });
            },
            4 * repeats);

        auto perPoint = [&](int threads) {
            return Seconds(
                [&] {
                    ForPlanes(n, threads, [&](int t, int k) {
                        float* out = rowOf(t);
                        const CEvalSlot& s = workspaces[static_cast<size_t>(t)].Slot();
                        for (int r = 0; r < points; ++r) {
                            for (int c = 0; c < points; ++c) {
                                out[c] = EvaluateSolidPoint(s, axis[c], axis[r], axis[k]);
                            }
                        }
                    });
                },
                threads > 1 ? 3 * repeats : repeats);
        };
        auto rows = [&](int threads) {
            return Seconds(
                [&] {
                    ForPlanes(n, threads, [&](int t, int k) {
                        float* out = rowOf(t);
                        CEvalWorkspace& w = workspaces[static_cast<size_t>(t)];
                        for (int r = 0; r < points; ++r) {
                            EvaluateSolidRow(w, axis.data(), axis[r], axis[k], points, out);
                        }
                    });
                },
                threads > 1 ? 3 * repeats : repeats);
        };
        Figure point{"per-point sampling", perPoint(1), perPoint(all)};
        Figure row{"row sampling", rows(1), rows(all)};

        // The table in (z, y, x) order, filled through the model, so that extraction sees the
        // values a real run sees.
        Table table{n, std::vector<float>(static_cast<size_t>(points) * points * points)};
        ForPlanes(n, all, [&](int t, int k) {
            for (int r = 0; r < points; ++r) {
                EvaluateSolidRow(
                    workspaces[static_cast<size_t>(t)], axis.data(), axis[r], axis[k], points,
                    table.values.data() + (static_cast<size_t>(k) * points + r) * points);
            }
        });
        auto extract = [&](int threads) {
            std::vector<void*> contexts(static_cast<size_t>(threads), &table);
            Polygonizer p;
            PolygonizerSetup(p, -10, 10, -10, 10, -10, 10, n, n, n, CountPolygon, nullptr, nullptr,
                             nullptr);
            p.row = TableRow;
            p.threads = threads;
            p.workerContexts = contexts.data();
            return Seconds([&] { Polygonize(p); }, threads > 1 ? 3 * repeats : repeats);
        };
        Figure extraction{"extraction", extract(1), extract(all)};

        long long polygons = 0;
        auto whole = [&](int threads, bool useRows) {
            return Seconds(
                [&] {
                    g_polygons = 0;
                    PolygonizeOptions options{threads, useRows};
                    options.prune = false;  // the plain sweep; prune_bench measures pruning
                    PolygonizeModelObject(prepared, 0, CountPolygon, nullptr, nullptr, options);
                    polygons = g_polygons;
                },
                threads > 1 ? 3 * repeats : repeats);
        };
        Figure totalRows{"total, row sampling", whole(1, true), whole(all, true)};
        Figure totalPoints{"total, per-point sampling", whole(1, false), whole(all, false)};
        prepared.Finish();

        const double base = native.one;
        const double count = double(points) * points * points;
        std::printf("\n%d^3 cells, %.0f points, %lld polygons\n", n, count, polygons);
        std::printf("  %-27s %10s %8s %10s %10s %8s\n", "", "1 thread s", "x native", "Mpoints/s",
                    "all s", "x native");
        for (const Figure& f : {native, point, row, extraction, totalRows, totalPoints}) {
            std::printf("  %-27s %10.4f %8.2f %10.1f", f.name, f.one, f.one / base,
                        count / f.one / 1e6);
            if (f.all > 0) {
                std::printf(" %10.4f %8.2f", f.all, f.all / base);
            }
            std::printf("\n");
        }
    }
    std::printf(
        "\nx native: the figure's time over native sampling on one thread at the same size.\n"
        "Mpoints/s: grid points per second on one thread.\n");
    return 0;
}
