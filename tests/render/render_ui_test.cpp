// The Qt runner and the queued window observer, with a plain widget as the image window.
#include <atomic>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "render/ui/qt_render_runner.h"
#include "render/ui/queued_window_observer.h"
#include "tests/render/render_fixture.h"

namespace quarvel {
namespace {

class PlainImageWindow : public QWidget, public IImageWindow
{
public:
    QWidget* ImageWidget() override { return this; }
    void ClearDragFlags() override { ++dragClears; }
    int dragClears = 0;
};

TEST(RenderUiThreadTest, RunnerRunsOnAQtThreadAndJoins)
{
    std::atomic<QThread*> ranOn{nullptr};
    {
        CQtRenderRunner runner;
        for (int i = 0; i < 3; ++i) {  // each begin joins the thread before
            ASSERT_EQ(runner.BeginThread([&] { ranOn = QThread::currentThread(); }), 1);
        }
        runner.Join();
        ASSERT_NE(ranOn.load(), nullptr);
        EXPECT_NE(ranOn.load(), QThread::currentThread());
        runner.Join();  // harmless twice
    }
}

TEST(RenderUiThreadTest, WorkerChangesReachTheWindowOnTheUiThreadInOrder)
{
    test::RenderLog log;
    CModel model;
    ASSERT_NE(test::AddSphere(model, "ball", 4), nullptr);
    model.polygonizeImageSize = {210, 130};

    auto* window = new PlainImageWindow;
    QPointer<QWidget> guard(window);
    auto observer = std::make_unique<CQueuedWindowObserver>(*window, true);
    CQueuedWindowObserver* obs = observer.get();
    QSignalSpy progress(obs, &CQueuedWindowObserver::progressChanged);
    QSignalSpy ended(obs, &CQueuedWindowObserver::renderEnded);
    std::vector<QString> titles;
    QObject::connect(obs, &CQueuedWindowObserver::progressChanged, window,
                     [&] { titles.push_back(window->windowTitle()); });

    CRenderProcess process(std::make_unique<CQtRenderRunner>());
    CPolygonizedModelJob job(0, 0, 0, 0, 1);
    job.AttachView(std::move(observer), std::make_unique<test::FakeScene>(log));
    ASSERT_TRUE(job.SetModel(model));
    ASSERT_TRUE(StartJobRender(process, job, 0));
    process.Wait();
    // Nothing touched the widget from the worker: every change is still queued.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 10000));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(window->windowTitle(), QString("Polygonized Model"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(job.IsImageVisible());
    EXPECT_EQ(window->dragClears, 1);
    EXPECT_EQ(window->size(), QSize(210, 130));
    ASSERT_EQ(progress.count(), 5);  // 0, 25, 50, 75, 100
    qint64 lastElapsed = 0;
    for (int i = 0; i < progress.count(); ++i) {
        EXPECT_EQ(progress.at(i).at(0).toInt(), i * 25);
        EXPECT_GE(progress.at(i).at(1).toLongLong(), lastElapsed);
        lastElapsed = progress.at(i).at(1).toLongLong();
        // Each progress signal comes after the caption of its percentage.
        EXPECT_EQ(titles[static_cast<size_t>(i)], QString("Rendering %1%").arg(i * 25));
    }

    // The first placement used the work area of the window's screen.
    const QRect area = window->screen()->availableGeometry();
    EXPECT_EQ(window->geometry().left(), area.width() / 2 - 210 - 25);
    EXPECT_EQ(window->geometry().top(), area.height() / 2);

    // View > Frame's toggle goes through the queue as well.
    job.ToggleImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_FALSE(job.IsImageVisible());

    // Closing the job destroys the window it owns, with changes still queued.
    job.ShowImage();
    job.Close();
    EXPECT_TRUE(guard.isNull());
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace quarvel
