#include "render/render_process.h"

#include <utility>

namespace quarvel {

CRenderProcess::CRenderProcess(std::unique_ptr<IRenderThreadRunner> runner)
    : m_runner(std::move(runner))
{
}

int CRenderProcess::SetRunner(std::unique_ptr<IRenderThreadRunner> runner)
{
    if (!IsIdle()) {
        return 0;
    }
    Wait();  // the last body has returned; its thread may still be finishing
    m_runner = std::move(runner);
    return 1;
}

CRenderProcess::~CRenderProcess()
{
    RequestStop();
    Wait();
}

bool CRenderProcess::Start(RenderBodyFn body, void* argument, RenderStopFn stop)
{
    if (!IsIdle() || body == nullptr || !m_runner) {
        return false;
    }
    // Running before the thread exists: a worker that ends at once must find the state running,
    // or its "idle" would be overwritten and the process would stay running for ever.
    m_idle.store(false, std::memory_order_release);
    m_argument = argument;
    m_stop = stop;
    const int begun = m_runner->BeginThread([this, body, argument] {
        body(argument);
        // The last touch of this process by the worker: after it the process may start the next
        // render or be destroyed (which joins this thread first).
        m_idle.store(true, std::memory_order_release);
    });
    if (!begun) {
        m_argument = nullptr;
        m_stop = nullptr;
        m_idle.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

void CRenderProcess::RequestStop()
{
    if (!IsIdle() && m_stop != nullptr) {
        m_stop(m_argument);
    }
}

void CRenderProcess::Wait()
{
    if (m_runner) {
        m_runner->Join();
    }
}

}  // namespace quarvel
