// The render process's thread runner on Qt: each render body runs on a QThread of its own, so
// that Qt objects a scene may make on the worker (an OpenGL context, for one) see a Qt thread.
#pragma once

#include <memory>

#include <QThread>

#include "render/render_process.h"

namespace quarvel {

class CQtRenderRunner : public IRenderThreadRunner
{
public:
    CQtRenderRunner() = default;
    // Joins the last thread. The process that owns the runner has asked the body to stop first
    // (CRenderProcess's destructor), so the wait ends at the body's next z slice.
    ~CQtRenderRunner() override;

    int BeginThread(std::function<void()> procedure) override;
    void Join() override;

private:
    std::unique_ptr<QThread> m_thread;
};

}  // namespace quarvel
