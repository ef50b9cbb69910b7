#include "meshview/ui/poly_model_wnd.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include "meshview/ui/gl_renderer.h"
#include "meshview/ui/shared_gl.h"

namespace quarvel {

CPolyModelWnd::CPolyModelWnd() : QWidget(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The picture covers the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_clientWidth.store(width());
    m_clientHeight.store(height());
    m_gl = SharedGl::Acquire();
    if (m_gl) {
        m_renderer = std::make_unique<GlRenderer>();
        m_deviceReady.store(true);
    }
}

CPolyModelWnd::~CPolyModelWnd()
{
    AttachScene(nullptr);
    ReleaseGl();
    m_renderer.reset();
    m_deviceReady.store(false);
}

void CPolyModelWnd::ReleaseGl()
{
    if (!m_renderer || m_renderer->TriangleCount() == 0) {
        return;
    }
    if (m_gl && m_gl->MakeCurrent()) {
        m_renderer->ReleaseGl();
        m_gl->DoneCurrent();
    } else {
        // The context is lost: its buffers went with it, only the names are forgotten.
        m_renderer = std::make_unique<GlRenderer>();
    }
}

int CPolyModelWnd::PresentFrame()
{
    m_stale.store(true);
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

QImage CPolyModelWnd::DrawPicture()
{
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, static_cast<int>(width() * ratio));
    const int h = std::max(1, static_cast<int>(height() * ratio));
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    if (m_scene == nullptr || !m_renderer || !m_gl->BeginPicture(w, h)) {
        return QImage();
    }
    QImage picture;
    if (m_scene->Render(*m_renderer, w, h)) {
        picture = m_gl->ReadPicture();
        picture.setDevicePixelRatio(ratio);
    }
    m_gl->DoneCurrent();
    return picture;
}

QImage CPolyModelWnd::CaptureImage()
{
    if (!HasScene() || !m_deviceReady.load()) {
        return QImage();
    }
    QImage image = DrawPicture();
    if (isVisible()) {
        m_picture = image;
        m_stale.store(false);
    } else {
        ReleaseGl();  // a hidden window keeps no buffers
    }
    return image;
}

void CPolyModelWnd::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize device(std::max(1, static_cast<int>(width() * ratio)),
                       std::max(1, static_cast<int>(height() * ratio)));
    if (m_stale.exchange(false) || m_picture.size() != device) {
        m_picture = DrawPicture();
    }
    QPainter painter(this);
    if (m_picture.isNull()) {
        // No scene (or no drawing): the window is painted black.
        painter.fillRect(rect(), Qt::black);
    } else {
        painter.drawImage(QPoint(0, 0), m_picture);
    }
}

void CPolyModelWnd::hideEvent(QHideEvent* event)
{
    // A hidden window holds no picture and no buffers; showing it draws the scene anew.
    m_picture = QImage();
    m_stale.store(true);
    ReleaseGl();
    QWidget::hideEvent(event);
    // Hidden by the program (not minimized): the native window and its backing store (a picture
    // of the client area each) go too, once the hide has been handled; show makes them anew, and
    // the widget keeps its geometry and caption meanwhile.
    if (!event->spontaneous()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isHidden()) {
                    destroy();
                }
            },
            Qt::QueuedConnection);
    }
}

void CPolyModelWnd::resizeEvent(QResizeEvent* event)
{
    m_clientWidth.store(width());
    m_clientHeight.store(height());
    m_stale.store(true);
    QWidget::resizeEvent(event);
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
    QWidget::keyPressEvent(event);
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
    return QWidget::event(event);
}

}  // namespace quarvel
