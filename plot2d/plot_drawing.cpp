/*
 * Turns sampled plot content and a window size into a flat list of primitives in window pixels.
 * BuildPlotDrawing sets size and title and hands drawable content to BuildItems, which computes
 * one PlotLayout and passes it to the axes, the curves and the legend in that order. Lines are
 * worked out in a y-up frame and turned over once, by ItemList or CurveMapper, while texts are
 * placed from the top. Curves take their scale from ComputeLayout and ticks their spacing from
 * MajorTicks, so the two must round alike or ticks and curves drift apart.
 */
#include "plot2d/plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "model/tick_format.h"

namespace quarvel {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool UsableStep(double step)
{
    return std::isfinite(step) && step > 0.0;
}

// Pixels per unit along one axis, and the pixels the range then spans. A long step of a whole
// number of pixels when it can be had; else the range fills the extent evenly.
void AxisScale(double range, double longStep, int extent, double& scale, double& used)
{
    if (UsableStep(longStep)) {
        // For a range of 20, a long step of 5 and 730 pixels there are 4 steps of floor(182.5) =
        // 182 pixels, so scale is 36.4 and used is 728. ComputeLayout needs used to centre the
        // plot when the axes are hidden.
        const double steps = range / longStep;
        const double perStep = std::floor(extent / steps);
        if (std::isfinite(perStep) && perStep >= 1.0) {
            scale = perStep / longStep;
            used = steps * perStep;
            return;
        }
    }
    scale = extent / range;
    used = extent;
}

// Items of one role, colour and pattern that follow each other share one Lines item.
class ItemList
{
public:
    explicit ItemList(int height) : m_height(height) {}

    // A line between two y-up pixels.
    void Line(PlotRole role, PlotColor color, bool dotted, int x0, int y0, int x1, int y1)
    {
        PlotItem& item = LinesItem(role, color, dotted);
        item.points.push_back({x0, m_height - y0});
        item.points.push_back({x1, m_height - y1});
    }

    // A text placed at (x, y) from the top.
    void Text(PlotRole role, PlotColor color, int x, int y, std::string text, double angle,
              int align)
    {
        // Here y is not turned over as it is in Line. Each text gets an item of its own, which
        // also ends the Lines item before it.
        PlotItem item;
        item.kind = PlotItemKind::Text;
        item.role = role;
        item.color = color;
        item.points.push_back({x, y + kTextBaselineDrop});
        item.text = std::move(text);
        item.angle = angle;
        item.align = align;
        items.push_back(std::move(item));
    }

    std::vector<PlotItem> items;

private:
    PlotItem& LinesItem(PlotRole role, PlotColor color, bool dotted)
    {
        // Looks at the last item only, which keeps the drawing order: a line that matches an older
        // item still starts a new one. The returned reference is good until items next grows.
        if (items.empty() || items.back().kind != PlotItemKind::Lines ||
            items.back().role != role || !(items.back().color == color) ||
            items.back().dotted != dotted) {
            PlotItem item;
            item.kind = PlotItemKind::Lines;
            item.role = role;
            item.color = color;
            item.dotted = dotted;
            items.push_back(std::move(item));
        }
        return items.back();
    }

