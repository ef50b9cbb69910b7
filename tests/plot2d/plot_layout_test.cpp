// Layout, ticks, labels and legend of the 2D plot, checked on the primitives.
#include <cmath>
#include <gtest/gtest.h>

#include "tests/plot2d/plot_test_helpers.h"

namespace quarvel {
namespace {

using test::DefaultSetup;
using test::LinesOf;
using test::TextsOf;

// Checks the geometry of the 2D plot as numbers and primitives, with no window involved. ContentOf
// wraps a set-up in content with one empty curve slot per curve; ComputeLayout gives margins and
// scales for a pixel size, BuildPlotDrawing turns the content into a flat list of items, and the
// tests pick items out by role. Many expected pixels come from the default set-up at 320 x 240:
// left margin 31, bottom margin 22, scales 11 and 10.5 pixels per unit. Indices rely on drawing
// order, in which the horizontal axis's ticks, grid lines and labels precede the vertical axis's.
PlotContent ContentOf(const PlotSetup& setup)
{
    PlotContent c;
    c.setup = setup;
    c.curves.resize(static_cast<size_t>(setup.CurveCount()));
    return c;
}

TEST(PlotLayout, DefaultWindowMargins)
{
    PlotSetup s = DefaultSetup();
    PlotLayout lay = ComputeLayout(s, 320, 240);
    // The plot takes four fifths of the window width, 320 * 4 / 5 = 256; the legend starts at that
    // x.
    EXPECT_EQ(lay.P, 256);
    EXPECT_EQ(lay.H, 240);
    EXPECT_EQ(lay.r, 240 / 40 + 240 / 15);
    EXPECT_EQ(lay.o, 256 / 10 + 256 / 40);  // "%3.1f": an eighth of the plot width
    // The floor makes a long step a whole number of pixels: 225 / 10 = 22.5 becomes 22, and
    // halving it for a step of 2 units gives 11 pixels per unit. Vertically 21.8 becomes 21, so
    // the scale is 10.5.
    EXPECT_DOUBLE_EQ(lay.sx, std::floor((256.0 - 31) / 10) / 2);
    EXPECT_DOUBLE_EQ(lay.sy, std::floor((240.0 - 22) / 10) / 2);
    EXPECT_EQ(lay.L, 4);
    EXPECT_EQ(lay.J, 4);

    // Without labels both margins shrink to a fixed 8 pixels, whatever the format asks for.
    s.showLabels = 0;
    lay = ComputeLayout(s, 320, 240);
    EXPECT_EQ(lay.r, 8);
    EXPECT_EQ(lay.o, 8);
}

TEST(PlotLayout, MarginForDefaultFormatAtManySizes)
{
    const PlotSetup s = DefaultSetup();
    for (int width : {40, 100, 320, 641, 1280, 4000}) {
        SCOPED_TRACE(width);
        const PlotLayout lay = ComputeLayout(s, width, 200);
        // The two divisions truncate separately, so this can fall below P / 8: for P = 256 it is
        // 25 + 6 = 31, not 32.
        EXPECT_EQ(lay.o, lay.P / 10 + lay.P / 40);
    }
}

TEST(PlotLayout, MarginDigitsOfFormats)
{
    struct Row
    {
        const char* format;
        int w, p;
    } rows[] = {
        {"%3.1f", 3, 1}, {"%5.2e", 5, 2}, {"%9.9g", 9, 9},
        {"%0.0f", 0, 0}, {"%.2f", 3, 1},  // '.' and 'f' are no digits: the default's
        {"%f", 3, 1},    {"", 3, 1},      {"%s", 3, 1},
        {"%d", 3, 1},    {"%n", 3, 1},    {"%99999.1f", 3, 1},  // not safe: measured as "%3.1f"
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        // Start values that no row expects, so a format for which the outputs were left unset
        // would fail.
        int w = -1, p = -1;
        LeftMarginDigits(row.format, w, p);
        EXPECT_EQ(w, row.w);
        EXPECT_EQ(p, row.p);
    }
}

TEST(PlotTicks, TenIntervalsWithOneMinorTickEach)
{
    const PlotSetup s = DefaultSetup();
    const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
    const int o = 31, r = 22, H = 240;
    const auto major = LinesOf(d, PlotRole::MajorTick);
    ASSERT_EQ(major.size(), 20u);
    // k starts at 1 because the axis origin gets no tick. The last horizontal tick is at 31 + 220
    // = 251, short of the plot's right edge at 256, because the spacing was rounded down.
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        // horizontal ticks first, 22 pixels apart, hanging L = 4 below the axis
        EXPECT_EQ(major[k - 1].a, (PlotPoint{o + 22 * k, H - r}));
        EXPECT_EQ(major[k - 1].b, (PlotPoint{o + 22 * k, H - r + 4}));
        EXPECT_EQ(major[9 + k].a, (PlotPoint{o, H - (r + 21 * k)}));
        EXPECT_EQ(major[9 + k].b, (PlotPoint{o - 4, H - (r + 21 * k)}));
    }
    const auto minor = LinesOf(d, PlotRole::MinorTick);
    ASSERT_EQ(minor.size(), 20u);
    // A minor tick sits half a long step on, 11 pixels across, and is half as long as a major one.
    EXPECT_EQ(minor[0].a, (PlotPoint{o + 11, H - r}));
    EXPECT_EQ(minor[0].b, (PlotPoint{o + 11, H - r + 2}));
    // Half of the vertical spacing of 21 is 10.5, which lands on whole pixel 10.
    EXPECT_EQ(minor[10].a, (PlotPoint{o, H - r - 10}));
    EXPECT_TRUE(LinesOf(d, PlotRole::Grid).empty());

