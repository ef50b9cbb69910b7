// The layout of a 2D plot in window pixels and the drawing as a list of primitives: the axes with
// major and minor ticks, the dotted grid, the tick labels and axis names, the curves and the
// legend. No toolkit here: a window or a batch tool replays the list with its own painter
// (plot2d/ui/plot_painter.h).
//
// Plot pixels are computed as in a y-up frame with the origin at the bottom left, truncated to
// integers, and handed out turned to the usual y-down window frame (y from the top = height - y).
#pragma once

#include <string>
#include <vector>

#include "plot2d/plot_content.h"
#include "plot2d/plot_setup.h"

namespace quarvel {

// Window sides beyond this are laid out as this (the pixel formulas stay inside int).
inline constexpr int kMaxPlotSide = 16384;
// Tick labels are formatted into a buffer of this many bytes (so at most 9 characters show).
inline constexpr int kPlotLabelBytes = 10;
// A text's baseline lies this many pixels below the position it is placed at.
inline constexpr int kTextBaselineDrop = 8;

// The pixel geometry of one plot at one window size. All divisions of pixel sizes are integer
// divisions.
struct PlotLayout
{
    int width = 0;  // client width
    int P = 0;      // plot width: width * 0.8, truncated
    int H = 0;      // client height
    int o = 0;      // left margin
    int r = 0;      // bottom margin
    double sx = 0;  // pixels per horizontal unit
    double sy = 0;  // pixels per vertical unit
    int L = 2;      // length of a major tick on the horizontal axis
    int J = 2;      // length of a major tick on the vertical axis

    // The pixel of plot point (u, v), y-up, truncated (for points near the window; see
    // BuildPlotDrawing for the clipping of far ones).
    int PixelX(double u, double hmin) const { return static_cast<int>(o + sx * (u - hmin)); }
    int PixelY(double v, double vmin) const { return static_cast<int>(r + sy * (v - vmin)); }
};

// The characters at positions 1 and 3 of a vertical tick format, read as digits: "%3.1f" gives
// w = 3 and p = 1. A format that is not safe is drawn with kDefaultTickFormat and measured as it;
// a character that is missing or not a digit counts as the default's digit at that position
// (3 or 1), so the margin always has a defined, moderate width.
void LeftMarginDigits(const std::string& verticalFormat, int& w, int& p);

// Layout for setup (its ranges usable, see UsableRange) in a client area of width x height.
//
// With labels: r = H/40 + H/15, o = P(w + p + 2)/60 + P/40; without: r = H/30, o = P/30.
// With axes shown: sx = floor((P - o) / (hrange / hlong)) / hlong, so a long step spans a whole
// number of pixels; likewise sy from H - r. With axes hidden the plot is centred: ch =
// floor(P / (hrange / hlong)) pixels per long step, o = P/2 - (hrange / hlong) ch / 2, sx =
// ch / hlong, and the same vertically. A long step that is not a positive finite number, or
// narrower than one pixel, would give no scale at all (everything on one line); such an axis is
// scaled evenly to fill its extent instead.
PlotLayout ComputeLayout(const PlotSetup& setup, int width, int height);

// The step state of the axes: 2 when a long step is not greater than its short step on either
// axis; otherwise 1 when a long step exceeds its range, else 0; then 3 when a ratio long/short is
// below 1.5 on either axis or a short step is 0. Minor ticks are drawn in states 0 and 1 only.
int StepState(const PlotSetup& setup);

// The major ticks of one axis: count = floor(range / longStep + 0.1) intervals, spacing pixels
// apart: floor(longStep * extent / range) when range differs from longStep * count, else
// extent / count. drawn is 0, and nothing of the axis's ticks, grid or tick labels is drawn, when
// the long step is not a positive finite number or the ticks would lie less than 2 pixels apart
// (they would merge into a band and their labels into a blot).
struct AxisTicks
{
    int drawn = 0;
    int count = 0;
    int spacing = 0;
};
AxisTicks MajorTicks(double range, double longStep, int extent);

// Minor ticks per major interval, floor(longStep / shortStep), when they can be drawn: 0 when the
// step state forbids them or they would lie less than 1 pixel apart.
int MinorDivisions(double longStep, double shortStep, int stepState, int majorSpacing);

enum class PlotItemKind { Lines, Polyline, Text };

// What a primitive shows, for tests and tools that look for one part of the drawing.
enum class PlotRole { Axis, MajorTick, MinorTick, Grid, TickLabel, AxisName, Curve, Legend };

// Text alignment about the anchor along the text's direction.
enum PlotTextAlign : int {
    kTextCentred = 0,
    kTextEnding = 1,    // the text ends at the anchor
    kTextStarting = 2,  // the text starts at the anchor
};

struct PlotPoint
{
    int x = 0;
    int y = 0;  // from the top
    bool operator==(const PlotPoint&) const = default;
};

struct PlotItem
{
    PlotItemKind kind = PlotItemKind::Lines;
    PlotRole role = PlotRole::Axis;
    PlotColor color;
    // Dotted lines light one pixel in eight (a stipple of 0x0101), solid ones every pixel.
    bool dotted = false;
    // Lines: pairs of end points. Polyline: the path. Text: the anchor on the baseline.
    std::vector<PlotPoint> points;
    std::string text;
    double angle = 0.0;  // degrees, counter-clockwise on the screen, about the anchor
    int align = kTextStarting;
};

struct PlotDrawing
{
    int width = 0;
    int height = 0;
    std::string title;
    std::vector<PlotItem> items;  // in drawing order: axes, curves, legend
};

// The drawing of content in a client area of width x height (each at least 1 is assumed; smaller
// ones are taken as 1). A content that is not drawable gives only the title.
PlotDrawing BuildPlotDrawing(const PlotContent& content, int width, int height);

}  // namespace quarvel
