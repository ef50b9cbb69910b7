// The polygonized model view's window: a top-level widget (no parent, hidden until shown) that
// draws a PolyScene, turns it with a left drag and zooms it with a right drag.
//
// The render worker builds the scene's geometry (plain data) and calls DrawFrame; the scene asks
// this window for a frame (PresentFrame, from any thread), and the next paint on the
// user-interface thread uploads the new meshes once, draws and shows the picture.
//
// The window is a plain widget, not an OpenGL one: it draws through the one off-screen context
// all mesh windows share (SharedGl) and paints the picture read back from it. An animation keeps
// a window per frame, most of them hidden, and an OpenGL widget keeps its own context, its
// framebuffer and its vertex buffers while hidden (about 13 MiB a frame with the software
// rasterizer); here a hidden window frees its vertex buffers and its picture and holds no GL
// memory at all, and a capture of a hidden frame (export, film) draws it once in the shared
// context. The read-back costs a copy of the picture per frame drawn, well below the drawing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QImage>
#include <QWidget>

#include "meshview/poly_scene.h"
#include "model/model_types.h"

namespace quarvel {

class GlRenderer;
class SharedGl;

class CPolyModelWnd : public QWidget, public ISceneWindow
{
    Q_OBJECT

public:
    CPolyModelWnd();
    ~CPolyModelWnd() override;

    // ISceneWindow (any thread).
    int ClientWidth() const override { return m_clientWidth.load(); }
    int ClientHeight() const override { return m_clientHeight.load(); }
    bool DeviceReady() const override { return m_deviceReady.load(); }
    int PresentFrame() override;
    void AttachScene(PolyScene* scene) override;

    // The client size of a render: the model's polygonizeImageSize (user-interface thread).
    void SetImageSize(const CImageSize& size);
    // Mouse rotation and zoom act only while set (the render job allows them).
    void SetInteractive(bool interactive) { m_interactive.store(interactive); }
    bool IsInteractive() const { return m_interactive.load(); }
    // A window showing an animation frame cannot be closed by the user; any other one hides.
    void SetAnimationFrame(bool animationFrame);
    bool IsAnimationFrame() const { return m_animationFrame; }
    // Called (on the user-interface thread) when the user presses Esc: the job's stop request.
    void SetStopRequest(std::function<void()> stop) { m_stopRequest = std::move(stop); }
    // Ends both drags (the render body does this before it places the window).
    void ClearDragFlags();
    bool LeftDrag() const { return m_leftDrag; }
    bool RightDrag() const { return m_rightDrag; }
    // Triangles the renderer holds (0 before the first paint after a build and while hidden).
    std::size_t UploadedTriangles() const;
    // Whether a scene is attached (a render has built or is building one).
    bool HasScene();
    // The client area as the scene draws it now, drawn once more (also while the window is
    // hidden), in device pixels. A null image when no scene is attached or no GL context can be
    // had. User-interface thread, while no render builds the scene.
    QImage CaptureImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Frees the renderer's vertex buffers (they are uploaded again for the next picture).
    void ReleaseGl();
    // The scene drawn now at the client size in device pixels; null without a scene or when
    // the drawing fails.
    QImage DrawPicture();

    std::mutex m_sceneMutex;  // held while a frame is drawn and while the scene changes
    PolyScene* m_scene = nullptr;
    std::shared_ptr<SharedGl> m_gl;  // null when no GL context can be had
    std::unique_ptr<GlRenderer> m_renderer;
    QImage m_picture;                 // what the window shows; dropped while hidden
    std::atomic<bool> m_stale{true};  // a frame was asked for since m_picture was drawn
    std::atomic<int> m_clientWidth{0};
    std::atomic<int> m_clientHeight{0};
    std::atomic<bool> m_deviceReady{false};
    std::atomic<bool> m_interactive{true};
    bool m_animationFrame = false;
    bool m_leftDrag = false;
    bool m_rightDrag = false;
    QPoint m_last;
    std::function<void()> m_stopRequest;
};

}  // namespace quarvel