    const auto labels = TextsOf(d, PlotRole::TickLabel);
    // Eleven labels per axis against ten ticks: the origin is labelled too. Label i reads -10 + 2
    // * i, so index 5 is zero and index 11 starts the vertical axis.
    ASSERT_EQ(labels.size(), 22u);
    EXPECT_EQ(labels[0], "-10.0");
    EXPECT_EQ(labels[5], "0.0");
    EXPECT_EQ(labels[10], "10.0");
    EXPECT_EQ(labels[11], "-10.0");
    EXPECT_EQ(labels[21], "10.0");
    EXPECT_EQ(TextsOf(d, PlotRole::AxisName), (std::vector<std::string>{"X", "Y"}));
}

TEST(PlotTicks, LabelAndNamePositions)
{
    const PlotDrawing d = BuildPlotDrawing(ContentOf(DefaultSetup()), 320, 240);
    const auto labels = test::ItemsOf(d, PlotRole::TickLabel, PlotItemKind::Text);
    ASSERT_EQ(labels.size(), 22u);
    // horizontal labels centred under their ticks, vertical ones ending left of the axis;
    // anchors are on the baseline, 8 pixels below the placing position
    EXPECT_EQ(labels[3]->points[0], (PlotPoint{31 + 3 * 22, 240 + 4 - 22 + 8}));
    EXPECT_EQ(labels[3]->align, kTextCentred);
    // Index 11 + 2 is the vertical axis's third label, two steps above the origin: y = 240 - 42 -
    // 22 + 8 = 184.
    EXPECT_EQ(labels[11 + 2]->points[0], (PlotPoint{31 - 4, 240 - 2 * 21 - 22 + 8}));
    EXPECT_EQ(labels[11 + 2]->align, kTextEnding);
    const auto names = test::ItemsOf(d, PlotRole::AxisName, PlotItemKind::Text);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->points[0], (PlotPoint{256, 240 - 8 + 8}));
    EXPECT_EQ(names[1]->points[0], (PlotPoint{6, 6 + 8}));
    EXPECT_EQ(names[1]->angle, 90.0);
    EXPECT_EQ(names[1]->align, kTextEnding);
}

