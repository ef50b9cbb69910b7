// The 2D plot drawn with QPainter: plots painted into images and checked structurally (curve
// pixels where the function says, axis pixels, background elsewhere), and the plot window.
#include "plot2d/ui/plot2d_wnd.h"

#include <cmath>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "model/model.h"
#include "plot2d/ui/plot_painter.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

using test::Compile;

CModelObject* AddCompiled(CModel& model, const std::string& program, const std::string& name)
{
    CompiledObjectPtr f = Compile(program, name);
    return f ? model.AddCompiledObject(name, "test.qv", *f) : nullptr;
}

// Whether a pixel within distance 1 of (x, y) has colour c.
bool NearColour(const QImage& image, int x, int y, QRgb c)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            if (image.valid(px, py) && (image.pixel(px, py) & 0xffffff) == (c & 0xffffff)) {
                return true;
            }
        }
    }
    return false;
}

const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// y = x / 2 over the default space (no estimate), drawn at 320 x 240.
class ExplicitLineImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CModelObject* o = AddCompiled(model, "f(x[1], a[0]) { f = x[1] / 2; }", "f");
        ASSERT_NE(o, nullptr);
        o->valueAssign.SetKind(0, AssignYAxis);
        model.autoEstimate2D = 0;
        image = RenderPlotImage(model, kPlotExplicit, nullptr, 1, 320, 240);
        ASSERT_EQ(image.size(), QSize(320, 240));
        PlotSetup s;
        MakePlotSetup(model, kPlotExplicit, s);
        lay = ComputeLayout(s, 320, 240);
    }
    int X(double u) const { return lay.PixelX(u, -10.0); }
    int Y(double v) const { return 240 - lay.PixelY(v, -10.0); }

    CModel model;
    QImage image;
    PlotLayout lay;
};

TEST_F(ExplicitLineImage, CurveAxesAndBackground)
{
    // the curve: at every sample and half-way between samples
    for (int j = 0; j < 24; ++j) {
        SCOPED_TRACE(j);
        for (double k : {0.0, 0.5}) {
            const double u = -10.0 + (j + k) * 0.8;
            EXPECT_TRUE(NearColour(image, X(u), Y(u / 2), kBlue));
        }
    }
    // it stops one step short of the right end
    EXPECT_FALSE(NearColour(image, X(9.9), Y(4.95), kBlue));
    // the axes: a column at o from the bottom margin up, a row at r to the plot width
    for (int y = 2; y < 240 - lay.r - 1; y += 7) {
        EXPECT_TRUE(NearColour(image, lay.o, y, kBlack)) << y;
    }
    for (int x = lay.o; x < lay.P; x += 7) {
        EXPECT_TRUE(NearColour(image, x, 240 - lay.r, kBlack)) << x;
    }
    // background where nothing is drawn: far from the line and the axes, and the legend column
    int white = 0, checked = 0;
    for (double u = -6; u <= 8; u += 1.0) {
        for (double v : {u / 2 + 3.5, u / 2 - 3.5}) {
            if (v < -8 || v > 9) {
                continue;
            }
            ++checked;
            white += image.pixel(X(u), Y(v)) == kWhite;
        }
    }
    EXPECT_GT(checked, 15);
    EXPECT_EQ(white, checked);
    for (int y = 0; y < 240; y += 5) {
        EXPECT_EQ(image.pixel(300, y), kWhite) << y;  // no groups: no legend
    }
    // some black label pixels below the horizontal axis
    int dark = 0;
    for (int y = 240 - lay.r + 5; y < 240; ++y) {
        for (int x = lay.o; x < lay.P; ++x) {
            dark += qGray(image.pixel(x, y)) < 100;
        }
    }
    EXPECT_GT(dark, 50);
}

