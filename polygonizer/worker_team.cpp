/*
 * Runs one data-parallel step at a time by letting workers claim numbered blocks from a shared
 * atomic counter. Run publishes the step under the mutex, wakes the helpers, claims blocks itself
 * through TakeBlocks and waits until the done count reaches the block total. Each helper loops in
 * Help: it spins briefly, sleeps if nothing came, copies the step and joins in claiming. Run must
 * not be entered again before it returns, since the step, counters and error slot are shared.
 */
#include "polygonizer/worker_team.h"

#include <new>
#include <system_error>

namespace quarvel {

namespace {

// Also trims the 64-bit generation to the 32 bits that m_next keeps, so the two are compared only
// after masking.
constexpr std::uint64_t kBlockMask = 0xFFFFFFFFull;

// Checks of the step counter (a few microseconds of them) before a worker sleeps: the steps of
// one job mostly follow each other closely, and a worker still awake takes the next one at once
// instead of waiting to be woken.
constexpr int kSpins = 4000;

inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerTeam::WorkerTeam(int threads)
{
    for (int w = 1; w < threads; ++w) {
        try {
            m_helpers.emplace_back([this, w] { Help(w); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

WorkerTeam::~WorkerTeam()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a helper between testing its wait condition and falling
        // asleep cannot miss the wake-up.
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_helpers) {
        t.join();
    }
}

void WorkerTeam::TakeBlocks(const Step& step, std::uint64_t generation, int worker)
{
    std::uint64_t next = m_next.load(std::memory_order_relaxed);
    for (;;) {
        if ((next >> 32) != (generation & kBlockMask) || (next & kBlockMask) >= step.blocks) {
            return;
        }
        // The exchange compares all 64 bits, so it also fails when a new step has replaced this
        // one.
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
            continue;  // next now holds the current value
        }
        const std::size_t begin = static_cast<std::size_t>(next & kBlockMask) * step.grain;
        // With n = 10 and grain = 4, block 2 begins at 8 and ends at 10. Subtracting keeps begin +
        // grain from overflowing.
        const std::size_t end = step.n - begin > step.grain ? begin + step.grain : step.n;
        if (!m_failed.load(std::memory_order_relaxed)) {
            try {
                step.fn(step.body, worker, begin, end);
            } catch (...) {
                // Kept for the caller; the step still counts this block done, so that Run
                // returns only once no worker is inside the body.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_error) {
                    m_error = std::current_exception();
                }
                m_failed.store(true, std::memory_order_relaxed);
            }
        }
        if (m_doneBlocks.fetch_add(1, std::memory_order_acq_rel) + 1 == step.blocks) {
            // Taking the mutex keeps this notice from falling between Run's test of the count and
            // its sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.notify_all();
        }
        next = m_next.load(std::memory_order_relaxed);
    }
}

void WorkerTeam::Run(std::size_t n, std::size_t grain, BlockFn fn, const void* body)
{
    if (n == 0) {
        return;
    }
    grain = grain > 0 ? grain : 1;
    if (n / grain >= kBlockMask) {
        // For n = 2^33 and grain 1 this gives grain 3, hence 2863311531 blocks.
        grain = n / kBlockMask + 1;  // the block number fits its 32 bits
    }
    if (m_helpers.empty() || n <= grain) {
        for (std::size_t begin = 0; begin < n; begin += grain) {
            fn(body, 0, begin, n - begin > grain ? begin + grain : n);
        }
        return;
    }
    const Step step{fn, body, n, grain, (n + grain - 1) / grain};
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        generation = ++m_generation;
        m_step = step;
        m_doneBlocks.store(0, std::memory_order_relaxed);
        m_error = nullptr;
        m_failed.store(false, std::memory_order_relaxed);
        // Stored last, so no block of this step can be claimed before the done count and error
        // state are reset.
        m_next.store((generation & kBlockMask) << 32, std::memory_order_release);
    }
    m_start.notify_all();
    TakeBlocks(step, generation, 0);
    for (int i = 0; i < kSpins && m_doneBlocks.load(std::memory_order_acquire) != step.blocks;
         ++i) {
        Pause();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock,
                    [&] { return m_doneBlocks.load(std::memory_order_acquire) == step.blocks; });
    if (m_error) {
        std::exception_ptr error = std::move(m_error);
        m_error = nullptr;
        lock.unlock();
        std::rethrow_exception(error);
    }
}

unsigned char* WorkerTeam::Scratch(std::size_t bytes)
{
    if (bytes > m_scratchBytes || m_scratch == nullptr) {
        // The old block is freed first, so both are never held together; the zeroed size keeps the
        // state consistent if new throws.
        m_scratch.reset();
        m_scratchBytes = 0;
        m_scratch.reset(new unsigned char[bytes > 0 ? bytes : 1]);
        m_scratchBytes = bytes;
    }
    return m_scratch.get();
}

void WorkerTeam::Help(int worker)
{
    std::uint64_t seen = 0;
    for (;;) {
        for (int i = 0;
             i < kSpins && (m_next.load(std::memory_order_acquire) >> 32) == (seen & kBlockMask);
             ++i) {
            Pause();
        }
        Step step;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [this, seen] { return m_quit || m_generation != seen; });
            if (m_quit) {
                return;
            }
            // Takes the latest generation, so a helper that slept through whole steps skips them.
            seen = m_generation;
            step = m_step;
        }
        TakeBlocks(step, seen, worker);
    }
}

}  // namespace quarvel
