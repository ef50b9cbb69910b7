// A few threads kept for the data-parallel steps of one job (welding a mesh, orienting it): the
// caller's thread and up to threads - 1 helpers, started once and reused for every step, so that
// a step costs a wake-up rather than a thread start.
//
// A step splits [0, n) into blocks and hands them out to whichever worker is free; the caller
// takes part and the step returns when every block is done. The steps leave no result that
// depends on which worker ran a block: callers write per-item or per-block results.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarvel {

class WorkerTeam
{
public:
    // Starts up to threads - 1 helper threads (none for threads <= 1). When the system refuses a
    // thread, or memory runs out, the team makes do with those it has.
    explicit WorkerTeam(int threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    // Workers, the caller's thread included (at least 1). Worker numbers are 0 .. Size() - 1;
    // the caller's thread is worker 0.
    int Size() const { return static_cast<int>(m_helpers.size()) + 1; }

    // Calls body(worker, begin, end) for the blocks [k * grain, min(n, (k + 1) * grain)) that
    // cover [0, n), on all workers, and returns when every block is done: a block's number is
    // begin / grain, for results kept per block. A step of one block runs on the caller's thread
    // alone. (A grain too small for 2^32 blocks is made larger.) When body throws (std::bad_alloc,
    // mostly), on whichever worker, the blocks not yet begun are skipped and the first exception
    // is thrown again on the caller's thread once no worker runs a block of the step any more.
    template <typename Body>
    void ForBlocks(std::size_t n, std::size_t grain, const Body& body)
    {
        Run(
            n, grain,
            [](const void* b, int worker, std::size_t begin, std::size_t end) {
                (*static_cast<const Body*>(b))(worker, begin, end);
            },
            &body);
    }

    // A block of at least `bytes` bytes for the steps of the job, kept until the team ends: a
    // later call that asks for no more gets the same block, whose pages the system has mapped
    // already (it maps a page of new memory only on its first touch, and one at a time). The
    // block moves, its contents lost, when a call asks for more. Contents are unspecified. Throws
    // std::bad_alloc.
    unsigned char* Scratch(std::size_t bytes);

private:
    using BlockFn = void (*)(const void* body, int worker, std::size_t begin, std::size_t end);

    struct Step
    {
        BlockFn fn = nullptr;
        const void* body = nullptr;
        std::size_t n = 0;
        std::size_t grain = 1;
        std::size_t blocks = 0;
    };

    void Run(std::size_t n, std::size_t grain, BlockFn fn, const void* body);
    void TakeBlocks(const Step& step, std::uint64_t generation, int worker);
    void Help(int worker);

    std::vector<std::thread> m_helpers;
    // The step's number in the high 32 bits, its next block in the low 32: a helper that wakes
    // late, after its step ended, cannot take a block of the next one.
    std::atomic<std::uint64_t> m_next{0};
    std::atomic<std::size_t> m_doneBlocks{0};  // blocks of the current step finished
    std::mutex m_mutex;                        // guards everything below
    std::condition_variable m_start;
    std::condition_variable m_finished;
    Step m_step;
    std::exception_ptr m_error;         // the step's first exception
    std::atomic<bool> m_failed{false};  // m_error is set: skip the step's other blocks
    std::uint64_t m_generation = 0;     // counts the steps started
    bool m_quit = false;
    std::unique_ptr<unsigned char[]> m_scratch;  // caller's thread only
    std::size_t m_scratchBytes = 0;
};

}  // namespace quarvel