    int m_height;
};

// Liang-Barsky: clips the segment (x0, y0)-(x1, y1) to the box; false when nothing is left.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double xlo, double ylo, double xhi,
                 double yhi)
{
    // t runs from 0 at the first end to 1 at the second, and [t0, t1] is the part still inside.
    // Edge k keeps the points with p[k] * t <= q[k]; a negative p[k] raises t0, a positive one
    // lowers t1. From x0 = -30 to x1 = 10 with xlo = -10, p[0] = -40 and q[0] = -20 give t0 = 0.5,
    // and the new x0 is -10.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xlo, xhi - x0, y0 - ylo, yhi - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // All four results are computed before any is stored, because the later ones still need the
    // original x0 and y0.
    const double nx0 = x0 + t0 * dx;
    const double ny0 = y0 + t0 * dy;
    const double nx1 = x0 + t1 * dx;
    const double ny1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// Maps plot coordinates to y-up pixels, clipped to a box three times the window each way (far
// beyond what shows, but small enough that truncating to int is always defined).
class CurveMapper
{
public:
    CurveMapper(const PlotLayout& layout, const PlotSetup& setup)
        : m_layout(layout),
          m_setup(setup),
          m_xlo(-layout.width),
          m_xhi(2.0 * layout.width),
          m_ylo(-layout.H),
          m_yhi(2.0 * layout.H)
    {
    }

    // Kept as double: a far point could overflow int, so the conversion waits until the point is
    // clipped or found inside.
    double X(double u) const { return m_layout.o + m_layout.sx * (u - m_setup.hmin); }
    double Y(double v) const { return m_layout.r + m_layout.sy * (v - m_setup.vmin); }

    // Clipped and truncated ends of one segment, turned to y from the top; false when the
    // segment lies outside the box.
    bool Segment(double u0, double v0, double u1, double v1, PlotPoint& a, PlotPoint& b) const
    {
        double x0 = X(u0), y0 = Y(v0), x1 = X(u1), y1 = Y(v1);
        if (!ClipSegment(x0, y0, x1, y1, m_xlo, m_ylo, m_xhi, m_yhi)) {
            return false;
        }
        // The cast comes before the subtraction, so y is truncated in the y-up frame: 10.7 with H
        // = 600 gives 590, not 589.
        a = {static_cast<int>(x0), m_layout.H - static_cast<int>(y0)};
        b = {static_cast<int>(x1), m_layout.H - static_cast<int>(y1)};
        return true;
    }

    bool Inside(double u, double v) const
    {
        const double x = X(u), y = Y(v);
        return x >= m_xlo && x <= m_xhi && y >= m_ylo && y <= m_yhi;
    }

    // Does no clipping; call it only after Inside has returned true, or the casts may overflow.
    PlotPoint Point(double u, double v) const
    {
        return {static_cast<int>(X(u)), m_layout.H - static_cast<int>(Y(v))};
    }

private:
    const PlotLayout& m_layout;
    const PlotSetup& m_setup;
    double m_xlo, m_xhi, m_ylo, m_yhi;
};

// One explicit run as polylines: points inside the box are kept as they are; a segment that
// leaves the box ends the polyline at the box, and one that enters it starts a new one there.
void AddRun(const CurveMapper& map, const std::vector<CurvePoint>& run, PlotColor color,
            std::vector<PlotItem>& items)
{
    PlotItem line;
    line.kind = PlotItemKind::Polyline;
    line.role = PlotRole::Curve;
    line.color = color;
    // Clears only the points, so kind, role and colour carry over to the next path. With no points
    // it does nothing, which lets the loop call it freely.
    auto flush = [&]() {
        if (line.points.size() >= 2) {
            items.push_back(line);
        } else if (line.points.size() == 1) {
            // A single sample still shows, as a dot.
            line.points.push_back(line.points.front());
            items.push_back(line);
        }
        line.points.clear();
    };
    if (run.size() == 1) {
        if (map.Inside(run[0].u, run[0].v)) {
            line.points.push_back(map.Point(run[0].u, run[0].v));
        }
        flush();
        return;
    }
    for (size_t k = 1; k < run.size(); ++k) {
        PlotPoint a, b;
        const bool startInside = map.Inside(run[k - 1].u, run[k - 1].v);
        const bool endInside = map.Inside(run[k].u, run[k].v);
        if (!map.Segment(run[k - 1].u, run[k - 1].v, run[k].u, run[k].v, a, b)) {
            flush();
            continue;
        }
        // While the curve stays inside, a repeats the end of the previous segment, so it is added
        // only at the start of a path. Samples A, B, C with B far above the box give two paths, A
        // to the edge and the edge to C.
        if (!startInside || line.points.empty()) {
            flush();
            line.points.push_back(a);
        }
        line.points.push_back(b);
        if (!endInside) {
            flush();
        }
    }
    flush();
}

void AddAxes(const PlotSetup& s, const PlotLayout& lay, ItemList& list)
{
    const PlotColor black{0, 0, 0};
    const int P = lay.P;
    const int H = lay.H;
    const int o = lay.o;
    const int r = lay.r;
    const double hrange = s.hmax - s.hmin;
    const double vrange = s.vmax - s.vmin;
    const double hlong = s.horizontal.longStep;
    const double vlong = s.vertical.longStep;
    // One state serves both axes: an unsuitable step on one also removes the minor ticks of the
    // other.
    const int state = StepState(s);

    list.Line(PlotRole::Axis, black, false, o, r, o, H);
    list.Line(PlotRole::Axis, black, false, o, r, P, r);

    const AxisTicks th = MajorTicks(hrange, hlong, P - o);
    const AxisTicks tv = MajorTicks(vrange, vlong, H - r);
    // MajorTicks rounds nearly whole counts up, so a range of 9.5 with a long step of 10 gives
    // count 1 and a tick beyond the end of the axis; this test leaves it out.
    if (th.drawn && hrange >= hlong) {
        for (int k = 1; k <= th.count; ++k) {
            const int x = o + k * th.spacing;
            list.Line(PlotRole::MajorTick, black, false, x, r, x, r - lay.L);
        }
        // A loop of its own, because alternating solid and dotted lines would start a new item at
        // each change; 4 ticks and 4 grid lines now make two items.
        if (s.showGrid) {
            for (int k = 1; k <= th.count; ++k) {
                const int x = o + k * th.spacing;
                list.Line(PlotRole::Grid, black, true, x, r, x, H);
            }
        }
    }
    if (tv.drawn && vlong <= vrange) {
        for (int k = 1; k <= tv.count; ++k) {
            const int y = r + k * tv.spacing;
            list.Line(PlotRole::MajorTick, black, false, o, y, o - lay.J, y);
        }
        if (s.showGrid) {
            for (int k = 1; k <= tv.count; ++k) {
                const int y = r + k * tv.spacing;
                list.Line(PlotRole::Grid, black, true, o, y, P, y);
            }
        }
    }
    if (th.drawn) {
        const int mh = MinorDivisions(hlong, s.horizontal.shortStep, state, th.spacing);
        const int len = std::max(lay.L / 2, 1);
        // When mh is 0 the loop is skipped before anything is divided by it. For 5 divisions of
        // 182 pixels the ticks stand at 36, 72, 108 and 144, and the last gap takes the remainder.
        for (int i = 0; mh > 0 && i < th.count; ++i) {
            for (int j = 1; j <= mh - 1; ++j) {
                const int x = o + i * th.spacing + j * (th.spacing / mh);
                list.Line(PlotRole::MinorTick, black, false, x, r, x, r - len);
            }
        }
    }
    if (tv.drawn) {
        const int mv = MinorDivisions(vlong, s.vertical.shortStep, state, tv.spacing);
        const int len = std::max(lay.J / 2, 1);
        for (int i = 0; mv > 0 && i < tv.count; ++i) {
            for (int j = 1; j <= mv - 1; ++j) {
                const int y = r + i * tv.spacing + j * (tv.spacing / mv);
                list.Line(PlotRole::MinorTick, black, false, o, y, o - len, y);
            }
        }
    }
    if (!s.showLabels) {
        return;
    }
    if (th.drawn) {
        // Runs to count inclusive, as count intervals have count + 1 ends; with count 0 the first
        // label alone remains. Values are multiplied out from hmin, not summed, so rounding errors
        // do not build up.
        for (int i = 0; i <= th.count; ++i) {
            list.Text(PlotRole::TickLabel, black, o + i * th.spacing, H + H / 60 - r,
                      FormatTickLabel(s.horizontal.format, s.hmin + i * hlong, kPlotLabelBytes),
                      0.0, kTextCentred);
        }
    }
    if (tv.drawn) {
        for (int j = 0; j <= tv.count; ++j) {
            list.Text(PlotRole::TickLabel, black, o - P / 60, H - j * tv.spacing - r,
                      FormatTickLabel(s.vertical.format, s.vmin + j * vlong, kPlotLabelBytes), 0.0,
                      kTextEnding);
        }
    }
    list.Text(PlotRole::AxisName, black, P, H - H / 30, s.horizontal.name, 0.0, kTextEnding);
    list.Text(PlotRole::AxisName, black, P / 40, H / 40, s.vertical.name, 90.0, kTextEnding);
}

void AddLegend(const PlotSetup& s, const PlotLayout& lay, ItemList& list)
{
    if (s.CurveCount() == 1) {
        return;
    }
    for (int i = 0; i < s.CurveCount(); ++i) {
        // Twenty steps fill the height: with H = 600 the entries are 30 pixels apart, and i = 20
        // at y = 600 is the last one placed.
        const long long y = static_cast<long long>(i) * lay.H / 20;
        if (y > lay.H) {
            break;  // the rest of the legend lies below the window
        }
        list.Text(PlotRole::Legend, s.CurveColor(i), lay.P, static_cast<int>(y), "|", 0.0,
                  kTextStarting);
        char text[64];
        std::snprintf(text, sizeof text, " g=%e", s.groupValues[static_cast<size_t>(i)]);
        list.Text(PlotRole::Legend, PlotColor{0, 0, 0}, lay.P, static_cast<int>(y), text, 0.0,
                  kTextStarting);
    }
}

void BuildItems(const PlotContent& content, int width, int height, PlotDrawing& drawing);

}  // namespace

