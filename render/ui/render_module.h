// The render module: Run > "Render &Frame", Run > "Render &Ray Traced", Run > "&Stop Rendering"
// and View > "&Frame", the
// single-frame job with its mesh window, the plot and function graph windows that Render Frame
// opens, the render's progress in the status bar, and the exit veto while a render runs.
//
// A solid model is polygonized on the render worker into the single-frame job's CPolyModelWnd;
// a 2D plot (modes 1 and 2) or a function graph (mode 3) is drawn on the user-interface thread by
// a window of its own from the live model. Each Render Frame closes the plot and graph windows of
// the one before.
#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/ui/module/module.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace quarvel {

class CGraph3DWnd;
class CPlot2DWnd;
class CPolyModelWnd;
class CPolygonizedModelJob;
class CRayTraceWnd;
class CRenderProcess;
class CTimeCurve;

class CRenderModule : public QObject, public IModule
{
    Q_OBJECT

public:
    CRenderModule();
    ~CRenderModule() override;

    void Install(ModuleHost& host) override;
    // Refuses with "The exit function is disallowed when the rendering proccess active" while a
    // render runs.
    bool CanClose() override;
    // Stops a running render and waits for it, then frees the job and closes the windows.
    void Uninstall() override;

    // Commands (also for tests).
    void OnRenderFrame();
    void OnViewFrame();
    void OnStopRendering();
    void OnRenderRayTraced();

    // What the commands made, for tests; null before the first such render.
    CPolygonizedModelJob* FrameJob() const { return m_job.get(); }
    CPolyModelWnd* MeshWindow() const { return m_meshWindow; }
    CPlot2DWnd* PlotWindow() const;
    CGraph3DWnd* GraphWindow() const;
    QProgressBar* ProgressBar() const;
    CRayTraceWnd* RayTraceWindow() const;

private:
    void MakeFrameJob();
    void CloseRenderWindows();
    void OnProgress(int percentage, qint64 elapsedMs);
    void OnRenderEnded(bool stopped);
    CRenderProcess& Process() const;
    CTimeCurve& TimeCurve() const;

    ModuleHost* m_host = nullptr;
    std::unique_ptr<CPolygonizedModelJob> m_job;
    CPolyModelWnd* m_meshWindow = nullptr;  // owned by the job's window observer
    // Held as plain widgets so that this header needs none of their classes.
    QPointer<QWidget> m_plot;      // a CPlot2DWnd
    QPointer<QWidget> m_graph;     // a CGraph3DWnd
    QPointer<QWidget> m_rayTrace;  // a CRayTraceWnd, made by the first ray trace
    QPointer<QWidget> m_progress;  // a QProgressBar in the status bar
    QPointer<QWidget> m_elapsed;   // a QLabel beside it
    QTimer* m_clock = nullptr;     // ticks the elapsed time while a render runs
    QElapsedTimer m_sinceStart;
};

}  // namespace quarvel
