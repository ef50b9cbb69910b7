// quarvel-cli plot: 2D plots and a function graph drawn without any display, checked in the
// image, and the command line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>

#include "tests/tools/cli_run.h"

namespace quarvel {
namespace {

using testing::RunCli;
using testing::WriteTempFile;

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlue = 0xff0000ff;   // a single curve; axis 3 of a graph
constexpr QRgb kBlack = 0xff000000;  // plot axes; graph outlines

class PlotCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No display at all: the plot draws on Qt's offscreen platform, the graph on EGL.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    static std::string Out(const std::string& name)
    {
        return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    }

    // Draws with args to a PNG and a BMP, checks that both hold the same w x h picture and
    // returns it (null on failure).
    static QImage Draw(const std::string& args, const std::string& name, int w, int h,
                       const std::string& expectedOut)
    {
        const std::string png = Out(name + ".png");
        const std::string bmp = Out(name + ".bmp");
        const std::string size = " --size " + std::to_string(w) + "," + std::to_string(h);
        for (const std::string& path : {png, bmp}) {
            const testing::CliResult r = RunCli("plot " + args + size + " -o " + path);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, expectedOut);
        }
        QImage fromPng(QString::fromStdString(png));
        QImage fromBmp(QString::fromStdString(bmp));
        std::remove(png.c_str());
        std::remove(bmp.c_str());
        if (fromPng.size() != QSize(w, h) || fromBmp.size() != QSize(w, h)) {
            ADD_FAILURE() << "image sizes";
            return QImage();
        }
        fromPng = fromPng.convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(fromPng, fromBmp.convertToFormat(QImage::Format_RGB32))
            << "the bitmap holds the picture of the PNG";
        return fromPng;
    }
};

// The plot's axes: the longest run of black pixels in a column (the vertical axis) and in a row
// (the horizontal one).
struct Axes
{
    int column = -1;
    int row = -1;
};
Axes FindAxes(const QImage& image)
{
    Axes axes;
    int best = 0;
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            n += image.pixel(x, y) == kBlack;
        }
        if (n > best) {
            best = n;
            axes.column = x;
        }
    }
    best = 0;
    for (int y = 0; y < image.height(); ++y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == kBlack;
        }
        if (n > best) {
            best = n;
            axes.row = y;
        }
    }
    return axes;
}

struct Box
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    long long count = 0;
};
Box PixelsOf(const QImage& image, QRgb colour)
{
    Box b;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
                ++b.count;
            }
        }
    }
    return b;
}

TEST_F(PlotCli, ExplicitSineLiesOnSinAndStartsAtTheAxis)
{
    const std::string sine = WriteTempFile("sine.qv", "s(x[1],a[0]){ s = sin(x[1]); }");
    // 400 samples over -10 .. 10: a step of 0.05, finer than a pixel.
    const QImage image = Draw(sine + " --value Y --grid 400,25,25", "sine", 400, 300,
                              "image 400 x 300 plot y=f(x)\n");
    ASSERT_FALSE(image.isNull());
    const Box curve = PixelsOf(image, kBlue);
    ASSERT_GT(curve.count, 300);
    // The vertical range is the estimate, so the curve spans it: sin's -1 .. 1 at the bottom and
    // top rows of the curve; u runs from -10 at its first column to the last sample, 9.95.
    const auto uAt = [&](int x) { return -10.0 + 19.95 * (x - curve.x0) / (curve.x1 - curve.x0); };
    const auto rowOf = [&](double v) { return curve.y1 - (v + 1.0) / 2.0 * (curve.y1 - curve.y0); };
    for (int x = curve.x0; x <= curve.x1; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const double expected = rowOf(std::sin(uAt(x)));
        for (int y = 0; y < image.height(); ++y) {
            const bool near = std::abs(y - expected) <= 3.0;
            if (image.pixel(x, y) == kBlue) {
                // The polyline joins samples: a steep stretch covers rows between them, and the
                // columns of its ends are whole pixels, so a steep one may sit a column aside.
                const double slope = std::abs(std::cos(uAt(x))) * (curve.y1 - curve.y0) / 2.0 *
                                     19.95 / (curve.x1 - curve.x0);
                ASSERT_LE(std::abs(y - expected), 3.0 + 2.0 * slope) << y;
            } else if (!near && x > curve.x0 + 2 && y >= curve.y0 && y < curve.y1 - 2) {
                ASSERT_EQ(image.pixel(x, y), kWhite) << y << ": background in the plot area";
            }
        }
    }
    // The axes frame the curve: the vertical one at u = -10, the horizontal one at v = -1.
    const Axes axes = FindAxes(image);
    EXPECT_NEAR(axes.column, curve.x0, 1);
    EXPECT_NEAR(axes.row, curve.y1, 2);
    EXPECT_EQ(image.pixel(image.width() - 1, 0), kWhite);
}