void LeftMarginDigits(const std::string& verticalFormat, int& w, int& p)
{
    const std::string& f =
        IsSafeTickFormat(verticalFormat) ? verticalFormat : std::string(kDefaultTickFormat);
    w = f.size() > 1 && IsDigit(f[1]) ? f[1] - '0' : 3;
    p = f.size() > 3 && IsDigit(f[3]) ? f[3] - '0' : 1;
}

PlotLayout ComputeLayout(const PlotSetup& setup, int width, int height)
{
    PlotLayout lay;
    lay.width = std::clamp(width, 1, kMaxPlotSide);
    lay.P = static_cast<int>(lay.width * 0.8);
    lay.H = std::clamp(height, 1, kMaxPlotSide);
    const int P = lay.P;
    const int H = lay.H;
    // The margins must be known before the scales, which divide what they leave. A window of 1000
    // x 600 with w = 3 and p = 1 gives P = 800, r = 15 + 40 = 55 and o = 80 + 20 = 100, leaving
    // 700 x 545 pixels.
    if (setup.showLabels) {
        int w = 3, p = 1;
        LeftMarginDigits(setup.vertical.format, w, p);
        lay.r = H / 40 + H / 15;
        lay.o = P * (w + p + 2) / 60 + P / 40;
    } else {
        lay.r = H / 30;
        lay.o = P / 30;
    }
    const double hrange = setup.hmax - setup.hmin;
    const double vrange = setup.vmax - setup.vmin;
    const double hlong = setup.horizontal.longStep;
    const double vlong = setup.vertical.longStep;
    double usedH = 0.0, usedV = 0.0;
    if (setup.showAxes) {
        AxisScale(hrange, hlong, P - lay.o, lay.sx, usedH);
        AxisScale(vrange, vlong, H - lay.r, lay.sy, usedV);
    } else {
        // Hidden axes need no margins, so the scales use the full extent and o and r are then
        // replaced to centre the used part. With P = 800 and 796.4 pixels used, o is 400 - 398.2,
        // truncated to 1.
        AxisScale(hrange, hlong, P, lay.sx, usedH);
        AxisScale(vrange, vlong, H, lay.sy, usedV);
        lay.r = static_cast<int>(H / 2 - usedV / 2);
        lay.o = static_cast<int>(P / 2 - usedH / 2);
    }
    lay.L = H / 60 > 1 ? H / 60 : 2;
    lay.J = P / 60 > 1 ? P / 60 : 2;
    return lay;
}

