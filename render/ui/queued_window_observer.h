// The render body's window on Qt: every change the worker (or the user-interface thread) makes
// to the job's image window is posted to the user-interface thread with a queued invocation and
// applied there in call order, so the worker never touches a widget.
#pragma once

#include <atomic>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "render/render_job.h"

namespace quarvel {

// What the observer needs of a window that shows a rendered image (the polygonized model view
// implements it). The window lives on the user-interface thread.
class IImageWindow
{
public:
    virtual ~IImageWindow() = default;
    // The top-level widget that is shown, hidden, placed and captioned. Lives at least as long as
    // this interface.
    virtual QWidget* ImageWidget() = 0;
    // Ends both mouse drags (left and right).
    virtual void ClearDragFlags() = 0;
};

class CQueuedWindowObserver : public QObject, public IRenderWindow
{
    Q_OBJECT

public:
    // Made on the user-interface thread, where the observer must also be destroyed. With
    // ownsWindow, destroying the observer destroys the window (the job's Close destroys its
    // window); else the window is left to its owner. window must outlive the observer unless it
    // is owned; a widget destroyed early only makes later changes do nothing.
    CQueuedWindowObserver(IImageWindow& window, bool ownsWindow, QObject* parent = nullptr);
    ~CQueuedWindowObserver() override;

    void Hide() override;
    void Show() override;
    void ClearDragFlags() override;
    void PlaceClientArea(const CClientPlacement& placement) override;
    void SetCaption(const std::string& caption) override;
    // Also measures the render's elapsed time, from its 0%, for progressChanged.
    void Progress(int percentage) override;
    void RenderEnded(bool stopped) override;

    // The work area of the window's screen as last seen on the user-interface thread (at
    // construction and whenever a posted change is applied).
    void ScreenClientSize(int& width, int& height) const override;
    bool IsShown() const override;
    CScreenPoint ClientOrigin() const override;

signals:
    // On the user-interface thread, after the caption of the same percentage: for a progress bar
    // in the status bar, with the time since the render's 0% in milliseconds.
    void progressChanged(int percentage, qint64 elapsedMs);
    // On the user-interface thread, after the render's final caption.
    void renderEnded(bool stopped);

private:
    // Runs apply(widget) on the user-interface thread, after every change posted before, when
    // the widget still exists then.
    template <typename Apply>
    void Post(Apply apply);
    // Runs emitSignal on the user-interface thread, after every change posted before, whether or
    // not the widget still exists.
    template <typename Emit>
    void PostSignal(Emit emitSignal);
    void RecordScreen(const QWidget& widget);

    IImageWindow* m_window;
    QPointer<QWidget> m_widget;
    const bool m_ownsWindow;
    std::atomic<int> m_screenWidth{0};
    std::atomic<int> m_screenHeight{0};
    QElapsedTimer m_clock;  // render worker only (Progress)
};

}  // namespace quarvel