TEST_F(PlotCli, ImplicitCirclesLieOnTheirCircleAroundTheOrigin)
{
    const std::string circle =
        WriteTempFile("circle.qv", "c(x[2],a[1]){ c = a[1]^2 - x[1]^2 - x[2]^2; }");
    const std::string ball =
        WriteTempFile("ball.qv", "b(x[3],a[0]){ b = 25 - x[1]^2 - x[2]^2 - x[3]^2; }");
    struct Case
    {
        const char* name;
        std::string args;
        double radius;
    };
    const Case cases[] = {
        {"radius from a[]", circle + " --a 5", 5.0},
        {"level from the value", circle + " --a 5 --value 9", 4.0},  // 25 - r^2 = 9
        {"slice z = 3 of a ball", ball + " --x X,Y,3", 4.0},
        {"x[] on X and Z, plotted in that plane", ball + " --x X,3,Z", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool xz = c.args.find("X,3,Z") != std::string::npos;
        const QImage image =
            Draw(c.args, "circle", 320, 240,
                 xz ? "image 320 x 240 plot f(x,z)=0\n" : "image 320 x 240 plot f(x,y)=0\n");
        ASSERT_FALSE(image.isNull());
        const Box curve = PixelsOf(image, kBlue);
        ASSERT_GT(curve.count, 100);
        const double cx = (curve.x0 + curve.x1) / 2.0, cy = (curve.y0 + curve.y1) / 2.0;
        const double ax = (curve.x1 - curve.x0) / 2.0, ay = (curve.y1 - curve.y0) / 2.0;
        // Scales from the curve; -10 .. 10 on both axes puts the origin where the axes say.
        const Axes axes = FindAxes(image);
        EXPECT_NEAR(cx - 10.0 * ax / c.radius, axes.column, 3.0);
        EXPECT_NEAR(cy + 10.0 * ay / c.radius, axes.row, 3.0);
        // The marching-squares cells are 20 / 49 units: a segment leaves the circle by less.
        const double cellPixels = 20.0 / 49.0 * ax / c.radius;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = axes.column + 3; x < image.width(); ++x) {
                if (y > axes.row - 3) {
                    continue;
                }
                const double r = std::hypot((x - cx) / ax, (y - cy) / ay) * c.radius;
                const double off = std::abs(r - c.radius) * ax / c.radius;
                if (image.pixel(x, y) == kBlue) {
                    ASSERT_LE(off, cellPixels + 1.5) << x << "," << y;
                } else if (off > cellPixels + 2.0) {
                    ASSERT_EQ(image.pixel(x, y), kWhite) << x << "," << y;
                }
            }
        }
        // Closed all round.
        for (int k = 0; k < 72; ++k) {
            const double t = k * M_PI / 36.0;
            const int px = static_cast<int>(std::lround(cx + ax * std::cos(t)));
            const int py = static_cast<int>(std::lround(cy + ay * std::sin(t)));
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy) {
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    found = image.pixel(px + dx, py + dy) == kBlue;
                }
            }
            EXPECT_TRUE(found) << "angle " << k * 5;
        }
    }
}

