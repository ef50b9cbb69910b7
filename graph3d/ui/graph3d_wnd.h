// The 3D function graph window: a top-level OpenGL window that draws the first object of the live
// model as z = f(x, y) over its base plane, turned by the left mouse button.
//
// The set-up (axes, ranges, the estimated function range) is made once by Create; every paint
// evaluates the surface afresh at the window's frame number, so the animation can set a frame
// and repaint. All geometry comes from the graph3d core; this class only replays it.
#pragma once

#include <memory>

#include <QOpenGLWidget>

#include "graph3d/graph3d_scene.h"
#include "graph3d/ui/graph3d_painter.h"
#include "sources/messenger.h"

namespace quarvel {

class CModel;
class ITimeSource;

// The image size a window accepts: larger sizes are reduced to this per side, smaller than 1 made
// 1, so a typed size can neither make an empty window nor ask for gigabytes of buffer.
inline constexpr int kMaxGraphImageSide = 4096;

class CGraph3DWnd : public QOpenGLWidget
{
    Q_OBJECT

public:
    // model, messenger and times (nullptr: an empty time curve) must outlive the window. A
    // parent keeps the window on top of it; the window is a top-level window either way.
    CGraph3DWnd(CModel& model, Messenger& messenger, const ITimeSource* times = nullptr,
                QWidget* parent = nullptr);
    ~CGraph3DWnd() override;

    // Makes the set-up from the model and shows the window, its outer size the model's
    // polygonizeImageSize, raised. When an axis has no extent it shows "Bounding Box has same
    // min and max values for one of axes" (error icon) instead and returns 0; the window is then
    // not shown and should be deleted.
    int Create();

    // The 1-based position in the time curve whose time values the evaluations use; 1 at first.
    void SetFrameNumber(int frameNumber) { m_frameNumber = frameNumber; }
    int FrameNumber() const { return m_frameNumber; }

    const CGraph3DSetup& Setup() const { return m_setup; }
    const CGraph3DMouse& Mouse() const { return m_mouse; }
    // The scene of the last paint.
    const CGraph3DScene& LastScene() const { return m_scene; }

    // The client area as drawn, repainted first.
    QImage CaptureImage();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ReleaseGl();
    void ApplyImageSize();

    CModel& m_model;
    Messenger& m_messenger;
    const ITimeSource* m_times;
    int m_frameNumber = 1;
    int m_created = 0;
    CGraph3DSetup m_setup;
    CGraph3DMouse m_mouse;
    CGraph3DScene m_scene;
    Graph3DPainter m_painter;
};

}  // namespace quarvel
