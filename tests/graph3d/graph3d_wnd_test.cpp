/*
 * Opens graph windows on small models and checks what they show: the error for a function without
 * a range, the pixels of a drawn surface, turning by mouse, the frame used for painting and the
 * window size. A model and a RecordingMessenger go into CGraph3DWnd; Create() sets up the graph or
 * reports through the messenger, and after CaptureImage() the drawn scene is read from
 * LastScene(). Expected pixel positions come from the matrices of that scene. Tests that need a
 * shown window are skipped unless Qt runs on X11.
 */
#include "graph3d/ui/graph3d_wnd.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTest>

#include "model/model.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

bool HaveDisplay()
{
    // xcb is Qt's platform plugin for X11; under another one, such as offscreen, the tests that
    // ask for a display are skipped rather than failed.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

CModelObject* AddFunction(CModel& model, const std::string& program)
{
    CompiledObjectPtr f = test::Compile(program, "f");
    return f ? model.AddCompiledObject("f", "test.qv", *f) : nullptr;
}

TEST(Graph3DWndTest, AConstantFunctionShowsTheMessageAndNoWindow)
{
    CModel model;
    ASSERT_NE(AddFunction(model, "f(x[2], a[0]) { f = 7; }"), nullptr);
    RecordingMessenger messenger;
    CGraph3DWnd window(model, messenger);
    // Every sample is 7, so the estimated range is 7..7 and Create() gives up before a window is
    // shown. That is why this test does not ask for a display.
    EXPECT_EQ(window.Create(), 0);
    ASSERT_EQ(messenger.messages.size(), 1u);
    // The text is written out rather than taken from a constant, so a change of wording fails
    // here.
    EXPECT_EQ(messenger.messages[0].text,
              "Bounding Box has same min and max values for one of axes");
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    EXPECT_EQ(messenger.messages[0].caption, "Error");
    EXPECT_FALSE(window.isVisible());
}

// Pixel helpers: the background and the fill are white, outlines black, axes in their colours.
bool IsBlack(QRgb p)
{
    // The limit of 70 lets pixels that are slightly blended with a lighter neighbour still count
    // as black.
    return qRed(p) < 70 && qGreen(p) < 70 && qBlue(p) < 70;
}
bool IsNear(QRgb p, int r, int g, int b)
{
    // Each channel may be off by up to 39. Black and white stay clear of the colours searched for:
    // against (0, 128, 0) black differs by 128 in green and white by 255 in red.
    return std::abs(qRed(p) - r) < 40 && std::abs(qGreen(p) - g) < 40 &&
           std::abs(qBlue(p) - b) < 40;
}

// Where a point of the graph lands in an image of width x height pixels.
QPointF ToPixel(const CGraph3DScene& scene, const GlVec3& p, int width, int height)
{
    const GlVec3 q = TransformPoint(Multiply(scene.projection, scene.modelView), p);
    // Maps -1..1 to the image and flips y, because image rows run downwards: in 400 x 400 pixels
    // (0, 0) lands on (200, 200) and (-1, 1) on (0, 0).
    return {(q.x + 1.0) * 0.5 * width, (1.0 - q.y) * 0.5 * height};
}

TEST(Graph3DWndTest, AParaboloidIsDrawnInsideItsBox)
{
    if (!HaveDisplay()) {
        GTEST_SKIP() << "needs an X server (run under Xvfb)";
    }
    CModel model;
    ASSERT_NE(AddFunction(model, "f(x[2], a[0]) { f = x[1]*x[1] + x[2]*x[2]; }"), nullptr);
    model.FirstObject()->showGrid = 1;
    model.polygonizeImageSize = {400, 400};
    RecordingMessenger messenger;
    CGraph3DWnd window(model, messenger);
    ASSERT_EQ(window.Create(), 1);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(messenger.messages.empty());
    const QImage image = window.CaptureImage().convertToFormat(QImage::Format_RGB32);
    // Setting the variable keeps the picture for viewing; it has no effect on the checks.
    if (const char* dir = std::getenv("QUARVEL_GRAPH3D_PNG_DIR")) {
        image.save(QString::fromUtf8(dir) + "/paraboloid.png");
    }
    ASSERT_FALSE(image.isNull());
    const int w = image.width();
    const int h = image.height();
    const CGraph3DScene& scene = window.LastScene();
    // A grid count of n gives 2n - 1 cells in a direction, so 49 cells belong to a count of 25.
    // All of them must be drawn.
    EXPECT_EQ(scene.surface.DrawnQuadCount(), 49 * 49);

    // The surface's extent on the screen, from its grid points.
    QRectF surface;
    const CGraphSurface& s = scene.surface;
    // Both bounds are inclusive because n cells have n + 1 grid points. Values are stored with i
    // as the outer index, so with 49 cells the point (1, 0) is at index 50.
    for (int i = 0; i <= s.cells1; ++i) {
        for (int j = 0; j <= s.cells2; ++j) {
            const double v = s.values[static_cast<size_t>(i) * (s.cells2 + 1) + j];
            const QPointF p = ToPixel(scene, {s.min1 + i * s.step1, s.min2 + j * s.step2, v}, w, h);
            // A QRectF of zero size is null and united() ignores it, so each point gets a tiny
            // extent.
            surface = surface.isNull() ? QRectF(p, QSizeF(0.01, 0.01))
                                       : surface.united(QRectF(p, QSizeF(0.01, 0.01)));
        }
    }
    // Leaves three pixels on each side for line width and rounding.
    surface.adjust(-3, -3, 3, 3);

    int black = 0;
    int blackOutside = 0;
    int green = 0;
    int red = 0;
    int blue = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            if (IsBlack(p)) {
                ++black;
                blackOutside += !surface.contains(x, y);
            }
            green += IsNear(p, 0, 128, 0);
            red += IsNear(p, 255, 0, 0);
            blue += IsNear(p, 0, 0, 255);
        }
    }
    EXPECT_GT(black, 2000);  // 49 x 49 quads' outlines
    // No black at all may lie beyond the projected grid points, which ties the drawn outlines to
    // the matrices of the scene.
    EXPECT_EQ(blackOutside, 0);
    EXPECT_GT(green, 50);
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    // The background is white in the corners, far from the box and its labels.
    for (const QPoint corner :
         {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)}) {
        EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255)) << corner.x() << "," << corner.y();
    }
    // The bottom of the bowl lies at the centre of the base, seen from above: surface, not an
    // axis colour, and a black outline close by.
    const QPoint bottom = ToPixel(scene, {0, 0, 0}, w, h).toPoint();
    // The point itself need not fall on an outline, so a square of 9 x 9 pixels around it is
    // searched.
    int nearBlack = 0;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const QRgb p = image.pixel(bottom + QPoint(dx, dy));
            EXPECT_TRUE(p == qRgb(255, 255, 255) || IsBlack(p) || qRed(p) == qGreen(p));
            nearBlack += IsBlack(p);
        }
    }
    EXPECT_GT(nearBlack, 0);

    // A drag turns the graph by one degree per pixel and repaints.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Built by hand so that the event says the left button is held; in a Qt move event the button
    // that caused it is NoButton. This first move stays at the press point and adds no turn.
    QMouseEvent move1(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move1);
    QMouseEvent move2(QEvent::MouseMove, QPointF(130, 160), QPointF(130, 160), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move2);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(130, 160));
    // The drag covers 130 - 100 = 30 pixels across and 160 - 100 = 60 down: 30 degrees about z and
    // 60 about (1, -1, 0). The order of the factors matters, since rotations about different axes
    // do not commute.
    const GlMatrix4 expected = Multiply(RotationMatrix(30, 0, 0, 1), RotationMatrix(60, 1, -1, 0));
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(window.Mouse().rotation.m[k], expected.m[k], 1e-12);
    }
    EXPECT_EQ(window.Mouse().dragging, 0);
    const QImage turned = window.CaptureImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(turned, image);
    if (const char* dir = std::getenv("QUARVEL_GRAPH3D_PNG_DIR")) {
        turned.save(QString::fromUtf8(dir) + "/paraboloid_turned.png");
    }

    // The same scene replayed into an off-screen buffer of another context, as a batch tool
    // draws it, gives the window's picture.
    QOffscreenSurface surfaceOff;
    // Surface and context take the same format as the window, since makeCurrent() needs the two to
    // be compatible and the pictures are compared afterwards.
    surfaceOff.setFormat(window.format());
    surfaceOff.create();
    QOpenGLContext context;
    context.setFormat(window.format());
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surfaceOff));
    {
        // The inner block destroys the framebuffer while its context is still current, before
        // doneCurrent().
        QOpenGLFramebufferObjectFormat fboFormat;
        // A framebuffer object has no depth buffer unless one is requested, and without it nearer
        // parts of the surface could not hide farther ones by depth test.
        fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
        QOpenGLFramebufferObject fbo(turned.size(), fboFormat);
        ASSERT_TRUE(fbo.bind());
        Graph3DPainter painter;
        EXPECT_EQ(painter.Init(), 1);
        // Binding a framebuffer does not change the viewport, so it is set to the size of the
        // picture.
        context.functions()->glViewport(0, 0, turned.width(), turned.height());
        painter.Draw(window.LastScene());
        painter.Release();
        const QImage off = fbo.toImage().convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < off.height(); ++y) {
            for (int x = 0; x < off.width(); ++x) {
                differing += off.pixel(x, y) != turned.pixel(x, y);
            }
        }
        // Fewer than one pixel in a thousand may differ, which is under 160 for a picture of 400 x
        // 400.
        EXPECT_LT(differing, off.width() * off.height() / 1000);
    }
    context.doneCurrent();
}

