#include "meshview/ui/shared_gl.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

namespace quarvel {

std::shared_ptr<SharedGl> SharedGl::Acquire()
{
    // User-interface thread only, so the weak reference needs no lock.
    static std::weak_ptr<SharedGl> shared;
    if (std::shared_ptr<SharedGl> gl = shared.lock()) {
        return gl;
    }
    std::shared_ptr<SharedGl> gl(new SharedGl());
    // The default format is a compatibility profile, which the fixed-function renderer needs.
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    gl->m_context = std::make_unique<QOpenGLContext>();
    gl->m_context->setFormat(format);
    if (!gl->m_context->create()) {
        return nullptr;
    }
    gl->m_surface = std::make_unique<QOffscreenSurface>();
    gl->m_surface->setFormat(gl->m_context->format());
    gl->m_surface->create();
    if (!gl->m_surface->isValid()) {
        return nullptr;
    }
    shared = gl;
    return gl;
}

SharedGl::~SharedGl()
{
    if (m_target && MakeCurrent()) {
        m_target.reset();
        m_context->doneCurrent();
    }
    // A target left here could not be freed in its context: the context's end frees its objects.
    (void)m_target.release();
    m_context.reset();
    m_surface.reset();
}

bool SharedGl::MakeCurrent()
{
    return m_context && m_surface && m_context->makeCurrent(m_surface.get());
}

bool SharedGl::BeginPicture(int width, int height)
{
    if (width < 1 || height < 1 || !MakeCurrent()) {
        return false;
    }
    const QSize size(width, height);
    if (!m_target || m_target->size() != size) {
        m_target.reset();
        auto target =
            std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::Depth);
        if (!target->isValid()) {
            return false;
        }
        m_target = std::move(target);
    }
    return m_target->bind();
}

QImage SharedGl::ReadPicture()
{
    if (!m_target) {
        return QImage();
    }
    return m_target->toImage().convertToFormat(QImage::Format_RGB32);
}

void SharedGl::DoneCurrent()
{
    if (m_context) {
        if (m_target) {
            m_target->release();
        }
        m_context->doneCurrent();
    }
}

}  // namespace quarvel
