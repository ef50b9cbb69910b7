// Sampling of 2D plots: the set-up from a model, explicit curves and their estimate, implicit
// curves, bad functions and ranges, and the plot list kept between paints.
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

#include "model/model.h"
#include "tests/model/model_fixture.h"
#include "tests/plot2d/plot_test_helpers.h"

namespace quarvel {
namespace {

using test::Compile;
using test::DefaultSetup;
using test::FunctionSampler;
using test::LinesOf;
using test::MakeFunction;

// Feeds plot set-ups and sampled functions through the steps behind a 2D plot and checks the
// numbers at each one. MakePlotSetup turns a model's first object into axes, ranges and a title,
// SamplePlot evaluates a sampler over them into runs or segments, and BuildPlotDrawing lays the
// result out in pixels. Most sampling tests use a FunctionSampler with a plain lambda, so expected
// values follow from arithmetic and its call count shows how often the function was evaluated. The
// later tests go through a live model, with CPlotList keeping the content between calls and
// CModelPlotSampler running the compiled program.
CModelObject* AddCompiled(CModel& model, const std::string& program, const std::string& name)
{
    CompiledObjectPtr f = Compile(program, name);
    // A program that does not compile gives null here, so callers assert on the result before they
    // touch the object.
    return f ? model.AddCompiledObject(name, "test.qv", *f) : nullptr;
}

TEST(PlotSetupTest, ExplicitTitles)
{
    struct Row
    {
        int variable, value;
        const char* title;
    } rows[] = {
        {AssignYAxis, AssignZAxis, "z=f(y)"}, {AssignYAxis, AssignXAxis, "x=f(y)"},
        {AssignZAxis, AssignYAxis, "y=f(z)"}, {AssignZAxis, AssignXAxis, "x=f(z)"},
        {AssignXAxis, AssignZAxis, "z=f(x)"}, {AssignXAxis, AssignYAxis, "y=f(x)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        CModel model;
        CModelObject* o = model.AddCompiledObject("f", "t.qv", *MakeFunction("f", 2, 0));
        ASSERT_NE(o, nullptr);
        // x[1] is held constant and x[2] (index 1) takes the axis, so the set-up has to find the
        // variable by its assignment and not by taking the first coordinate.
        o->coordAssign.SetKind(0, AssignConstant);
        o->coordAssign.AssignAxis(row.variable, 1);
        o->valueAssign.SetKind(0, row.value);  // as the dialogs set an axis on f
        // Axis constants count from 1 while gridLines counts from 0. Only the variable's own axis
        // gets 7, so kh below shows that the count is read from the horizontal axis.
        o->gridLines[row.variable - 1] = 7;
        model.defaultSpace = CSpaceBox{-1, -2, -3, 1, 2, 3};
        PlotSetup s;
        ASSERT_EQ(MakePlotSetup(model, kPlotExplicit, s), 1);
        EXPECT_EQ(s.title, row.title);
        EXPECT_EQ(s.horizontalAxis, row.variable);
        EXPECT_EQ(s.verticalAxis, row.value);
        EXPECT_EQ(s.hmax, row.variable);  // the box's maxima are 1, 2, 3 for X, Y, Z
        // The box's minima are -1, -2, -3, so the minimum of an axis is its constant negated: with
        // z as the value, vmin is -3.
        EXPECT_EQ(s.vmin, -row.value);
        EXPECT_EQ(s.kh, 7);
    }
}

TEST(PlotSetupTest, ImplicitPlanes)
{
    struct Row
    {
        const char* name;
        int axes[2];  // the axes of x[1] and x[2]
        const char* title;
    } rows[] = {
        {"x and y", {AssignXAxis, AssignYAxis}, "f(x,y)=0"},
        {"x and z", {AssignXAxis, AssignZAxis}, "f(x,z)=0"},
        {"y and z", {AssignYAxis, AssignZAxis}, "f(y,z)=0"},
        {"z and y", {AssignZAxis, AssignYAxis}, "f(y,z)=0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CModel model;
        CModelObject* o = model.AddCompiledObject("f", "t.qv", *MakeFunction("f", 2, 0));
        ASSERT_NE(o, nullptr);
        // Starts from a fresh list of two entries, so that the two axes set below are the only
        // assignments the title can come from.
        o->coordAssign = CAssignList{};
        o->coordAssign.Init(2);
        o->coordAssign.AssignAxis(row.axes[0], 0);
        o->coordAssign.AssignAxis(row.axes[1], 1);
        PlotSetup s;
        ASSERT_EQ(MakePlotSetup(model, kPlotImplicit, s), 1);
        // The title names the axes in x, y, z order whatever coordinate carries them: y and z, and
        // z and y, both give f(y,z)=0.
        EXPECT_EQ(s.title, row.title);
    }
    CModel empty;
    PlotSetup s;
    EXPECT_EQ(MakePlotSetup(empty, kPlotImplicit, s), 0);
}

TEST(PlotSetupTest, GroupValuesOnlyWithAGroupAssignment)
{
    CModel model;
    CModelObject* o = model.AddCompiledObject("f", "t.qv", *MakeFunction("f", 2, 1));
    ASSERT_NE(o, nullptr);
    o->groupValues = {1, 2, 3};
    PlotSetup s;
    MakePlotSetup(model, kPlotImplicit, s);
    EXPECT_EQ(s.CurveCount(), 1);  // values but no Group entry: one curve
    o->paramAssign.SetKind(0, AssignGroup);
    MakePlotSetup(model, kPlotImplicit, s);
    EXPECT_EQ(s.CurveCount(), 1);  // a[] does not count
    // A Group entry on the value is enough to bring the three group values into play, one curve
    // and one colour for each.
    o->valueAssign.SetKind(0, AssignGroup);
    MakePlotSetup(model, kPlotImplicit, s);
    EXPECT_EQ(s.CurveCount(), 3);
    EXPECT_EQ(s.colors.size(), 3u);
}

TEST(ExplicitSampling, SineAtItsSamplesAndOneStepShortOfTheEnd)
{
    PlotSetup s = DefaultSetup();
    FunctionSampler sampler;
    sampler.curve = [](double u, int) { return std::sin(u); };
    PlotContent c;
    SamplePlot(s, 0, sampler, c);
    ASSERT_EQ(c.curves.size(), 1u);
    ASSERT_EQ(c.curves[0].runs.size(), 1u);
    const std::vector<CurvePoint>& run = c.curves[0].runs[0];
    ASSERT_EQ(run.size(), 25u);
    EXPECT_EQ(c.samples, 25);
    for (size_t j = 0; j < run.size(); ++j) {
        // The step is 20 / 25 = 0.8, the range divided by the sample count and not by the count
        // less one. Sample 24 is therefore at -10 + 24 * 0.8 = 9.2, and the right end is not
        // evaluated.
        EXPECT_DOUBLE_EQ(run[j].u, -10.0 + j * 0.8);
        EXPECT_DOUBLE_EQ(run[j].v, std::sin(run[j].u));
    }
    EXPECT_NEAR(run.back().u, 10.0 - 0.8, 1e-12);

    // the drawn polyline passes through the samples' pixels
    const PlotDrawing d = BuildPlotDrawing(c, 320, 240);
    const auto lines = test::ItemsOf(d, PlotRole::Curve, PlotItemKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->points.size(), 25u);
    EXPECT_EQ(lines[0]->color, (PlotColor{0, 0, 255}));
    const PlotLayout lay = ComputeLayout(s, 320, 240);
    for (size_t j = 0; j < run.size(); ++j) {
        SCOPED_TRACE(j);
        const PlotPoint p = lines[0]->points[j];
        EXPECT_EQ(p.x, lay.PixelX(run[j].u, -10.0));
        // PixelY counts up from the bottom while image rows count down from the top, hence the
        // subtraction from the height. The inverse below undoes this flip before it removes the
        // margin and the scale.
        EXPECT_EQ(p.y, 240 - lay.PixelY(run[j].v, -10.0));
        // and back: the pixel's value is sin within one pixel
        const double v = (240 - p.y - lay.r) / lay.sy - 10.0;
        // Rounding to whole pixels costs up to 1 / sy in the value and 1 / sx in the position. As
        // the slope of sin is at most 1, the position error adds no more than 1 / sx to the value.
        EXPECT_NEAR(v, std::sin((p.x - lay.o) / lay.sx - 10.0), 1.0 / lay.sy + 1.0 / lay.sx);
    }
}

TEST(ExplicitSampling, EstimateOverAllGroups)
{
    PlotSetup s = DefaultSetup();
    s.groupValues = {1.0, 3.0};
    s.colors = GroupColors(2);
    FunctionSampler sampler;
    // The sampler receives the group's index, not its value: index 1 gives 2 * u, although the
    // group value is 3.0. That makes the common range -20 to 2 * 9.2 = 18.4, and two curves of 25
    // samples make 50.
    sampler.curve = [](double u, int g) { return (g + 1) * u; };
    PlotContent c;
    SamplePlot(s, 1, sampler, c);
    EXPECT_DOUBLE_EQ(c.setup.vmin, -20.0);            // group 1 at hmin
    EXPECT_NEAR(c.setup.vmax, 2 * (10 - 0.8), 1e-9);  // group 1 at the last sample
    ASSERT_EQ(c.curves.size(), 2u);
    EXPECT_EQ(c.samples, 50);
    // without the estimate the model space's range stays
    SamplePlot(s, 0, sampler, c);
    EXPECT_EQ(c.setup.vmin, -10.0);
    EXPECT_EQ(c.setup.vmax, 10.0);
}

TEST(ExplicitSampling, BadFunctions)
{
    // The estimate uses finite samples only, and a failed or infinite one ends the current run. A
    // constant is widened by 1 or by 1% of its size, whichever is larger: 3 gives 2 to 4. With
    // every other sample failing, the even ones from 0 to 24 remain as 13 runs of one point, and 1
    // + u spans -9 to 10.2.
    struct Row
    {
        const char* name;
        std::function<double(double, int)> f;
        size_t runs;
        double vmin, vmax;  // after the estimate
    } rows[] = {
        {"constant", [](double, int) { return 3.0; }, 1, 2.0, 4.0},
        {"constant zero", [](double, int) { return 0.0; }, 1, -1.0, 1.0},
        {"fails everywhere", [](double, int) { return NAN; }, 0, -10.0, 10.0},
        {"infinite", [](double, int) { return INFINITY; }, 0, -10.0, 10.0},
        {"huge", [](double, int) { return FLT_MAX; }, 1, FLT_MAX * 0.99, FLT_MAX * 1.01},
        {"fails on the left half", [](double u, int) { return u < 0 ? NAN : u; }, 1, 0.4, 9.2},
        {"fails at every other sample",
         [](double u, int) { return std::lround((u + 10) / 0.8) % 2 ? NAN : 1.0 + u; }, 13, -9.0,
         10.2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FunctionSampler sampler;
        sampler.curve = row.f;
        PlotContent c;
        SamplePlot(DefaultSetup(), 1, sampler, c);
        // A bad function still leaves a drawable plot with its axes; it is an unusable range that
        // makes drawable 0.
        ASSERT_EQ(c.drawable, 1);
        EXPECT_EQ(c.curves[0].runs.size(), row.runs);
        EXPECT_NEAR(c.setup.vmin, row.vmin, std::fabs(row.vmin) * 1e-6 + 1e-9);
        EXPECT_NEAR(c.setup.vmax, row.vmax, std::fabs(row.vmax) * 1e-6 + 1e-9);
        EXPECT_LT(c.setup.vmin, c.setup.vmax);
        const PlotDrawing d = BuildPlotDrawing(c, 320, 240);
        EXPECT_FALSE(LinesOf(d, PlotRole::Axis).empty());
    }
}

TEST(PlotRanges, UsableRanges)
{
    struct Row
    {
        const char* name;
        double lo, hi;
        int ok;
        double wantLo, wantHi;
    } rows[] = {
        {"ordinary", -10, 10, 1, -10, 10},
        {"reversed", 10, -10, 1, -10, 10},
        {"zero width", 5, 5, 1, 4, 6},
        {"zero width at a large value", 1000, 1000, 1, 990, 1010},
        {"infinite", -INFINITY, 1, 0, 0, 0},
        {"NaN", NAN, 1, 0, 0, 0},
        {"beyond the double range when widened", DBL_MAX, DBL_MAX, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double lo = row.lo, hi = row.hi;
        // UsableRange changes both ends in place: it swaps a reversed pair and widens an empty one
        // by the larger of 1 and 1%, so 5 becomes 4 to 6 and 1000 becomes 990 to 1010. Widening
        // DBL_MAX overflows, so that range is refused.
        ASSERT_EQ(UsableRange(lo, hi), row.ok);
        if (row.ok) {
            EXPECT_DOUBLE_EQ(lo, row.wantLo);
            EXPECT_DOUBLE_EQ(hi, row.wantHi);
        }
    }
    // a plot over a range that cannot be drawn shows only its title and evaluates nothing
    PlotSetup s = DefaultSetup();
    s.hmin = NAN;
    FunctionSampler sampler;
    PlotContent c;
    SamplePlot(s, 1, sampler, c);
    EXPECT_EQ(c.drawable, 0);
    EXPECT_EQ(sampler.calls, 0);
    const PlotDrawing d = BuildPlotDrawing(c, 320, 240);
    EXPECT_EQ(d.title, "y=f(x)");
    EXPECT_TRUE(d.items.empty());
}

TEST(ImplicitSampling, CellCountsAndGridSharing)
{
    // A grid count n gives 2n - 1 cells, so 25 gives 49, held between 1 and kMaxCellsPerAxis.
    // INT_MAX is tried because doubling it does not fit an int.
    EXPECT_EQ(ImplicitCellCount(25), 49);
    EXPECT_EQ(ImplicitCellCount(2), 3);
    EXPECT_EQ(ImplicitCellCount(1), 1);
    EXPECT_EQ(ImplicitCellCount(0), 1);
    EXPECT_EQ(ImplicitCellCount(-7), 1);
    EXPECT_EQ(ImplicitCellCount(5000), kMaxCellsPerAxis);
    EXPECT_EQ(ImplicitCellCount(INT_MAX), kMaxCellsPerAxis);
    // Explicit counts are not doubled, only bounded: 0 becomes 1 and 5000 stays as it is.
    EXPECT_EQ(ExplicitSampleCount(0), 1);
    EXPECT_EQ(ExplicitSampleCount(5000), 5000);
    EXPECT_EQ(ExplicitSampleCount(INT_MAX), kMaxCurveSamples);

    PlotSetup s = DefaultSetup(kPlotImplicit);
    FunctionSampler sampler;
    sampler.plane = [](double u, double v, int) { return 36.0 - u * u - v * v; };
    PlotContent c;
    SamplePlot(s, 1, sampler, c);
    // Neighbouring cells share their corner values. Evaluating four corners for each of the 49 x
    // 49 cells would take 9604 calls instead of 2500.
    EXPECT_EQ(sampler.calls, 50 * 50);  // 49 x 49 cells, each grid point once
    EXPECT_EQ(c.setup.vmin, -10.0);     // no estimate for implicit plots
    const double cell = 20.0 / 49;
    // A circle of radius 6 crosses about 8 * 6 / cell = 118 cells, most giving one segment, so 100
    // is a safe lower bound.
    ASSERT_GT(c.curves[0].segments.size(), 100u);
    for (const PlaneSegment& g : c.curves[0].segments) {
        EXPECT_NEAR(std::hypot(g.u0, g.v0), 6.0, cell);
        EXPECT_NEAR(std::hypot(g.u1, g.v1), 6.0, cell);
    }
    // the drawn segments lie on the circle's pixels, within a cell's pixels
    const PlotDrawing d = BuildPlotDrawing(c, 320, 240);
    const PlotLayout lay = ComputeLayout(c.setup, 320, 240);
    const auto lines = test::LinesOf(d, PlotRole::Curve);
    ASSERT_GT(lines.size(), 100u);
    for (const auto& g : lines) {
        for (const PlotPoint& p : {g.a, g.b}) {
            const double u = (p.x - lay.o) / lay.sx - 10.0;
            const double v = (240 - p.y - lay.r) / lay.sy - 10.0;
            // The interpolated ends may be off by up to a cell, and rounding to pixels adds about
            // one pixel more.
            EXPECT_NEAR(std::hypot(u, v), 6.0, cell + 1.0 / lay.sy);
        }
    }
}

TEST(ImplicitSampling, ExtremeGridsAndGroups)
{
    struct Row
    {
        const char* name;
        int kh, kv, groups;
        long long samples;
    } rows[] = {
        {"grid count 2", 2, 2, 0, 4 * 4},
        {"grid count 5000 is bounded", 5000, 5000, 0, 1024LL * 1024},
        {"a thousand groups", 25, 25, 1000, 1000LL * 50 * 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotSetup s = DefaultSetup(kPlotImplicit);
        s.kh = row.kh;
        s.kv = row.kv;
        // With 0 groups the list stays empty, which still means one curve; hence the max with 1 in
        // the expected count below.
        s.groupValues.assign(static_cast<size_t>(row.groups), 1.0);
        s.colors = GroupColors(row.groups);
        FunctionSampler sampler;
        // a sign change in every cell for the fine grids
        sampler.plane = [](double u, double v, int) { return std::sin(1000 * u) * std::cos(v); };
        PlotContent c;
        SamplePlot(s, 1, sampler, c);
        // Each axis has one more grid point than cells: a grid count of 2 gives 3 cells and 4 x 4
        // samples. The groups do not share a grid, so a thousand of them cost a thousand times 50
        // x 50.
        EXPECT_EQ(c.samples, row.samples);
        EXPECT_EQ(c.curves.size(), static_cast<size_t>(std::max(row.groups, 1)));
        const PlotDrawing d = BuildPlotDrawing(c, 320, 240);
        EXPECT_FALSE(LinesOf(d, PlotRole::Axis).empty());
    }
}

// The plot list is built on first use and kept until dropped.
TEST(PlotListTest, KeptUntilDropped)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[1], a[0]) { f = x[1] * x[1]; }", "f");
    ASSERT_NE(o, nullptr);
    o->valueAssign.SetKind(0, AssignYAxis);
    FunctionSampler sampler;
    sampler.curve = [](double u, int) { return u; };
    CPlotList list;
    EXPECT_TRUE(list.Empty());
    // The model supplies only the set-up here. The values come from the sampler passed in, so its
    // call count tells whether the list evaluated again.
    const PlotContent* c = list.Get(model, kPlotExplicit, sampler);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sampler.calls, 25);
    list.Get(model, kPlotExplicit, sampler);
    EXPECT_EQ(sampler.calls, 25);
    list.Drop();
    EXPECT_TRUE(list.Empty());
    list.Get(model, kPlotExplicit, sampler);
    EXPECT_EQ(sampler.calls, 50);

    CModel empty;
    CPlotList none;
    // Without an object there is nothing to plot: Get returns null and the list stays empty, so a
    // later call can still build it.
    EXPECT_EQ(none.Get(empty, kPlotExplicit, sampler), nullptr);
    EXPECT_TRUE(none.Empty());
}

// The model sampler evaluates the live model's first object: the curve y = x^2, an implicit
// circle, a function that fails everywhere.
TEST(ModelSampler, EvaluatesTheFirstObject)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[1], a[0]) { f = x[1] * x[1]; }", "f");
    ASSERT_NE(o, nullptr);
    o->valueAssign.SetKind(0, AssignYAxis);
    CModelPlotSampler sampler(model, nullptr, 1);
    PlotContent c;
    ASSERT_EQ(BuildPlotContent(model, kPlotExplicit, sampler, c), 1);
    EXPECT_EQ(c.setup.title, "y=f(x)");
    ASSERT_EQ(c.curves[0].runs.size(), 1u);
    // Sample 1 is at -10 + 0.8 = -9.2, whose square is 84.64. The comparison is in float because
    // the compiled program computes in single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(c.curves[0].runs[0][1].v), 84.64f);
    EXPECT_DOUBLE_EQ(c.setup.vmax, 100.0);  // estimated: x^2 at hmin
    EXPECT_NEAR(c.setup.vmin, 0.16, 1e-6);  // the sample nearest 0 is -0.4

    CModel circle;
    ASSERT_NE(AddCompiled(circle, "c(x[2], a[0]) { c = 16 - x[1]*x[1] - x[2]*x[2]; }", "c"),
              nullptr);
    CModelPlotSampler plane(circle, nullptr, 1);
    ASSERT_EQ(BuildPlotContent(circle, kPlotImplicit, plane, c), 1);
    EXPECT_EQ(c.setup.title, "f(x,y)=0");
    ASSERT_FALSE(c.curves[0].segments.empty());
    for (const PlaneSegment& g : c.curves[0].segments) {
        EXPECT_NEAR(std::hypot(g.u0, g.v0), 4.0, 20.0 / 49);
    }

    CModel failing;
    ASSERT_NE(AddCompiled(failing, "g(x[2], a[0]) { g = 1 / (x[1] - x[1]); }", "g"), nullptr);
    CModelPlotSampler bad(failing, nullptr, 1);
    ASSERT_EQ(BuildPlotContent(failing, kPlotImplicit, bad, c), 1);
    // A failing program is not an error for the build, which still returns 1. The failures are
    // counted and leave no segments.
    EXPECT_EQ(c.failedSamples, c.samples);
    EXPECT_TRUE(c.curves[0].segments.empty());
    // The same content is filled again, now as an explicit plot, so the results must not depend on
    // what the implicit build left in it.
    ASSERT_EQ(BuildPlotContent(failing, kPlotExplicit, bad, c), 1);
    EXPECT_TRUE(c.curves[0].runs.empty());
    EXPECT_EQ(c.setup.vmin, -10.0);  // nothing to estimate from

    // NaN between x = -2 and 2 (inf - inf) is a gap in the curve, not a value to draw.
    CModel gap;
    CModelObject* g = AddCompiled(
        gap,
        "h(x[1], a[0]) { if x[1] * x[1] < 4 then c = 1e38 * 10; n = c - c; else n = 0; endif;\n"
        " h = x[1] + n; }",
        "h");
    ASSERT_NE(g, nullptr);
    g->valueAssign.SetKind(0, AssignYAxis);
    CModelPlotSampler gapSampler(gap, nullptr, 1);
    ASSERT_EQ(BuildPlotContent(gap, kPlotExplicit, gapSampler, c), 1);
    // Steps of 0.8 from -10 land on -2 and 2, which the strict comparison keeps. The four samples
    // between them, -1.2, -0.4, 0.4 and 1.2, fail and split the curve into two runs.
    ASSERT_EQ(c.curves[0].runs.size(), 2u);
    EXPECT_GT(c.failedSamples, 0);
    for (const std::vector<CurvePoint>& run : c.curves[0].runs) {
        for (const CurvePoint& p : run) {
            EXPECT_GE(p.u * p.u, 4.0 - 1e-9);
            // Outside the gap n is 0, so h is x[1] itself after rounding to float, and the value
            // can be compared exactly.
            EXPECT_EQ(p.v, static_cast<double>(static_cast<float>(p.u)));
        }
    }
    EXPECT_NEAR(c.setup.vmin, -10.0, 1e-9);  // estimated from the drawn samples only
}

}  // namespace
}  // namespace quarvel