TEST(PlotTicks, ShortStepTooCloseDropsMinorTicks)
{
    PlotSetup s = DefaultSetup();
    s.horizontal.shortStep = 1.5f;  // ratio 1.33 on one axis drops the minor ticks of both
    // 2 / 1.5 is below the limit of 1.5, which gives state 3 although the vertical ratio is still
    // 2.
    EXPECT_EQ(StepState(s), 3);
    const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
    EXPECT_EQ(LinesOf(d, PlotRole::MajorTick).size(), 20u);
    EXPECT_TRUE(LinesOf(d, PlotRole::MinorTick).empty());
}

TEST(PlotTicks, LongStepOfThreeStopsShortOfTheEnd)
{
    PlotSetup s = DefaultSetup();
    s.horizontal.longStep = 3.0f;
    const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
    const AxisTicks t = MajorTicks(20.0, 3.0, 256 - 31);
    // 20 / 3 = 6.67 leaves room for six whole steps.
    EXPECT_EQ(t.count, 6);
    EXPECT_EQ(t.spacing, 33);  // floor(3 * 225 / 20): 20 is no whole number of steps
    std::vector<int> xs;
    for (const auto& g : LinesOf(d, PlotRole::MajorTick)) {
        // Both axes share the MajorTick role. A tick of the vertical axis is a level segment, so
        // equal y values tell it apart.
        if (g.a.y == g.b.y) {
            continue;  // a vertical-axis tick
        }
        xs.push_back(g.a.x);
    }
    EXPECT_EQ(xs, (std::vector<int>{64, 97, 130, 163, 196, 229}));
    // the last tick is value 8 at the horizontal scale; the axis runs on to the plot width
    const PlotLayout lay = ComputeLayout(s, 320, 240);
    // Ticks and curve points must use the same scale: 33 pixels per 3 units is 11 per unit, and 31
    // + 18 * 11 = 229, the last tick's x.
    EXPECT_EQ(lay.PixelX(8.0, -10.0), 229);
    EXPECT_EQ(LinesOf(d, PlotRole::Axis)[1].b.x, 256);
    const auto labels = TextsOf(d, PlotRole::TickLabel);
    ASSERT_GE(labels.size(), 7u);
    EXPECT_EQ(labels[0], "-10.0");
    EXPECT_EQ(labels[6], "8.0");
    // three minor divisions (3 / 1) of 11 pixels in each of the six intervals
    EXPECT_EQ(LinesOf(d, PlotRole::MinorTick).size(), 6u * 2 + 10u);
}

TEST(PlotTicks, StepStates)
{
    struct Row
    {
        const char* name;
        float hlong, hshort, vlong, vshort;
        int state;
    } rows[] = {
        {"ordinary", 2, 1, 2, 1, 0},
        {"long beyond the range", 30, 10, 2, 1, 1},
        {"long equal short", 2, 2, 2, 1, 3},  // 2, then ratio 1 < 1.5
        {"long below short", 1, 2, 2, 1, 3},
        {"short zero", 2, 0, 2, 1, 3},
        {"ratio 1.5 keeps minor ticks", 3, 2, 2, 1, 0},
    };
    // State 1 takes precedence over the ratio: steps 30 and 10 have a ratio of 3, but 30 exceeds
    // the range of 20. A ratio of exactly 1.5 still counts as far enough apart.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotSetup s = DefaultSetup();
        s.horizontal.longStep = row.hlong;
        s.horizontal.shortStep = row.hshort;
        s.vertical.longStep = row.vlong;
        s.vertical.shortStep = row.vshort;
        EXPECT_EQ(StepState(s), row.state);
    }
}

TEST(PlotTicks, DottedGridAtEveryMajorTick)
{
    PlotSetup s = DefaultSetup();
    s.showGrid = 1;
    const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
    const auto grid = LinesOf(d, PlotRole::Grid);
    ASSERT_EQ(grid.size(), 20u);
    // The first grid line starts at the first tick, x = 31 + 22 = 53, on the axis at y = 240 - 22
    // = 218, and runs to the top of the window. Index 10 is the first level line, at 22 + 21 = 43
    // pixels from the bottom.
    EXPECT_EQ(grid[0].a, (PlotPoint{53, 218}));
    EXPECT_EQ(grid[0].b, (PlotPoint{53, 0}));
    EXPECT_EQ(grid[10].b, (PlotPoint{256, 240 - 43}));
    for (const PlotItem* item : test::ItemsOf(d, PlotRole::Grid, PlotItemKind::Lines)) {
        EXPECT_TRUE(item->dotted);
    }
}