TEST_F(PlotCli, GroupValuesGiveOneCurveEachFromBlueToRed)
{
    const std::string lines = WriteTempFile("lines.qv", "l(x[2],a[0]){ l = x[2] * x[1] / 10; }");
    const QImage image = Draw(lines + " --x X,G --value Y --groups -5,0,5", "groups", 320, 240,
                              "image 320 x 240 plot y=f(x)\n");
    ASSERT_FALSE(image.isNull());
    const Box first = PixelsOf(image, qRgb(0, 0, 255));
    const Box middle = PixelsOf(image, qRgb(127, 0, 128));
    const Box last = PixelsOf(image, qRgb(255, 0, 0));
    ASSERT_GT(first.count, 50);
    ASSERT_GT(middle.count, 50);
    ASSERT_GT(last.count, 50);
    // y = -x/2 falls, y = 0 is flat, y = x/2 rises: the first curve starts high, the last low.
    EXPECT_LE(middle.y1 - middle.y0, 2);
    EXPECT_LT(first.y0, middle.y0);
    EXPECT_GT(last.y1, middle.y1);
    EXPECT_EQ(image.pixel(first.x0, first.y0), qRgb(0, 0, 255)) << "falling: top left";
}

TEST_F(PlotCli, ParaboloidGraphIsABowlSymmetricAboutTheView)
{
    const std::string bowl = WriteTempFile("bowl.qv", "p(x[2],a[0]){ p = x[1]^2 + x[2]^2; }");
    const QImage image =
        Draw(bowl + " --value Z", "bowl", 320, 240, "image 320 x 240 graph z=f(x,y) quads 2401\n");
    ASSERT_FALSE(image.isNull());
    // The axes in their colours: x green, y red, z blue.
    EXPECT_GT(PixelsOf(image, qRgb(0, 128, 0)).count, 50);
    EXPECT_GT(PixelsOf(image, qRgb(255, 0, 0)).count, 50);
    EXPECT_GT(PixelsOf(image, kBlue).count, 50);
    for (const QPoint corner : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 239), QPoint(319, 239)}) {
        EXPECT_EQ(image.pixel(corner), kWhite) << corner.x() << "," << corner.y();
    }
    // The surface's outlines are black on its white fill. f(x, y) = f(y, x), and the view looks
    // along the diagonal, so the picture of the surface is its own mirror image.
    const Box surface = PixelsOf(image, kBlack);
    ASSERT_GT(surface.count, 2000);
    const int w = image.width();
    long long mirrored = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < w; ++x) {
            if (image.pixel(x, y) == kBlack) {
                bool hit = false;
                for (int d = -1; d <= 1 && !hit; ++d) {
                    const int mx = w - 1 - x + d;
                    hit = mx >= 0 && mx < w && image.pixel(mx, y) == kBlack;
                }
                mirrored += hit;
            }
        }
    }
    EXPECT_GT(static_cast<double>(mirrored) / surface.count, 0.9);
    // Where the function puts the surface, by the graph's fixed view: every axis scaled to span
    // M = the largest range about its middle, turned by Rz(45) and then Rx(315), and projected
    // orthographically onto -M .. M. The value range is the estimate over the 25 x 25 samples
    // -10 + 0.8 i: 0.32 (at +-0.4, +-0.4) to 200.
    const double zmin = 0.32, zmax = 200.0, m = zmax - zmin, zmid = (zmin + zmax) / 2.0;
    const auto project = [&](double x, double y) {
        const double qx = x * m / 20.0, qy = y * m / 20.0, qz = x * x + y * y - zmid;
        const double sx = (qx - qy) / std::sqrt(2.0),
                     sy = ((qx + qy) / std::sqrt(2.0) + qz) / std::sqrt(2.0);
        return QPointF((sx / m + 1.0) / 2.0 * w, (1.0 - sy / m) / 2.0 * image.height());
    };
    // The side corners (10, -10) and (-10, 10) are the surface's left and right ends.
    EXPECT_NEAR(surface.x0, project(-10, 10).x(), 2.0);
    EXPECT_NEAR(surface.x1, project(10, -10).x(), 2.0);
    for (const QPointF corner : {project(-10, 10), project(10, -10), project(10, 10)}) {
        const Box near = PixelsOf(
            image.copy(static_cast<int>(corner.x()) - 2, static_cast<int>(corner.y()) - 2, 5, 5),
            kBlack);
        EXPECT_GT(near.count, 0) << "an outline at the corner " << corner.x() << "," << corner.y();
    }
    // Down the middle column: from the far corner (10, 10) at the top to the lowest point the
    // diagonal x = y reaches on the screen, in the bowl's front wall.
    double lowest = 0.0;
    for (double t = -10.0; t <= 10.0; t += 0.01) {
        lowest = std::max(lowest, project(t, t).y());
    }
    EXPECT_NEAR(surface.y0, project(10, 10).y(), 2.0);
    EXPECT_NEAR(surface.y1, lowest, 2.0);
}

