// The mesh window under X (Xvfb, xcb): a scene built on another thread reaches the screen, the
// picture of a ball, the drag, close and Esc rules.
#include "meshview/ui/poly_model_wnd.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "lang/compiler.h"
#include "model/model.h"
#include "tests/meshview/sphere_image.h"

namespace quarvel {
namespace {

class PolyModelWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb") {
            GTEST_SKIP() << "needs the xcb platform under Xvfb (an OpenGL context)";
        }
    }
    void TearDown() override { prepared.Finish(); }

    void MakeBall(const char* source = "ball(x[3],a[0]){ ball = 25 - x[1]^2 - x[2]^2 - x[3]^2; }")
    {
        CompiledObjectList objects;
        CompileErrorList errors;
        ASSERT_TRUE(CompileProgram(source, objects, errors, nullptr) && errors.empty());
        CModelObject* o = model.AddCompiledObject(objects[0]->name, "test", *objects[0]);
        ASSERT_NE(o, nullptr);
        o->gridLines[0] = o->gridLines[1] = o->gridLines[2] = 40;
        // Straight down the z axis, so that the light at (10, 10, 10) comes from the upper right.
        model.cameraPosition[0] = 0;
        model.cameraPosition[1] = 0;
        model.cameraPosition[2] = std::sqrt(300.0f);
        model.polygonizeBackground = CRgbColor{0, 0, 255};
        ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
    }

    // As the render job does: the window sized and shown on this thread, the scene created and
    // built on a worker, then one frame asked for.
    void RenderOnWorker(CPolyModelWnd& wnd, PolyScene& scene)
    {
        wnd.SetImageSize(model.polygonizeImageSize);
        wnd.show();
        wnd.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
        int built = -1;
        std::thread worker([&] {
            built = scene.CreateScene(&wnd, &prepared) && scene.BuildScene();
            scene.DrawFrame();
        });
        while (built < 0) {  // the window keeps painting meanwhile
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        worker.join();
        ASSERT_EQ(built, 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return wnd.UploadedTriangles() > 0 || scene.Meshes().at(0)->TriangleCount() == 0;
            },
            10000));
    }

    void Send(CPolyModelWnd& wnd, QEvent::Type type, Qt::MouseButton button,
              Qt::MouseButtons buttons, QPoint p)
    {
        QMouseEvent e(type, QPointF(p), wnd.mapToGlobal(QPointF(p)), button, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&wnd, &e);
    }

    CModel model;
    CPreparedModel prepared;
};

TEST_F(PolyModelWndTest, BallBuiltOnAWorkerIsDrawnLitTowardsTheLight)
{
    MakeBall();
    CPolyModelWnd wnd;
    PolyScene scene;
    RenderOnWorker(wnd, scene);
    EXPECT_EQ(wnd.UploadedTriangles(), scene.Meshes()[0]->TriangleCount());
    const QImage image = wnd.CaptureImage();
    ASSERT_EQ(image.size(), QSize(320, 240));
    const double radius = testing::BallRadiusPixels(image, 5, std::sqrt(300.0));
    testing::ExpectBall(image, radius, QColor(0, 0, 255));
    // The light is up and to the right of the camera.
    const double h = radius * 0.5;
    EXPECT_GT(testing::PixelAt(image, h, h).green(), testing::PixelAt(image, -h, -h).green() + 40);
    EXPECT_GT(testing::PixelAt(image, h, 0).green(), testing::PixelAt(image, -h, 0).green());
    EXPECT_GT(testing::PixelAt(image, 0, h).green(), testing::PixelAt(image, 0, -h).green());
    scene.ReleaseScene();
}

