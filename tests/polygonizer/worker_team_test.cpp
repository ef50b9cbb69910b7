// The team's steps: every block of every step runs once, on whichever worker, also when steps
// follow each other faster than a sleeping worker wakes, and when a step has fewer blocks than the
// team has workers.
#include "polygonizer/worker_team.h"

#include <atomic>
#include <cstddef>
#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace quarvel {
namespace {

TEST(WorkerTeam, EveryItemOfEveryStepRunsOnceOnAWorkerOfTheTeam)
{
    for (int threads : {1, 2, 7}) {
        SCOPED_TRACE(threads);
        WorkerTeam team(threads);
        ASSERT_GE(team.Size(), 1);
        ASSERT_LE(team.Size(), threads);
        std::vector<std::atomic<int>> runs(5000);
        bool badWorker = false;
        // Sizes around the grain: none, one item, one block, one past it, many blocks.
        const std::size_t sizes[] = {0, 1, 64, 65, 4999, 5000};
        for (int step = 0; step < 3000; ++step) {
            const std::size_t n = sizes[static_cast<std::size_t>(step) % 6];
            for (std::size_t i = 0; i < n; ++i) {
                runs[i].store(0, std::memory_order_relaxed);
            }
            std::atomic<bool> wrong{false};
            team.ForBlocks(n, 64, [&](int worker, std::size_t begin, std::size_t end) {
                if (worker < 0 || worker >= team.Size() || begin % 64 != 0 || end > n ||
                    end - begin > 64 || (end - begin < 64 && end != n)) {
                    wrong.store(true, std::memory_order_relaxed);
                }
                for (std::size_t i = begin; i < end; ++i) {
                    runs[i].fetch_add(1, std::memory_order_relaxed);
                }
            });
            badWorker = badWorker || wrong.load();
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(runs[i].load(), 1) << "step " << step << " item " << i;
            }
        }
        EXPECT_FALSE(badWorker);
    }
}

// A body that throws (memory running out in a worker's own table) must not end the program on a
// helper thread nor leave helpers inside the body: the first exception comes out of ForBlocks on
// the caller's thread, after every worker is out, and the team serves the next step as before.
TEST(WorkerTeam, AnExceptionOnAnyWorkerComesOutOnTheCallersThread)
{
    for (int threads : {1, 2, 7}) {
        SCOPED_TRACE(threads);
        WorkerTeam team(threads);
        for (int step = 0; step < 200; ++step) {
            std::atomic<int> inside{0};
            std::atomic<bool> overlapped{false};
            const std::size_t failing =
                static_cast<std::size_t>(step % 3 == 0 ? 0 : 37 * step % 1000);
            EXPECT_THROW(team.ForBlocks(1000, 10,
                                        [&](int, std::size_t begin, std::size_t) {
                                            inside.fetch_add(1);
                                            const bool fail = begin / 10 * 10 >= failing / 10 * 10;
                                            inside.fetch_sub(1);
                                            if (fail) {
                                                throw std::bad_alloc();
                                            }
                                        }),
                         std::bad_alloc);
            overlapped = overlapped || inside.load() != 0;
            EXPECT_FALSE(overlapped.load());
            std::vector<std::atomic<int>> runs(1000);
            team.ForBlocks(1000, 10, [&](int, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    runs[i].fetch_add(1, std::memory_order_relaxed);
                }
            });
            for (std::size_t i = 0; i < runs.size(); ++i) {
                ASSERT_EQ(runs[i].load(), 1) << "step " << step << " item " << i;
            }
        }
    }
}

}  // namespace
}  // namespace quarvel
