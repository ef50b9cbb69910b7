// The ray-tracing window: traces a snapshot of the model on the render process and shows the
// image as its tiles finish, with the progress in the caption ("Rendering 45%") until the trace
// ends and the caption becomes "Ray Traced Model".
//
// The trace runs on the render worker; each finished tile is copied into the window's image
// under a lock and a repaint is posted to the window. The window outlives every trace it starts:
// whoever destroys it stops and waits for the render process first (the render module does so
// when the frame goes).
#pragma once

#include <memory>
#include <string>

#include <QImage>
#include <QWidget>

namespace quarvel {

class CModel;
class CRenderProcess;

class CRayTraceWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CRayTraceWnd(QWidget* parent = nullptr);
    ~CRayTraceWnd() override;

    // Starts tracing a copy of model on process (sized by the model's raytraceImageSize) and shows
    // the window. Returns false, starting nothing, when the process is busy or its thread cannot
    // be created, or when the copy cannot be made.
    bool Start(CRenderProcess& process, const CModel& model);
    // Whether a trace ran to its end, and its image (null before).
    bool HasImage() const;
    QImage Image() const;

signals:
    // On the user-interface thread: percentage of the tiles done.
    void progressChanged(int percentage);
    // On the user-interface thread when the trace has ended; message is empty on success.
    void traceEnded(bool stopped, const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Run;
    static int RunBody(void* argument);
    static void StopBody(void* argument);
    static void TileDone(void* context, const struct RayTile& tile, int done, int total);
    void OnEnded(bool ok, bool stopped, const QString& message);

    std::unique_ptr<Run> m_run;
    CRenderProcess* m_process = nullptr;  // of the last Start
    bool m_hasImage = false;
};

}  // namespace quarvel
