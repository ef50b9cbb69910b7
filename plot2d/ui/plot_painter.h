// Replays a 2D plot drawing (plot2d/plot_drawing.h) with any QPainter: the plot window's paint
// event, an image for export, or a batch tool drawing into a QImage without a window.
#pragma once

#include <QImage>

#include "plot2d/plot_drawing.h"

class QPainter;

namespace quarvel {

class CModel;
class ITimeSource;

// The label font. It stands in for the bold outline font of the original plots (12 pixels high,
// bold, of a sans-serif face), drawn antialiased.
QFont PlotLabelFont();

// Clears the drawing's width x height area to white and draws its items, in order, with aliased
// one-pixel lines (dotted lines light one pixel in eight) and the label font.
void PaintPlotDrawing(QPainter& painter, const PlotDrawing& drawing);

// The plot of mode (kPlotExplicit or kPlotImplicit) of model's first object, at the time values
// of frameNumber in times (nullptr: an empty time curve), drawn into a new width x height image
// (each side within 1 .. kMaxPlotSide). A model without objects gives a white image. Needs a
// QGuiApplication (any platform, offscreen included) for the font.
QImage RenderPlotImage(CModel& model, int mode, const ITimeSource* times, int frameNumber,
                       int width, int height);

}  // namespace quarvel
