#include "meshview/ui/poly_model_wnd.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "meshview/ui/gl_renderer.h"

namespace quarvel {

CPolyModelWnd::CPolyModelWnd() : QOpenGLWidget(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    m_clientWidth.store(width());
    m_clientHeight.store(height());
}

CPolyModelWnd::~CPolyModelWnd()
{
    AttachScene(nullptr);
    makeCurrent();
    ReleaseGl();
    doneCurrent();
}

void CPolyModelWnd::ReleaseGl()
{
    if (m_renderer && context() != nullptr) {
        m_renderer->ReleaseGl();
    }
    m_renderer.reset();
    m_deviceReady.store(false);
}

int CPolyModelWnd::PresentFrame()
{
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
    return 1;
}

void CPolyModelWnd::AttachScene(PolyScene* scene)
{
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        m_scene = scene;
    }
    PresentFrame();
}

void CPolyModelWnd::SetImageSize(const CImageSize& size)
{
    resize(std::max(1, size.width), std::max(1, size.height));
    m_clientWidth.store(width());
    m_clientHeight.store(height());
}

void CPolyModelWnd::SetAnimationFrame(bool animationFrame)
{
    m_animationFrame = animationFrame;
    // Without a close button, as the user may not close it.
    Qt::WindowFlags flags = Qt::Window;
    if (animationFrame) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    }
    const bool shown = isVisible();
    setWindowFlags(flags);
    if (shown) {
        show();
    }
}

void CPolyModelWnd::ClearDragFlags()
{
    m_leftDrag = false;
    m_rightDrag = false;
}

std::size_t CPolyModelWnd::UploadedTriangles() const
{
    return m_renderer ? m_renderer->TriangleCount() : 0;
}

bool CPolyModelWnd::HasScene()
{
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    return m_scene != nullptr;
}

QImage CPolyModelWnd::CaptureImage()
{
    if (!HasScene()) {
        return QImage();
    }
    // Draws through paintGL into the widget's framebuffer object and reads it back.
    QImage image = grabFramebuffer();
    if (image.isNull() || !m_deviceReady.load()) {
        return QImage();
    }
    return image;
}

void CPolyModelWnd::initializeGL()
{
    m_renderer = std::make_unique<GlRenderer>();
    // A context of its own per window; its buffers go with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    });
    m_deviceReady.store(true);
}

void CPolyModelWnd::paintGL()
{
    const qreal ratio = devicePixelRatioF();
    const int w = static_cast<int>(width() * ratio);
    const int h = static_cast<int>(height() * ratio);
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    if (m_scene != nullptr && m_renderer) {
        m_scene->Render(*m_renderer, w, h);
    } else {
        // No scene: the window is painted black.
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void CPolyModelWnd::resizeGL(int, int) {}

void CPolyModelWnd::resizeEvent(QResizeEvent* event)
{
    m_clientWidth.store(width());
    m_clientHeight.store(height());
    QOpenGLWidget::resizeEvent(event);
}

void CPolyModelWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_rightDrag) {
        m_leftDrag = true;
        m_last = event->position().toPoint();
        grabMouse();
    } else if (event->button() == Qt::RightButton && !m_leftDrag) {
        m_rightDrag = true;
        m_last = event->position().toPoint();
        grabMouse();
    }
}

void CPolyModelWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_leftDrag = false;
        releaseMouse();
    } else if (event->button() == Qt::RightButton) {
        m_rightDrag = false;
        releaseMouse();
    }
}

void CPolyModelWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_interactive.load()) {
        PolyScene* scene = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_sceneMutex);
            scene = m_scene;
        }
        if (scene != nullptr) {
            if ((event->buttons() & Qt::LeftButton) && m_leftDrag) {
                scene->RotateWorld(p.x(), p.y(), m_last.x(), m_last.y());
                scene->DrawFrame();
            } else if ((event->buttons() & Qt::RightButton) && m_rightDrag) {
                scene->ZoomCamera(p.y(), m_last.y());
                scene->DrawFrame();
            }
        }
    }
    m_last = p;
}

void CPolyModelWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_stopRequest) {
            m_stopRequest();
        }
        event->accept();
        return;
    }
    QOpenGLWidget::keyPressEvent(event);
}

void CPolyModelWnd::closeEvent(QCloseEvent* event)
{
    // The window lives as long as its job: closing only hides it, and a window showing an
    // animation frame stays.
    event->ignore();
    if (!m_animationFrame) {
        hide();
    }
}

bool CPolyModelWnd::event(QEvent* event)
{
    // Capture lost (another grab, the window hidden): no drag goes on.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) {
        ClearDragFlags();
    }
    return QOpenGLWidget::event(event);
}

}  // namespace quarvel