TEST(PlotImage, ImplicitCircleAndGroups)
{
    CModel model;
    CModelObject* o =
        AddCompiled(model, "c(x[2], a[1]) { c = a[1]*a[1] - x[1]*x[1] - x[2]*x[2]; }", "c");
    ASSERT_NE(o, nullptr);
    o->paramAssign.SetKind(0, AssignConstant);
    o->paramAssign.SetValue(0, 6.0f);
    const QImage image = RenderPlotImage(model, kPlotImplicit, nullptr, 1, 320, 240);
    PlotSetup s;
    MakePlotSetup(model, kPlotImplicit, s);
    const PlotLayout lay = ComputeLayout(s, 320, 240);
    auto x = [&](double u) { return lay.PixelX(u, -10.0); };
    auto y = [&](double v) { return 240 - lay.PixelY(v, -10.0); };
    for (int deg = 0; deg < 360; deg += 15) {
        SCOPED_TRACE(deg);
        const double a = deg * M_PI / 180;
        EXPECT_TRUE(NearColour(image, x(6 * std::cos(a)), y(6 * std::sin(a)), kBlue));
        EXPECT_EQ(image.pixel(x(3 * std::cos(a)), y(3 * std::sin(a))), kWhite);
        EXPECT_EQ(image.pixel(x(8.5 * std::cos(a)), y(8.5 * std::sin(a))), kWhite);
    }

    // three circles in blue, purple and red through a Group value on a[1]... a[] is not
    // substituted, so the radius goes through x[3]
    CModel groups;
    CModelObject* g =
        AddCompiled(groups, "c(x[3], a[0]) { c = x[3]*x[3] - x[1]*x[1] - x[2]*x[2]; }", "c");
    ASSERT_NE(g, nullptr);
    g->coordAssign.SetKind(2, AssignGroup);
    g->groupValues = {3.0, 5.0, 7.0};
    const QImage three = RenderPlotImage(groups, kPlotImplicit, nullptr, 1, 320, 240);
    const QRgb colours[3] = {qRgb(0, 0, 255), qRgb(127, 0, 128), qRgb(255, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double rad = g->groupValues[static_cast<size_t>(i)];
        for (int deg = 10; deg < 360; deg += 40) {
            const double a = deg * M_PI / 180;
            EXPECT_TRUE(NearColour(three, x(rad * std::cos(a)), y(rad * std::sin(a)), colours[i]));
        }
        // the legend's bar in the group's colour at the right, one line per group
        bool bar = false;
        for (int py = i * 12; py < i * 12 + 12 && !bar; ++py) {
            for (int px = 256; px < 262 && !bar; ++px) {
                bar = qRed(three.pixel(px, py)) > 0 || qBlue(three.pixel(px, py)) > 0
                          ? qGreen(three.pixel(px, py)) < 100
                          : false;
            }
        }
        EXPECT_TRUE(bar);
    }
}

TEST(PlotImage, BadInputDrawsWhatItCan)
{
    struct Row
    {
        const char* name;
        const char* program;
        int mode;
        int width, height;
    } rows[] = {
        {"constant", "f(x[1], a[0]) { f = 3; }", kPlotExplicit, 320, 240},
        {"fails everywhere", "f(x[1], a[0]) { f = 1 / (x[1] - x[1]); }", kPlotExplicit, 320, 240},
        {"overflows", "f(x[1], a[0]) { f = exp(1000 + x[1]); }", kPlotExplicit, 320, 240},
        {"plane fails everywhere", "f(x[2], a[0]) { f = sqrt(-1 - x[1]*x[1]); }", kPlotImplicit,
         320, 240},
        {"tiny image", "f(x[2], a[0]) { f = x[1] - x[2]; }", kPlotImplicit, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CModel model;
        CModelObject* o = AddCompiled(model, row.program, "f");
        ASSERT_NE(o, nullptr);
        if (row.mode == kPlotExplicit) {
            o->valueAssign.SetKind(0, AssignYAxis);
        }
        const QImage image = RenderPlotImage(model, row.mode, nullptr, 1, row.width, row.height);
        EXPECT_EQ(image.size(), QSize(row.width, row.height));
    }
    CModel empty;
    const QImage blank = RenderPlotImage(empty, kPlotExplicit, nullptr, 1, 50, 40);
    EXPECT_EQ(blank.pixel(25, 20), kWhite);
}

TEST(Plot2DWnd, SizeTitlePlotListAndCapture)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[2], a[0]) { f = 16 - x[1]*x[1] - x[2]*x[2]; }", "f");
    ASSERT_NE(o, nullptr);
    model.polygonizeImageSize = CImageSize{200, 150};
    model.polygonizeBackground = CRgbColor{10, 20, 30};
    CPlot2DWnd wnd(model, kPlotImplicit);
    EXPECT_TRUE(wnd.isWindow());
    EXPECT_EQ(wnd.size(), QSize(200, 150));
    EXPECT_EQ(wnd.palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(wnd.FrameNumber(), 1);
    EXPECT_FALSE(wnd.HasPlotList());

    wnd.show();
    const QImage shown = wnd.grab().toImage();
    EXPECT_EQ(wnd.windowTitle(), QString("f(x,y)=0"));
    EXPECT_TRUE(wnd.HasPlotList());
    const QImage captured = wnd.CaptureImage();
    EXPECT_EQ(captured.size(), QSize(200, 150));
    EXPECT_EQ(captured.convertToFormat(QImage::Format_RGB32),
              shown.convertToFormat(QImage::Format_RGB32).scaled(captured.size()));
    // the plot is kept: a changed function shows only after the list is dropped
    o->valueAssign.SetValue(0, 1000.0f);  // the level: no curve left in the range
    EXPECT_EQ(wnd.CaptureImage(), captured);
    wnd.DropPlotList();
    EXPECT_FALSE(wnd.HasPlotList());
    EXPECT_NE(wnd.CaptureImage(), captured);
    // a resize lays the kept plot out anew without evaluating
    wnd.resize(300, 200);
    EXPECT_EQ(wnd.CaptureImage().size(), QSize(300, 200));
    wnd.SetFrameNumber(3);
    EXPECT_EQ(wnd.FrameNumber(), 3);
    wnd.close();

    CModel empty;
    CPlot2DWnd none(empty, kPlotExplicit);
    const QImage white = none.CaptureImage();
    EXPECT_EQ(white.size(), QSize(320, 240));
    EXPECT_EQ(white.pixel(100, 100), kWhite);
}

}  // namespace
}  // namespace quarvel
