// The one background render process of the program: at most one worker thread, which runs one
// render body to its end (or to an early end when the body is asked to stop).
//
// There are no locks. The idle flag is an atomic, written by the user-interface thread when a
// render starts and by the worker when its body has returned; the commands that must not overlap
// a render ask IsIdle. Start, RequestStop, Wait and destruction belong to the user-interface
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace quarvel {

// Creates the worker thread. The Qt implementation lives in render/ui; tests use a std::thread or
// a synchronous one.
class IRenderThreadRunner
{
public:
    virtual ~IRenderThreadRunner() = default;
    // Runs procedure once on a new thread. A thread started before has ended its procedure by
    // then (the process starts one render at a time); the runner may join it here. Returns 0,
    // never calling procedure, when the thread cannot be created.
    virtual int BeginThread(std::function<void()> procedure) = 0;
    // Waits until the last thread begun has ended and joins it; harmless when there is none.
    virtual void Join() = 0;
};

// What the worker runs: body(argument); its result is not used.
using RenderBodyFn = int (*)(void* argument);
// Asks a running body(argument) to end early; called on the user-interface thread while the body
// runs on the worker, so it may only set flags the body polls.
using RenderStopFn = void (*)(void* argument);

class CRenderProcess
{
public:
    // A process without a runner creates no thread: every Start fails until SetRunner gives one.
    CRenderProcess() = default;
    explicit CRenderProcess(std::unique_ptr<IRenderThreadRunner> runner);
    CRenderProcess(const CRenderProcess&) = delete;
    CRenderProcess& operator=(const CRenderProcess&) = delete;
    // Never leaves a worker running on a destroyed process: a running body is asked to stop
    // (when Start was given a stop function) and then waited for. Nothing is refused here; the
    // commands that close the program refuse while a render runs, before it comes to this.
    ~CRenderProcess();

    // Gives the process the runner its workers start on (the program's is a Qt thread runner,
    // installed by the render module once Qt runs). Returns 0, changing nothing, while a render
    // runs.
    int SetRunner(std::unique_ptr<IRenderThreadRunner> runner);
    bool IsIdle() const { return m_idle.load(std::memory_order_acquire); }

    // Runs body(argument) on a new worker and returns true without waiting for it. Returns false,
    // changing nothing, while a render runs, when body is empty or when the thread cannot be
    // created. stop, when given, is how RequestStop and destruction reach the body.
    bool Start(RenderBodyFn body, void* argument, RenderStopFn stop = nullptr);

    // Asks the running body to end early through the stop function given to Start. Harmless when
    // idle or without a stop function. The process becomes idle when the body has returned.
    void RequestStop();

    // Blocks until the worker has ended (the process is then idle). For exit and tests; the
    // commands of the program never wait for a render.
    void Wait();

private:
    std::unique_ptr<IRenderThreadRunner> m_runner;
    std::atomic<bool> m_idle{true};
    // The running body's argument and stop, written by Start and read by RequestStop, both on the
    // user-interface thread.
    void* m_argument = nullptr;
    RenderStopFn m_stop = nullptr;
};

}  // namespace quarvel