TEST(PlotTicks, UnsafeAndLongFormats)
{
    struct Row
    {
        const char* format;
        const char* first;  // label of -10
    } rows[] =
        {
            {"%s", "-10.0"},         {"%n", "-10.0"}, {"%d", "-10.0"},
            {"%f%f", "-10.0"},       {"%", "-10.0"},  {"%10000.1f", "-10.0"},
            {"%12.5e", "-1.00000e"},  // 12 characters, cut to the 9 a 10-byte buffer holds
            {"x=%.0f%%", "x=-10%"},
        };
    // Formats without exactly one suitable floating-point conversion fall back to "%3.1f". Text
    // around the conversion and an escaped percent sign are allowed, as the last row shows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        PlotSetup s = DefaultSetup();
        s.horizontal.format = row.format;
        s.vertical.format = row.format;
        const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
        const auto labels = TextsOf(d, PlotRole::TickLabel);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels[0], row.first);
        for (const std::string& l : labels) {
            EXPECT_LE(l.size(), 9u);
        }
    }
}

TEST(PlotLayout, HiddenAxesCentreThePlot)
{
    PlotSetup s = DefaultSetup();
    s.showAxes = 0;
    const PlotLayout lay = ComputeLayout(s, 320, 240);
    // 25 pixels per long step across, 24 up: 250 x 240 pixels centred in 256 x 240
    EXPECT_DOUBLE_EQ(lay.sx, 12.5);
    EXPECT_DOUBLE_EQ(lay.sy, 12.0);
    // With no axes there are no margins to reserve: 20 units * 12.5 = 250 pixels, and half of that
    // left of the centre at 128 leaves 3. Vertically 20 * 12 fills all 240, so the bottom offset
    // is 0.
    EXPECT_EQ(lay.o, 128 - 125);
    EXPECT_EQ(lay.r, 0);
    const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
    // ContentOf leaves the curves without points, so once the axes are hidden nothing remains to
    // draw.
    EXPECT_TRUE(d.items.empty());
}

