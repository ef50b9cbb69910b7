// Every example of examples/ sampled over [-10, 10]^3 at n^3 cells ((n+1)^3 points, n = 256 unless
// an argument says otherwise), through the model's solid evaluator: a slice row at a time through
// the row evaluator (EvaluateSolidRow) and point by point (EvaluateSolidPoint), on one thread and
// on all threads (z planes handed to the threads in turn). Prints seconds side by side and the
// ratio points / rows, and exits 1 when a row value differs from the point value anywhere.
// Usage: examples_bench [n [threads [name-filter]]]. A plain main: each figure is the best of a few
// runs; figures move with the machine's load, so compare ratios of one run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/compiler.h"
#include "model/model.h"
#include "model/model_eval.h"
#include "model/prepared_model.h"

namespace {

using namespace quarvel;

// Runs body `repeats` times and returns the shortest run, the one least disturbed by other load.
// Since body may run more than once, it must give the same result each time; here it overwrites
// the same arrays. With repeats of 0 the result stays at 1e30.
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

// Calls plane once for each index from 0 to n inclusive, so n + 1 times, and returns when all
// calls are done. Calls with different thread numbers can overlap, so the callback must keep
// scratch state per thread number and write only to its own plane.
void ForPlanes(int n, int threads, const std::function<void(int thread, int plane)>& plane)
{
    // A single thread runs on the caller itself, which keeps thread start-up out of the one-thread
    // figures.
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
            // fetch_add gives each plane to exactly one thread, and a thread that draws a slow
            // plane simply takes fewer. Each thread stops at its first index past n: with n = 256
            // and 8 threads the counter ends at 257 + 8 = 265.
            for (int k; (k = next.fetch_add(1)) <= n;) {
                plane(t, k);
            }
        });
    }
    // The threads hold references to next and plane, so they must be joined before this function
    // returns.
    for (std::thread& th : pool) {
        th.join();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(4, std::atoi(argv[1])) : 256;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    const int all = argc > 2 ? std::max(1, std::atoi(argv[2]))
                             : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const char* filter = argc > 3 ? argv[3] : "";
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() == ".qv" &&
            entry.path().filename().string().find(filter) != std::string::npos) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the table's order the same between
    // runs.
    std::sort(files.begin(), files.end());
    std::vector<float> axis;
    for (int i = 0; i <= n; ++i) {
        // Computed from the index rather than by adding a step, so rounding does not build up and
        // the ends are exactly -10 and 10.
        axis.push_back(static_cast<float>(-10.0 + 20.0 * i / n));
    }
    const int points = n + 1;
    std::printf("examples over [-10, 10]^3 at %d^3 cells; all threads = %d\n", n, all);
    std::printf("  %-28s %9s %9s %7s %9s %9s %7s\n", "", "rows 1", "points 1", "ratio", "rows all",
                "pts all", "ratio");
    int status = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        CompiledObjectList objects;
        CompileErrorList errors;
        if (!CompileProgram(text.str().c_str(), objects, errors, nullptr) || !errors.empty() ||
            objects.empty()) {
            continue;  // the example of an error
        }
        CModel model;
        CModelObject* object =
            model.AddCompiledObject(objects.back()->name, file.string(), *objects.back());
        if (object == nullptr) {
            continue;
        }
        std::fill(object->gridLines, object->gridLines + 3, n);
        CModelPtr snapshot = model.Snapshot();
        CPreparedModel prepared;
        if (!snapshot || !prepared.Prepare(*snapshot, 0, 0, 0, 0)) {
            continue;
        }
        const CEvalSlot& slot = prepared.Slot(0);
        // One workspace per thread, indexed by the thread number from ForPlanes; the one-thread
        // runs use the first.
        std::vector<CEvalWorkspace> workspaces(static_cast<size_t>(all));
        for (CEvalWorkspace& w : workspaces) {
            if (!w.Init(slot)) {
                return 1;
            }
        }
        // At n = 256 this is 257^3 = 16,974,593 floats, about 68 MB for each of the two arrays.
        // The cast comes first so that the product is formed in size_t.
        std::vector<float> rowValues(static_cast<size_t>(points) * points * points);
        std::vector<float> pointValues(rowValues.size());
        // Start of row r in plane k. With 5 points per axis, plane 1 and row 2 begin at (1 * 5 +
        // 2) * 5 = 35. Planes never overlap, so threads write without locking.
        auto at = [&](std::vector<float>& v, int k, int r) {
            return v.data() + (static_cast<size_t>(k) * points + r) * points;
        };
        auto rows = [&](int threads) {
            return Seconds(
                [&] {
                    ForPlanes(n, threads, [&](int t, int k) {
                        CEvalWorkspace& w = workspaces[static_cast<size_t>(t)];
                        for (int r = 0; r < points; ++r) {
                            EvaluateSolidRow(w, axis.data(), axis[r], axis[k], points,
                                             at(rowValues, k, r));
                        }
                    });
                },
                threads > 1 ? 3 : 1);
        };
        auto perPoint = [&](int threads) {
            return Seconds(
                [&] {
                    ForPlanes(n, threads, [&](int t, int k) {
                        const CEvalSlot& s = workspaces[static_cast<size_t>(t)].Slot();
                        for (int r = 0; r < points; ++r) {
                            float* out = at(pointValues, k, r);
                            for (int c = 0; c < points; ++c) {
                                out[c] = EvaluateSolidPoint(s, axis[c], axis[r], axis[k]);
                            }
                        }
                    });
                },
                threads > 1 ? 3 : 1);
        };
        // Each run overwrites its array, so the comparison below reads what the one-thread runs
        // left.
        const double rowsAll = rows(all);
        const double pointsAll = perPoint(all);
        const double rowsOne = rows(1);
        const double pointsOne = perPoint(1);
        // Compares bits, not numbers: 0.0 against -0.0 counts as a difference, while identical
        // NaNs count as equal.
        const bool same = std::memcmp(rowValues.data(), pointValues.data(),
                                      sizeof(float) * rowValues.size()) == 0;
        if (!same) {
            status = 1;
        }
        prepared.Finish();
        std::printf("  %-28s %9.4f %9.4f %7.2f %9.4f %9.4f %7.2f%s\n", file.stem().string().c_str(),
                    rowsOne, pointsOne, pointsOne / rowsOne, rowsAll, pointsAll,
                    pointsAll / rowsAll, same ? "" : "  VALUES DIFFER");
        std::fflush(stdout);
    }
    std::printf("\nseconds per sampling of every grid point; ratio: points over rows.\n");
    return status;
}
