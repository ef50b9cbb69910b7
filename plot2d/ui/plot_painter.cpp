/*
 * Turns a finished drawing, a list of items in pixel coordinates, into QPainter calls.
 * PaintPlotDrawing sets the state that the items share, then draws each with its own colour,
 * leaving text to DrawText. RenderPlotImage runs the whole path without a window: it evaluates the
 * model, lays the content out and paints it, keeping nothing between calls.
 */
#include "plot2d/ui/plot_painter.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "plot2d/plot_content.h"
#include "plot2d/plot_sampler.h"

namespace quarvel {

namespace {

QColor ToQColor(const PlotColor& c)
{
    return QColor(std::clamp(c.red, 0, 255), std::clamp(c.green, 0, 255),
                  std::clamp(c.blue, 0, 255));
}

QPen LinePen(const PlotItem& item)
{
    QPen pen(ToQColor(item.color));
    pen.setWidth(0);  // cosmetic: one pixel whatever the transform
    pen.setCapStyle(Qt::FlatCap);
    if (item.dotted) {
        // Lengths count in pen widths: one pixel on and seven off. The flat cap above keeps a dash
        // from growing past its length.
        pen.setDashPattern({1.0, 7.0});
    }
    return pen;
}

void DrawText(QPainter& painter, const PlotItem& item, const QFontMetrics& metrics)
{
    if (item.points.empty() || item.text.empty()) {
        return;
    }
    const QString text =
        QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
    const int width = metrics.horizontalAdvance(text);
    int x = 0;
    if (item.align == kTextCentred) {
        // Integer division drops the half pixel: a text 41 pixels wide starts at -20.
        x = -width / 2;
    } else if (item.align == kTextEnding) {
        x = -width;
    }
    // With the origin moved to the anchor point, the text turns about that point and x runs along
    // its baseline. The restore keeps the shift and rotation from reaching the next item.
    painter.save();
    painter.translate(item.points[0].x, item.points[0].y);
    if (item.angle != 0.0) {
        painter.rotate(-item.angle);  // the item's angle is counter-clockwise on the screen
    }
    painter.setPen(ToQColor(item.color));
    painter.drawText(x, 0, text);
    painter.restore();
}

}  // namespace

QFont PlotLabelFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, unlike one in points, does not depend on the resolution of the device
    // painted on.
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

void PaintPlotDrawing(QPainter& painter, const PlotDrawing& drawing)
{
    painter.save();
    painter.fillRect(0, 0, drawing.width, drawing.height, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = PlotLabelFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const PlotItem& item : drawing.items) {
        switch (item.kind) {
            case PlotItemKind::Lines: {
                painter.setPen(LinePen(item));
                // Points pair up into separate segments, so 5 points give 2 lines and the last is
                // ignored. Writing k + 1 on the left avoids the wrap that size() - 1 would have on
                // an empty list.
                for (size_t k = 0; k + 1 < item.points.size(); k += 2) {
                    painter.drawLine(item.points[k].x, item.points[k].y, item.points[k + 1].x,
                                     item.points[k + 1].y);
                }
                break;
            }
            case PlotItemKind::Polyline: {
                painter.setPen(LinePen(item));
                QPolygon path;
                path.reserve(static_cast<qsizetype>(item.points.size()));
                for (const PlotPoint& p : item.points) {
                    path.append(QPoint(p.x, p.y));
                }
                painter.drawPolyline(path);
                break;
            }
            case PlotItemKind::Text:
                DrawText(painter, item, metrics);
                break;
        }
    }
    painter.restore();
}

QImage RenderPlotImage(CModel& model, int mode, const ITimeSource* times, int frameNumber,
                       int width, int height)
{
    const int w = std::clamp(width, 1, kMaxPlotSide);
    const int h = std::clamp(height, 1, kMaxPlotSide);
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;  // out of memory: a null image, nothing drawn
    }
    // A new QImage holds uninitialised pixels, and the return below for a model without content
    // hands it out with no further painting.
    image.fill(Qt::white);
    CModelPlotSampler sampler(model, times, frameNumber);
    PlotContent content;
    if (!BuildPlotContent(model, mode, sampler, content)) {
        return image;
    }
    QPainter painter(&image);
    PaintPlotDrawing(painter, BuildPlotDrawing(content, w, h));
    return image;
}

}  // namespace quarvel
