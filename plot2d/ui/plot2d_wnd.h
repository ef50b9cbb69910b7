// The 2D plot window: a top-level window that draws the plot of the model's first object with
// QPainter, explicit (mode 1, such as "y=f(x)") or implicit (mode 2, such as "f(x,y)=0").
//
// The plot is evaluated on the first paint and kept (CPlotList) until DropPlotList, so later
// paints, a resize and a capture evaluate nothing; the kept plot is laid out for the current
// client size on every paint. Evaluation happens on the user-interface thread from the live
// model, at the time values of the window's frame number.
#pragma once

#include <QImage>
#include <QWidget>

#include "plot2d/plot_content.h"
#include "plot2d/plot_drawing.h"

namespace quarvel {

class CModel;
class ITimeSource;

class CPlot2DWnd : public QWidget
{
    Q_OBJECT

public:
    // model (and times, when given) must outlive the window. times nullptr: an empty time curve,
    // so the evaluations use the model's default times. The window is top-level even with a
    // parent; its client area is the model's polygonizeImageSize and its background brush the
    // model's polygonizeBackground (the plot itself is drawn on white, over the whole client).
    CPlot2DWnd(CModel& model, int mode, const ITimeSource* times = nullptr,
               QWidget* parent = nullptr);

    int Mode() const { return m_mode; }
    // The render command sets the mode before the first paint; the kept plot is dropped.
    void SetMode(int mode);
    // 1-based position in the time curve whose times the evaluations use; 1 at construction.
    // Does not drop the plot: an animation sets the frame, drops the plot and repaints.
    void SetFrameNumber(int frameNumber) { m_frameNumber = frameNumber; }
    int FrameNumber() const { return m_frameNumber; }
    void SetTimeSource(const ITimeSource* times) { m_times = times; }

    // Forgets the kept plot, so the next paint evaluates again.
    void DropPlotList();
    bool HasPlotList() const { return !m_plotList.Empty(); }

    // The client area as an image, as painted (evaluating first when no plot is kept).
    QImage CaptureImage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The drawing for the current client size, from the kept plot (built when there is none).
    PlotDrawing CurrentDrawing();

    CModel& m_model;
    const ITimeSource* m_times;
    int m_mode;
    int m_frameNumber = 1;
    CPlotList m_plotList;
};

}  // namespace quarvel