TEST_F(PolyModelWndTest, AHiddenWindowFreesItsBuffersYetCapturesAndShowsTheSamePicture)
{
    MakeBall();
    CPolyModelWnd wnd;
    PolyScene scene;
    RenderOnWorker(wnd, scene);
    wnd.move(40, 30);
    const QImage shown = wnd.CaptureImage();
    ASSERT_FALSE(shown.isNull());
    const QPoint place = wnd.pos();

    wnd.hide();
    QCoreApplication::processEvents();  // the native window goes after the hide
    EXPECT_EQ(wnd.UploadedTriangles(), 0u);
    EXPECT_EQ(wnd.CaptureImage(), shown);
    EXPECT_EQ(wnd.UploadedTriangles(), 0u);  // the capture does not keep them

    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.UploadedTriangles() > 0; }, 10000));
    EXPECT_EQ(wnd.pos(), place);
    EXPECT_EQ(wnd.grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
    scene.ReleaseScene();
}

TEST_F(PolyModelWndTest, EmptySceneShowsTheBackgroundOnly)
{
    MakeBall("none(x[3],a[0]){ none = -1; }");
    CPolyModelWnd wnd;
    PolyScene scene;
    RenderOnWorker(wnd, scene);
    const QImage image = wnd.CaptureImage();
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
        }
    }
}

TEST_F(PolyModelWndTest, DragsTurnAndZoomOnlyWhileInteractive)
{
    MakeBall();
    CPolyModelWnd wnd;
    PolyScene scene;
    RenderOnWorker(wnd, scene);
    const Matrix4 world = scene.WorldTransform();
    const Matrix4 camera = scene.CameraTransform();
    const auto same = [](const Matrix4& a, const Matrix4& b) {
        for (int i = 0; i < 16; ++i) {
            if (std::fabs(a.m[i / 4][i % 4] - b.m[i / 4][i % 4]) > 1e-12) {
                return false;
            }
        }
        return true;
    };

    // Not interactive: the drag is tracked, the scene stays.
    wnd.SetInteractive(false);
    Send(wnd, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100});
    EXPECT_TRUE(wnd.LeftDrag());
    Send(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {140, 100});
    EXPECT_TRUE(same(scene.WorldTransform(), world));
    // A right press during a left drag starts nothing.
    Send(wnd, QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton,
         {140, 100});
    EXPECT_FALSE(wnd.RightDrag());

    wnd.SetInteractive(true);
    Send(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {180, 100});
    EXPECT_FALSE(same(scene.WorldTransform(), world));
    EXPECT_TRUE(same(scene.CameraTransform(), camera));
    Send(wnd, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {180, 100});
    EXPECT_FALSE(wnd.LeftDrag());
    // Moving without a drag does nothing.
    const Matrix4 turned = scene.WorldTransform();
    Send(wnd, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {10, 10});
    EXPECT_TRUE(same(scene.WorldTransform(), turned));

    // A right drag moves the camera away (down) by 99 units per window height.
    Send(wnd, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {50, 50});
    EXPECT_TRUE(wnd.RightDrag());
    Send(wnd, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {50, 74});
    const Vec3 c = scene.CameraTransform().TransformPoint({0, 0, 0});
    EXPECT_NEAR(Length(c), std::sqrt(300.0) + 24.0 / 240 * 99, 1e-3);
    // Capture lost: no drag goes on.
    wnd.hide();
    EXPECT_FALSE(wnd.RightDrag());
    scene.ReleaseScene();
}

TEST_F(PolyModelWndTest, CloseHidesUnlessAnAnimationFrameAndEscAsksToStop)
{
    CPolyModelWnd wnd;
    int stops = 0;
    wnd.SetStopRequest([&stops] { ++stops; });
    wnd.resize(100, 80);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&wnd, &esc);
    EXPECT_EQ(stops, 1);

    EXPECT_FALSE(wnd.close());
    EXPECT_FALSE(wnd.isVisible());

    wnd.SetAnimationFrame(true);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    EXPECT_FALSE(wnd.close());
    EXPECT_TRUE(wnd.isVisible());
    EXPECT_FALSE(wnd.windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
}  // namespace quarvel