TEST_F(PlotCli, ExitCodes)
{
    const std::string png = Out("x.png");
    const std::string circle = WriteTempFile("c.qv", "c(x[2],a[0]){ c = 25 - x[1]^2 - x[2]^2; }");
    const std::string ball =
        WriteTempFile("b.qv", "b(x[3],a[0]){ b = 25 - x[1]^2 - x[2]^2 - x[3]^2; }");
    const std::string nowhere = WriteTempFile("n.qv", "n(x[2],a[0]){ n = sqrt(-1 - x[1]^2); }");
    const std::string flat = WriteTempFile("k.qv", "k(x[2],a[0]){ k = 3; }");
    const std::string broken = WriteTempFile("broken.qv", "f(x[2],a[0]){ f = ; }");
    struct Case
    {
        const char* name;
        std::string args;
        int exitCode;
        const char* message;  // in standard error
    };
    const Case cases[] = {
        {"no file", "-o " + png, 2, "no file given"},
        {"no image", circle, 2, "no image given"},
        {"not an image", circle + " -o x.jpg", 2, "ending in .png or .bmp"},
        {"bad size", circle + " -o " + png + " --size 0,10", 2, "--size takes"},
        {"size too large", circle + " -o " + png + " --size 5000,10", 2, "--size takes"},
        {"bad grid", circle + " -o " + png + " --grid 1,2,3", 2, "--grid takes"},
        {"bad box", circle + " -o " + png + " --box 1,2,3", 2, "--box takes six"},
        {"empty box", circle + " -o " + png + " --box 0,0,0,1,0,1", 2, "minimum below"},
        {"nan box", circle + " -o " + png + " --box nan,0,0,1,1,1", 2, "--box takes six"},
        {"bad x item", circle + " -o " + png + " --x X,W", 2, "--x takes"},
        {"empty x item", circle + " -o " + png + " --x X,", 2, "--x takes"},
        {"axis twice", circle + " -o " + png + " --x Y,y", 2, "binds the Y axis twice"},
        {"x count", circle + " -o " + png + " --x X,Y,Z", 2, "has 2 elements"},
        {"a count", circle + " -o " + png + " --a 1", 2, "has 0 elements"},
        {"bad a", circle + " -o " + png + " --a X", 2, "--a takes"},
        {"bad value", circle + " -o " + png + " --value W", 2, "--value takes"},
        {"infinite value", circle + " -o " + png + " --value inf", 2, "--value takes"},
        {"group without values", circle + " -o " + png + " --x X,G", 2, "needs --groups"},
        {"values without group", circle + " -o " + png + " --groups 1,2", 2, "needs a G"},
        {"unknown option", circle + " -o " + png + " --grids 1", 2, "unknown option"},
        {"unreadable file", Out("missing.qv") + " -o " + png, 2, "cannot read"},
        {"no such object", circle + " -o " + png + " --object nope", 2, "no object named"},
        {"solid refused", ball + " -o " + png, 2, "draw it with 'render'"},
        {"compile error", broken + " -o " + png, 1, ""},
        {"graph drawable nowhere", nowhere + " --value Z -o " + png, 1,
         "Bounding Box has same min and max values for one of axes"},
        {"graph of a constant", flat + " --value Z -o " + png, 1, "Bounding Box has same"},
        {"unwritable image", circle + " -o " + Out("no/such/dir.png"), 3, "cannot create"},
        {"unwritable bitmap", circle + " -o " + Out("no/such/dir.bmp"), 3, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::CliResult r = RunCli("plot " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png))) << "no image from a failed run";
    // A slice through the ball is no solid any more.
    const testing::CliResult slice = RunCli("plot " + ball + " --x X,Y,0 -o " + png);
    EXPECT_EQ(slice.exitCode, 0) << slice.err;
    std::remove(png.c_str());
}

}  // namespace
}  // namespace quarvel
