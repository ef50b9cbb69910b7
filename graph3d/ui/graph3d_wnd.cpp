#include "graph3d/ui/graph3d_wnd.h"

#include <algorithm>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>

#include "model/model.h"

namespace quarvel {

namespace {

// 24 colour bits RGBA, 32 depth bits (the driver gives the nearest it has), double buffered, a
// compatibility context for the fixed-function calls.
QSurfaceFormat GraphFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(32);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

}  // namespace

CGraph3DWnd::CGraph3DWnd(CModel& model, Messenger& messenger, const ITimeSource* times,
                         QWidget* parent)
    : QOpenGLWidget(parent, Qt::Window), m_model(model), m_messenger(messenger), m_times(times)
{
    setFormat(GraphFormat());
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CGraph3DWnd::~CGraph3DWnd()
{
    ReleaseGl();
}

int CGraph3DWnd::Create()
{
    const char* message = nullptr;
    if (!SetUpGraph3D(m_model, m_times, m_frameNumber, m_setup, &message)) {
        m_messenger.AskCaptioned("Error", message != nullptr ? message : kZeroRangeMessage,
                                 MsgIcon::kError, MsgButtons::kOk);
        return 0;
    }
    m_created = 1;
    ApplyImageSize();
    show();
    raise();
    // The window manager adds its frame once the window is shown: the outer size is the image
    // size, so the client area gives up what the frame takes.
    ApplyImageSize();
    return 1;
}

void CGraph3DWnd::ApplyImageSize()
{
    const int w = std::clamp(m_model.polygonizeImageSize.width, 1, kMaxGraphImageSide);
    const int h = std::clamp(m_model.polygonizeImageSize.height, 1, kMaxGraphImageSide);
    const QSize frame = frameGeometry().size() - size();
    resize(std::max(1, w - std::max(0, frame.width())),
           std::max(1, h - std::max(0, frame.height())));
}

QImage CGraph3DWnd::CaptureImage()
{
    return grabFramebuffer();
}

void CGraph3DWnd::initializeGL()
{
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &CGraph3DWnd::ReleaseGl,
            Qt::UniqueConnection);
    if (!context()->isValid()) {
        // Told once the paint machinery has returned, never from inside it.
        QTimer::singleShot(0, this, [this] {
            m_messenger.Ask("ChoosePixelFormat failed", MsgIcon::kNone, MsgButtons::kOk);
        });
        return;
    }
    m_painter.Init();
}

void CGraph3DWnd::ReleaseGl()
{
    if (!m_painter.HasFont() || context() == nullptr) {
        return;
    }
    makeCurrent();
    m_painter.Release();
    doneCurrent();
}

void CGraph3DWnd::paintGL()
{
    if (!m_created) {
        return;
    }
    const SurfaceFunctions f = ModelSurfaceFunctions(m_model, m_setup, m_times, m_frameNumber);
    BuildGraph3DScene(m_setup, m_mouse.rotation, f.point, m_scene, f.row);
    m_painter.Draw(m_scene);
}

void CGraph3DWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_mouse.ButtonDown();
    }
}

void CGraph3DWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_mouse.ButtonUp();
    }
}

void CGraph3DWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_mouse.Move(p.x(), p.y())) {
        update();
    }
}

}  // namespace quarvel
