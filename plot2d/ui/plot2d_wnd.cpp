/*
 * Shows one evaluated plot in a window or as an image. Painting and capturing both go through
 * CurrentDrawing, which takes the content from m_plotList and lays it out for the present client
 * size, and both hand the result to PaintPlotDrawing, so they give the same picture.
 */
#include "plot2d/ui/plot2d_wnd.h"

#include <algorithm>

#include <QPainter>
#include <QPalette>

#include "model/model.h"
#include "plot2d/plot_sampler.h"
#include "plot2d/ui/plot_painter.h"

namespace quarvel {

CPlot2DWnd::CPlot2DWnd(CModel& model, int mode, const ITimeSource* times, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model), m_times(times), m_mode(mode)
{
    // Promises Qt that every paint covers the whole client area, which the white fill in
    // PaintPlotDrawing does; pixels left out would show stale content.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    const CRgbColor& bg = model.polygonizeBackground;
    // QColor is invalid when a component lies outside 0 to 255, so a red of 300 is taken as 255.
    palette.setColor(QPalette::Window,
                     QColor(std::clamp(bg.red, 0, 255), std::clamp(bg.green, 0, 255),
                            std::clamp(bg.blue, 0, 255)));
    setPalette(palette);
    setAutoFillBackground(true);
    // The image size is that of the client area, so a captured plot has exactly the size the
    // user set.
    resize(std::clamp(model.polygonizeImageSize.width, 1, kMaxPlotSide),
           std::clamp(model.polygonizeImageSize.height, 1, kMaxPlotSide));
}

void CPlot2DWnd::SetMode(int mode)
{
    if (mode != m_mode) {
        m_mode = mode;
        m_plotList.Drop();
    }
}

void CPlot2DWnd::DropPlotList()
{
    m_plotList.Drop();
}

PlotDrawing CPlot2DWnd::CurrentDrawing()
{
    CModelPlotSampler sampler(m_model, m_times, m_frameNumber);
    const PlotContent* content = m_plotList.Get(m_model, m_mode, sampler);
    if (content == nullptr) {
        PlotDrawing empty;  // no object to plot: a white window
        empty.width = width();
        empty.height = height();
        return empty;
    }
    return BuildPlotDrawing(*content, width(), height());
}

QImage CPlot2DWnd::CaptureImage()
{
    // A side of 0 would give a null image, which no painter can draw on.
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    QPainter painter(&image);
    PaintPlotDrawing(painter, CurrentDrawing());
    return image;
}

void CPlot2DWnd::paintEvent(QPaintEvent*)
{
    const PlotDrawing drawing = CurrentDrawing();
    // A drawing without a title leaves the window's last one standing.
    if (!drawing.title.empty()) {
        const QString title = QString::fromStdString(drawing.title);
        if (windowTitle() != title) {
            setWindowTitle(title);
        }
    }
    QPainter painter(this);
    PaintPlotDrawing(painter, drawing);
}

}  // namespace quarvel
