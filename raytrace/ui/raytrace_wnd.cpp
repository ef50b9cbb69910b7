/*
 * Shows a ray trace of a model in its own window while a background process computes it. Start
 * takes a snapshot of the model into a Run and hands it to the render process, whose worker
 * executes RunBody. As tiles finish, TileDone copies their pixels into the image that paintEvent
 * draws, with the Run's mutex guarding that image. The worker changes the widget only through
 * calls queued to the window's thread, the last of which is OnEnded.
 */
#include "raytrace/ui/raytrace_wnd.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <QMetaObject>
#include <QPainter>

#include "model/model.h"
#include "model/prepared_model.h"
#include "polygonizer/model_polygonize.h"
#include "raytrace/ray_tracer.h"
#include "render/render_process.h"

namespace quarvel {

namespace {

constexpr char kCaption[] = "Ray Traced Model";

}  // namespace

// One trace: what the worker reads and writes. Owned by the window; replaced only while the
// process is idle.
struct CRayTraceWnd::Run
{
    CRayTraceWnd* window = nullptr;
    CModelPtr snapshot;
    EvalSettings settings;  // the user's Eps and Alpha when the trace started
    std::atomic<bool> stop{false};
    RayTraceImage traced;      // the worker's own image
    mutable std::mutex mutex;  // guards image
    QImage image;              // what the window paints
    // Starts at -1 so that the first finished tile reports progress even at 0%. TileDone needs no
    // lock for it because its calls come one at a time.
    int lastPercentage = -1;
    std::atomic<bool> running{false};  // from Start until the body has returned
};

CRayTraceWnd::CRayTraceWnd(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    // Qt then doesn't erase the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CRayTraceWnd::~CRayTraceWnd()
{
    // The worker writes into the run: it must have ended before the run goes.
    if (m_run && m_run->running.load() && m_process != nullptr) {
        m_process->RequestStop();
        m_process->Wait();
    }
}

bool CRayTraceWnd::Start(CRenderProcess& process, const CModel& model)
{
    // Checked first because replacing m_run below destroys the previous run, which a busy worker
    // could still be using. The early returns leave the previous run and its picture in place.
    if (!process.IsIdle()) {
        return false;
    }
    auto run = std::make_unique<Run>();
    run->window = this;
    run->snapshot = model.Snapshot();
    run->settings = CurrentEvalSettings();
    const CImageSize size = model.raytraceImageSize;
    if (!run->snapshot || size.width < 1 || size.height < 1 || size.width > kMaxRayTraceSide ||
        size.height > kMaxRayTraceSide) {
        return false;
    }
    run->image = QImage(size.width, size.height, QImage::Format_RGB888);
    if (run->image.isNull()) {
        return false;
    }
    const CRgbColor& bg = model.raytraceBackground;
    run->image.fill(QColor(bg.red, bg.green, bg.blue));
    // Set before the process starts, since the body may finish and clear it before process.Start
    // returns.
    run->running = true;
    m_run = std::move(run);
    m_process = &process;
    m_hasImage = false;
    if (!process.Start(&CRayTraceWnd::RunBody, m_run.get(), &CRayTraceWnd::StopBody)) {
        m_run->running = false;
        return false;
    }
    setWindowTitle(QStringLiteral("Rendering 0%"));
    resize(size.width, size.height);
    show();
    raise();
    update();
    return true;
}

bool CRayTraceWnd::HasImage() const
{
    return m_hasImage;
}

QImage CRayTraceWnd::Image() const
{
    if (!m_run || !m_hasImage) {
        return QImage();
    }
    // The deep copy is made under the lock, so the caller's image shares no pixels with the one
    // tiles are written to.
    std::lock_guard<std::mutex> lock(m_run->mutex);
    return m_run->image.copy();
}

void CRayTraceWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_run) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_run->mutex);
    painter.drawImage(0, 0, m_run->image);
}

void CRayTraceWnd::TileDone(void* context, const RayTile& tile, int done, int total)
{
    Run& run = *static_cast<Run*>(context);
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        for (int y = tile.y; y < tile.y + tile.height; ++y) {
            // Rows are copied singly because QImage pads each scan line to a multiple of 4 bytes,
            // while traced is packed: at width 5 that is 16 bytes against 15. In a packed image
            // 100 wide, a tile at x = 16 has its row y = 2 at byte (2 * 100 + 16) * 3 = 648.
            const std::uint8_t* from =
                run.traced.rgb.data() +
                (static_cast<std::size_t>(y) * run.traced.width + tile.x) * 3;
            std::memcpy(run.image.scanLine(y) + tile.x * 3, from,
                        static_cast<std::size_t>(tile.width) * 3);
        }
    }
    // Integer division rounds down, so 7 of 300 tiles give 2. Tiles that leave the number
    // unchanged only ask for a repaint.
    const int percentage = total > 0 ? done * 100 / total : 100;
    if (percentage == run.lastPercentage) {
        QMetaObject::invokeMethod(
            run.window, [w = run.window] { w->update(); }, Qt::QueuedConnection);
        return;
    }
    run.lastPercentage = percentage;
    // The lambda captures the window and the number by value, not the run, which may be gone when
    // the call is delivered.
    QMetaObject::invokeMethod(
        run.window,
        [w = run.window, percentage] {
            w->setWindowTitle(QStringLiteral("Rendering %1%").arg(percentage));
            w->update();
            emit w->progressChanged(percentage);
        },
        Qt::QueuedConnection);
}

int CRayTraceWnd::RunBody(void* argument)
{
    Run& run = *static_cast<Run*>(argument);
    CPreparedModel prepared;
    bool ok = false, stopped = false;
    QString message;
    if (!prepared.Prepare(*run.snapshot, 0, 0.0f, 0.0f, 0.0f, run.settings)) {
        message = QStringLiteral("Out of memory while preparing the model");
    } else {
        RayTraceControl control;
        control.stop = &run.stop;
        control.tileDone = &CRayTraceWnd::TileDone;
        control.context = &run;
        const char* text = nullptr;
        int wasStopped = 0;
        RayTraceStats stats;
        ok = RayTraceModel(prepared, control, run.traced, &text, &wasStopped, &stats) != 0;
        stopped = wasStopped != 0;
        if (!ok && !stopped && stats.endlessObject >= 0 &&
            stats.endlessObject < run.snapshot->Count()) {
            // Name the object, as the polygonizer's early end does.
            message = QString::fromStdString(
                "The " +
                EndlessLoopText(
                    run.snapshot->objects[static_cast<std::size_t>(stats.endlessObject)]->name));
        } else if (!ok && !stopped && text != nullptr) {
            message = QString::fromLatin1(text);
        }
    }
    // Queued after all tile updates, so the final caption replaces the last percentage. It must
    // precede clearing running: after that the destructor no longer waits, and run.window could
    // not be read.
    QMetaObject::invokeMethod(
        run.window, [w = run.window, ok, stopped, message] { w->OnEnded(ok, stopped, message); },
        Qt::QueuedConnection);
    run.running = false;  // the last touch of the run
    return ok ? 1 : 0;
}

void CRayTraceWnd::StopBody(void* argument)
{
    static_cast<Run*>(argument)->stop = true;
}

void CRayTraceWnd::OnEnded(bool ok, bool stopped, const QString& message)
{
    // After a stop or failure the finished tiles are still painted, but Image returns a null
    // image.
    m_hasImage = ok;
    setWindowTitle(QString::fromLatin1(kCaption));
    update();
    emit traceEnded(stopped, message);
}

}  // namespace quarvel