int StepState(const PlotSetup& s)
{
    const double hlong = s.horizontal.longStep, hshort = s.horizontal.shortStep;
    const double vlong = s.vertical.longStep, vshort = s.vertical.shortStep;
    int state = 0;
    if (!(hlong > hshort) || !(vlong > vshort)) {
        state = 2;
    } else if (hlong > s.hmax - s.hmin || vlong > s.vmax - s.vmin) {
        state = 1;
    }
    // Tested last because it overrides the states above. The zero tests come first and keep the
    // divisions from meeting a zero step. Steps 5 and 4 have the ratio 1.25 and give 3; 5 and 1
    // pass.
    if (hshort == 0.0 || vshort == 0.0 || hlong / hshort < 1.5 || vlong / vshort < 1.5) {
        state = 3;
    }
    return state;
}

AxisTicks MajorTicks(double range, double longStep, int extent)
{
    AxisTicks t;
    if (!UsableStep(longStep) || !(range > 0.0) || extent < 2) {
        return t;
    }
    // The 0.1 absorbs rounding: 0.3 / 0.1 comes out just under 3 in binary and would otherwise
    // floor to 2.
    const double count = std::floor(range / longStep + 0.1);
    // More intervals than half the pixels cannot lie 2 pixels apart; this also keeps the count
    // inside int.
    if (!(count <= extent / 2.0)) {
        return t;
    }
    t.count = static_cast<int>(count);
    // Count 0 takes this branch, since range is positive and longStep * 0 is not, so the division
    // by count below never meets zero. A range of 22 with step 5 over 730 pixels gives count 4 and
    // spacing floor(165.9) = 165, the same as in AxisScale.
    if (range != longStep * t.count) {
        // With no whole interval (a long step beyond the range) the spacing places nothing but
        // the first label; it is bounded so that it stays an int.
        const double spacing = std::floor(longStep * extent / range);
        t.spacing = static_cast<int>(std::min(spacing, 4.0 * extent));
    } else {
        t.spacing = extent / t.count;
    }
    t.drawn = t.spacing >= 2 ? 1 : 0;
    return t;
}