TEST(Graph3DWndTest, PaintsTheWindowsFrameAndBoundsHugeGrids)
{
    if (!HaveDisplay()) {
        GTEST_SKIP() << "needs an X server (run under Xvfb)";
    }
    CModel model;
    CModelObject* o = AddFunction(model, "f(x[3], a[0]) { f = x[1] + 100*x[3]; }");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(2, AssignT1);  // x[3] T1 time: z stays unused
    o->gridLines[0] = 5000;
    o->gridLines[1] = 2;
    test::FakeTimeCurve curve;
    curve.points = {{0, 0, 0}, {1, 0, 0}};
    RecordingMessenger messenger;
    CGraph3DWnd window(model, messenger, &curve);
    ASSERT_EQ(window.Create(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.CaptureImage();
    const CGraphSurface& first = window.LastScene().surface;
    // The count of 5000 is cut to kMaxGraphGridCount before the cells are derived, while 2 is kept
    // and gives 2 * 2 - 1 = 3.
    EXPECT_EQ(first.cells1, 2 * kMaxGraphGridCount - 1);
    EXPECT_EQ(first.cells2, 3);
    // The first value belongs to x = -10. T1 is 0 at frame 1, giving -10 + 100 * 0 = -10, and 1 at
    // frame 2, giving -10 + 100 = 90.
    EXPECT_EQ(first.values[0], -10.0f);
    window.SetFrameNumber(2);
    window.CaptureImage();
    EXPECT_EQ(window.LastScene().surface.values[0], 90.0f);
    // The set-up stays that of frame 1.
    EXPECT_EQ(window.Setup().axes[2].min, -10.0);
}

TEST(Graph3DWndTest, TheOuterSizeIsTheImageSize)
{
    if (!HaveDisplay()) {
        GTEST_SKIP() << "needs an X server (run under Xvfb)";
    }
    CModel model;
    ASSERT_NE(AddFunction(model, "f(x[2], a[0]) { f = x[1] - x[2]; }"), nullptr);
    struct Case
    {
        // Requested size, then expected size. Each side is bounded separately to
        // 1..kMaxGraphImageSide: 0 and -5 both become 1, and a width of 100000 is cut while the
        // height of 50 stays.
        int w, h, wantW, wantH;
    };
    for (const Case c :
         {Case{320, 240, 320, 240}, Case{0, -5, 1, 1}, Case{100000, 50, kMaxGraphImageSide, 50}}) {
        SCOPED_TRACE(c.w);
        model.polygonizeImageSize = {c.w, c.h};
        RecordingMessenger messenger;
        CGraph3DWnd window(model, messenger);
        ASSERT_EQ(window.Create(), 1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // frameGeometry() includes the window frame, unlike geometry(), and is read only after the
        // window has been exposed.
        EXPECT_EQ(window.frameGeometry().width(), c.wantW);
        EXPECT_EQ(window.frameGeometry().height(), c.wantH);
    }
}

}  // namespace
}  // namespace quarvel