// Steps and ranges that the formulas cannot take as they are: every one gives a finite layout and
// a drawing whose points lie near the window.
TEST(PlotLayout, DegenerateStepsAndSizes)
{
    struct Row
    {
        const char* name;
        float hlong, hshort;
        double hmin, hmax;
        int width, height;
    } rows[] = {
        {"long step 0", 0, 0, -10, 10, 320, 240},
        {"negative long step", -2, 1, -10, 10, 320, 240},
        {"NaN long step", NAN, 1, -10, 10, 320, 240},
        {"infinite long step", INFINITY, 1, -10, 10, 320, 240},
        {"long step far beyond the range", 1e30f, 1, -10, 10, 320, 240},
        {"long step below a pixel", 1e-6f, 1e-7f, -10, 10, 320, 240},
        {"tiny short step", 2, 1e-30f, -10, 10, 320, 240},
        {"huge range", 2, 1, -3.4e38, 3.4e38, 320, 240},
        {"window of one pixel", 2, 1, -10, 10, 1, 1},
        {"window of zero pixels", 2, 1, -10, 10, 0, -5},
        {"very large window", 2, 1, -10, 10, 1 << 30, 1 << 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotSetup s = DefaultSetup();
        s.showGrid = 1;
        s.horizontal.longStep = row.hlong;
        s.horizontal.shortStep = row.hshort;
        s.hmin = row.hmin;
        s.hmax = row.hmax;
        PlotContent c = ContentOf(s);
        // One run through both ends of the range and a point at u = 0, so the extreme values pass
        // through the scaling too. Indexing slot 0 relies on CurveCount() being at least 1 without
        // groups.
        c.curves[0].runs.push_back({{row.hmin, 0.0}, {0.0, 5.0}, {row.hmax, -5.0}});
        const PlotLayout lay = ComputeLayout(s, row.width, row.height);
        EXPECT_TRUE(std::isfinite(lay.sx) && lay.sx >= 0.0);
        EXPECT_TRUE(std::isfinite(lay.sy) && lay.sy >= 0.0);
        const PlotDrawing d = BuildPlotDrawing(c, row.width, row.height);
        size_t points = 0;
        for (const PlotItem& item : d.items) {
            points += item.points.size();
            for (const PlotPoint& p : item.points) {
                EXPECT_GE(p.x, -kMaxPlotSide);
                EXPECT_LE(p.x, 3 * kMaxPlotSide);
            }
        }
        // Bounds the work as well as the positions: a long step of 1e-6 over a range of 20 would
        // otherwise ask for 20 million ticks.
        EXPECT_LT(points, 100000u);
        // Odd steps or sizes may cost ticks, but the curve must still be drawn.
        EXPECT_FALSE(test::ItemsOf(d, PlotRole::Curve, PlotItemKind::Polyline).empty());
    }
}

TEST(PlotLegend, ThreeGroupsBlueToRed)
{
    PlotSetup s = DefaultSetup();
    s.groupValues = {1.0, 2.0, 3.0};
    s.colors = GroupColors(3);
    ASSERT_EQ(s.colors.size(), 3u);
    EXPECT_EQ(s.colors[0], (PlotColor{0, 0, 255}));
    // The middle colour is halfway: 127.5 is cut to 127 for red, and blue takes the rest, 255 -
    // 127 = 128.
    EXPECT_EQ(s.colors[1], (PlotColor{127, 0, 128}));
    EXPECT_EQ(s.colors[2], (PlotColor{255, 0, 0}));
    const PlotDrawing d = BuildPlotDrawing(ContentOf(s), 320, 240);
    const auto legend = test::ItemsOf(d, PlotRole::Legend, PlotItemKind::Text);
    ASSERT_EQ(legend.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each entry is two texts on one anchor, a bar in the curve's colour and a black label.
        // The label's leading space keeps it clear of the bar.
        EXPECT_EQ(legend[2 * i]->text, "|");
        EXPECT_EQ(legend[2 * i]->color, s.colors[static_cast<size_t>(i)]);
        // Rows are a twentieth of the height apart, 12 pixels here, so the baselines are 8, 20 and
        // 32.
        EXPECT_EQ(legend[2 * i]->points[0], (PlotPoint{256, i * 240 / 20 + 8}));
        EXPECT_EQ(legend[2 * i + 1]->points[0], legend[2 * i]->points[0]);
        EXPECT_EQ(legend[2 * i + 1]->color, (PlotColor{0, 0, 0}));
    }
    EXPECT_EQ(legend[1]->text, " g=1.000000e+00");
    EXPECT_EQ(legend[5]->text, " g=3.000000e+00");
}

TEST(PlotLegend, OneGroupOrAThousand)
{
    PlotSetup s = DefaultSetup();
    s.groupValues = {4.0};
    s.colors = GroupColors(1);
    // A single group has no second end to blend towards and stays pure blue. It needs no legend
    // either.
    EXPECT_EQ(s.colors, (std::vector<PlotColor>{{0, 0, 255}}));
    EXPECT_TRUE(test::ItemsOf(BuildPlotDrawing(ContentOf(s), 320, 240), PlotRole::Legend,
                              PlotItemKind::Text)
                    .empty());

    s.groupValues.assign(1000, 0.5);
    s.colors = GroupColors(1000);
    EXPECT_EQ(s.colors.front(), (PlotColor{0, 0, 255}));
    EXPECT_EQ(s.colors.back(), (PlotColor{255, 0, 0}));
    // Curve numbers beyond the group count wrap round: 1003 modulo 1000 is 3.
    EXPECT_EQ(s.CurveColor(1003), s.colors[3]);
    const auto legend = test::ItemsOf(BuildPlotDrawing(ContentOf(s), 320, 240), PlotRole::Legend,
                                      PlotItemKind::Text);
    // the entries that fit the window: y = i * H / 20 up to H
    EXPECT_EQ(legend.size(), 2u * 21);
}

}  // namespace
}  // namespace quarvel