int MinorDivisions(double longStep, double shortStep, int stepState, int majorSpacing)
{
    // States 2 and 3 return here, and as a zero short step gives 3, the division below is never by
    // zero.
    if (stepState != 0 && stepState != 1) {
        return 0;
    }
    const double m = std::floor(longStep / shortStep);
    if (!(m >= 1.0) || !(m <= majorSpacing)) {
        return 0;
    }
    return static_cast<int>(m);
}

PlotDrawing BuildPlotDrawing(const PlotContent& content, int width, int height)
{
    const PlotSetup& s = content.setup;
    PlotDrawing drawing;
    drawing.width = std::max(width, 1);
    drawing.height = std::max(height, 1);
    drawing.title = s.title;
    if (!content.drawable) {
        return drawing;
    }
    try {
        // BuildItems gathers into a list of its own and moves it over at the end, so drawing does
        // not hold part of a picture.
        BuildItems(content, width, height, drawing);
    } catch (const std::bad_alloc&) {
        drawing.items.clear();  // out of memory: only the title
    }
    return drawing;
}

namespace {

void BuildItems(const PlotContent& content, int width, int height, PlotDrawing& drawing)
{
    const PlotSetup& s = content.setup;
    const PlotLayout lay = ComputeLayout(s, width, height);
    ItemList list(lay.H);
    if (s.showAxes) {
        AddAxes(s, lay, list);
    }
    const CurveMapper map(lay, s);
    for (size_t i = 0; i < content.curves.size(); ++i) {
        const CurveGeometry& curve = content.curves[i];
        const PlotColor color = s.CurveColor(static_cast<int>(i));
        for (const std::vector<CurvePoint>& run : curve.runs) {
            AddRun(map, run, color, list.items);
        }
        if (!curve.segments.empty()) {
            // All segments of a curve share one item as independent pairs of points, so they need
            // no order or joining.
            PlotItem lines;
            lines.kind = PlotItemKind::Lines;
            lines.role = PlotRole::Curve;
            lines.color = color;
            PlotPoint a, b;
            for (const PlaneSegment& g : curve.segments) {
                // Segments that truncate to one pixel would draw nothing (or a stray dot).
                if (map.Segment(g.u0, g.v0, g.u1, g.v1, a, b) && !(a == b)) {
                    lines.points.push_back(a);
                    lines.points.push_back(b);
                }
            }
            if (!lines.points.empty()) {
                list.items.push_back(std::move(lines));
            }
        }
    }
    AddLegend(s, lay, list);
    drawing.items = std::move(list.items);
}

}  // namespace

}  // namespace quarvel
