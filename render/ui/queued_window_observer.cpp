/*
 * Carries window changes and progress reports from a render body to the thread the observer lives
 * on. A call copies its arguments into a lambda, and Post or PostSignal puts that lambda in the
 * observer's event queue, so changes and signals from one caller keep their mutual order. Answers
 * flow the other way without the queue: ScreenClientSize reads two atomics that applied changes
 * refresh, while IsShown and ClientOrigin read the widget directly, which Qt permits just on the
 * widget's own thread.
 */
#include "render/ui/queued_window_observer.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QString>

namespace quarvel {

CQueuedWindowObserver::CQueuedWindowObserver(IImageWindow& window, bool ownsWindow, QObject* parent)
    : QObject(parent), m_window(&window), m_widget(window.ImageWidget()), m_ownsWindow(ownsWindow)
{
    // Seeds the cached size, so that a render can ask for it before the first posted change has
    // run. Without a widget both numbers stay 0.
    if (m_widget) {
        RecordScreen(*m_widget);
    }
}

CQueuedWindowObserver::~CQueuedWindowObserver()
{
    // Changes still queued die with this object (Qt drops the posted calls of a destroyed
    // context), so none reaches a window deleted here.
    if (m_ownsWindow && m_widget) {
        // The QPointer is null when the widget was destroyed earlier, so it is not deleted a
        // second time.
        delete m_widget.data();
    }
}

template <typename Apply>
void CQueuedWindowObserver::Post(Apply apply)
{
    QMetaObject::invokeMethod(
        this,
        [this, apply] {
            // Tested when the call runs, not when it is posted: the widget may go away in between.
            if (QWidget* widget = m_widget.data()) {
                RecordScreen(*widget);
                apply(*widget);
            }
        },
        Qt::QueuedConnection);
}

template <typename Emit>
void CQueuedWindowObserver::PostSignal(Emit emitSignal)
{
    QMetaObject::invokeMethod(this, emitSignal, Qt::QueuedConnection);
}

void CQueuedWindowObserver::RecordScreen(const QWidget& widget)
{
    const QScreen* screen = widget.screen();
    if (screen == nullptr) {
        // With no screen at all, the last recorded size is kept.
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        m_screenWidth.store(area.width(), std::memory_order_relaxed);
        m_screenHeight.store(area.height(), std::memory_order_relaxed);
    }
}

void CQueuedWindowObserver::Hide()
{
    Post([](QWidget& widget) { widget.hide(); });
}

void CQueuedWindowObserver::Show()
{
    Post([](QWidget& widget) { widget.show(); });
}

void CQueuedWindowObserver::ClearDragFlags()
{
    // The lambda uses this pointer later, and just while the widget still exists, because Post
    // tests that first.
    IImageWindow* window = m_window;
    Post([window](QWidget&) { window->ClearDragFlags(); });
}

void CQueuedWindowObserver::PlaceClientArea(const CClientPlacement& placement)
{
    Post([placement](QWidget& widget) {
        // A top-level widget's geometry is its client area; Qt derives the frame from it.
        const QRect client = widget.geometry();
        // The current geometry fills in whatever the placement leaves out, read at this point so
        // that earlier queued placements count. Moving a 300 by 200 window to (10, 20) without
        // resize gives the geometry 10, 20, 300, 200.
        const int left = placement.move ? placement.left : client.x();
        const int top = placement.move ? placement.top : client.y();
        const int width = placement.resize ? placement.width : client.width();
        const int height = placement.resize ? placement.height : client.height();
        if (placement.move) {
            widget.setGeometry(left, top, width, height);
        } else {
            widget.resize(width, height);  // keeps the position on the screen
        }
        widget.update();
    });
}

void CQueuedWindowObserver::SetCaption(const std::string& caption)
{
    const QString text = QString::fromStdString(caption);
    Post([text](QWidget& widget) { widget.setWindowTitle(text); });
}

void CQueuedWindowObserver::Progress(int percentage)
{
    // A report of 0 restarts the clock for each new render. If the first report is 40, timing
    // starts there.
    if (percentage == 0 || !m_clock.isValid()) {
        m_clock.start();
    }
    // Taken on the calling thread, so time spent waiting in the queue is not counted.
    const qint64 elapsed = m_clock.elapsed();
    PostSignal([this, percentage, elapsed] { emit progressChanged(percentage, elapsed); });
}

void CQueuedWindowObserver::RenderEnded(bool stopped)
{
    PostSignal([this, stopped] { emit renderEnded(stopped); });
}

void CQueuedWindowObserver::ScreenClientSize(int& width, int& height) const
{
    width = m_screenWidth.load(std::memory_order_relaxed);
    height = m_screenHeight.load(std::memory_order_relaxed);
}

bool CQueuedWindowObserver::IsShown() const
{
    return m_widget && m_widget->isVisible();
}

CScreenPoint CQueuedWindowObserver::ClientOrigin() const
{
    if (!m_widget) {
        return {};
    }
    // The top left corner of the client area, without the window frame.
    const QPoint origin = m_widget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y()};
}

}  // namespace quarvel
