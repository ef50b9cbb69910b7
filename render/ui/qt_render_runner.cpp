#include "render/ui/qt_render_runner.h"

#include <utility>

namespace quarvel {

CQtRenderRunner::~CQtRenderRunner()
{
    Join();
}

int CQtRenderRunner::BeginThread(std::function<void()> procedure)
{
    Join();  // the previous body has returned; its thread is at most finishing
    std::unique_ptr<QThread> thread(QThread::create(std::move(procedure)));
    if (!thread) {
        return 0;
    }
    thread->start(QThread::NormalPriority);
    // A thread that could not be created is neither running nor finished; one that ran its
    // procedure already is finished.
    if (!thread->isRunning() && !thread->isFinished()) {
        return 0;
    }
    m_thread = std::move(thread);
    return 1;
}

void CQtRenderRunner::Join()
{
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
}

}  // namespace quarvel
