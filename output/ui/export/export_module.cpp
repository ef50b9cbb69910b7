/*
 * Connects the two export commands to the program's renders, windows, animation frames and film
 * file. Install stores the host and registers the handlers, which do nothing while there is no
 * host. OnExport opens the dialog over ModuleTargets, which asks the render module anew at each
 * call instead of keeping results; OnCompileFrames passes the same targets to CompileFramesToAvi.
 * SetAnimation supplies the frames and the film, and while either is null its source reports
 * nothing to export. Window pictures arrive as QImage and leave as RgbImage.
 */
#include "output/ui/export/export_module.h"

#include "app/command_ids.h"
#include "app/process.h"
#include "graph3d/ui/graph3d_wnd.h"
#include "meshview/ui/poly_model_wnd.h"
#include "output/film.h"
#include "output/ui/export/export_dlg.h"
#include "output/ui/export/film_compile.h"
#include "output/ui/qimage_convert.h"
#include "plot2d/ui/plot2d_wnd.h"
#include "raytrace/ui/raytrace_wnd.h"
#include "render/render_job.h"
#include "render/time_curve.h"
#include "render/ui/mesh_job_view.h"
#include "render/ui/render_module.h"
#include "sources/messenger.h"

namespace quarvel {

int CTimeCurveExportFrames::TimePointCount()
{
    return m_curve.Count();
}

bool CTimeCurveExportFrames::TimePointRendered(int index)
{
    // The curve is asked with 1-based positions, so index 0 becomes point 1. A missing point or a
    // point without a job counts as not rendered.
    const TimePoint* point = m_curve.PointAt(index + 1);
    return point != nullptr && point->job && point->job->IsRendered();
}

int CTimeCurveExportFrames::CaptureTimePoint(int index, RgbImage& image)
{
    // Emptied first so that each early return below leaves no old picture with the caller.
    image = RgbImage();
    const TimePoint* point = m_curve.PointAt(index + 1);
    // The cast gives null both for a point without a job and for a job of another kind, so one
    // test covers both.
    auto* job = point != nullptr ? dynamic_cast<CPolygonizedModelJob*>(point->job.get()) : nullptr;
    if (job == nullptr || !job->IsRendered()) {
        return 0;
    }
    // The picture comes from the window that shows the job's scene. Each step can give null, and a
    // null at any of them ends in the single window test below.
    auto* scene = dynamic_cast<MeshSceneAdapter*>(job->Scene());
    auto* window = scene != nullptr
                       ? qobject_cast<CPolyModelWnd*>(scene->ImageWindow().ImageWidget())
                       : nullptr;
    if (window == nullptr) {
        return 0;
    }
    const QImage picture = window->CaptureImage();
    if (picture.isNull()) {
        return 0;
    }
    image = RgbImageFromQImage(picture);
    return 1;
}

namespace {

constexpr char kMsgExportBusy[] =
    "The exporting function is disallowed when the rendering proccess active";

// A window exists while it is alive and not closed: closing a plot or graph window only hides it.
bool Exists(const QWidget* window)
{
    // isHidden is true only for a widget that is hidden itself, unlike !isVisible, so a window
    // inside a hidden parent still counts as existing.
    return window != nullptr && !window->isHidden();
}

// Success is judged on the converted picture: one without width or height returns 0, and
// ExportImage then saves nothing.
int FromQImage(const QImage& captured, RgbImage& image)
{
    image = RgbImageFromQImage(captured);
    return image.width > 0 && image.height > 0 ? 1 : 0;
}

}  // namespace

// The IExportTargets behind both the dialog and the film command. It owns nothing: the render
// module is a reference, and the animation's frames and film are plain pointers that SetAnimation
// replaces.
class CExportModule::ModuleTargets : public IExportTargets
{
public:
    explicit ModuleTargets(CRenderModule& render) : m_render(render) {}

    bool FrameJobRendered() override
    {
        const CPolygonizedModelJob* job = m_render.FrameJob();
        return job != nullptr && job->IsRendered();
    }
    bool GraphWindowExists() override { return Exists(m_render.GraphWindow()); }
    bool PlotWindowExists() override { return Exists(m_render.PlotWindow()); }

    // Tests the window again although GraphWindowExists may just have said yes, so a call on its
    // own is also answered with 0 when the window is closed.
    int CaptureGraphWindow(RgbImage& image) override
    {
        CGraph3DWnd* graph = m_render.GraphWindow();
        return Exists(graph) ? FromQImage(graph->CaptureImage(), image) : 0;
    }
    int CapturePlotWindow(RgbImage& image) override
    {
        CPlot2DWnd* plot = m_render.PlotWindow();
        return Exists(plot) ? FromQImage(plot->CaptureImage(), image) : 0;
    }
    int CaptureFrameJob(RgbImage& image) override
    {
        // The mesh view is captured even while the user has hidden it: it still holds the scene.
        CPolyModelWnd* mesh = m_render.MeshWindow();
        if (!FrameJobRendered() || mesh == nullptr) {
            return 0;
        }
        return FromQImage(mesh->CaptureImage(), image);
    }

    bool RayTracedImageExists() override
    {
        const CRayTraceWnd* window = m_render.RayTraceWindow();
        return window != nullptr && window->HasImage();
    }
    int CaptureRayTracedImage(RgbImage& image) override
    {
        const CRayTraceWnd* window = m_render.RayTraceWindow();
        return window != nullptr && window->HasImage() ? FromQImage(window->Image(), image) : 0;
    }

    // Without frames the count is 0, so the loops over time points in the logic and the film code
    // never run and that source stays disabled.
    int TimePointCount() override { return frames != nullptr ? frames->TimePointCount() : 0; }
    bool TimePointRendered(int index) override
    {
        return frames != nullptr && frames->TimePointRendered(index);
    }
    int CaptureTimePoint(int index, RgbImage& image) override
    {
        return frames != nullptr ? frames->CaptureTimePoint(index, image) : 0;
    }

    bool FilmReady() override { return film != nullptr && film->FilmReady() != 0; }
    int CopyFilm(const std::string& path) override
    {
        return film != nullptr ? film->CopyTo(path) : 0;
    }

    // Polygonizes the job's model copy afresh instead of reading the mesh view, so it needs no
    // window. The file is written only if the meshes were built; message stays local, and the
    // caller learns just success or failure.
    int WriteFrameMesh(const std::string& path, ExportMeshKind kind) override
    {
        const CPolygonizedModelJob* job = m_render.FrameJob();
        if (job == nullptr || !job->IsRendered() || job->ModelCopy() == nullptr) {
            return 0;
        }
        // The same frame and times as the render (the single frame: frame 0, default times).
        std::vector<ExportObjectMesh> meshes;
        const char* message = nullptr;
        return BuildExportMeshes(*job->ModelCopy(), job->FrameNumber(),
                                 static_cast<float>(job->T1()), static_cast<float>(job->T2()),
                                 static_cast<float>(job->T3()), meshes, message) &&
               WriteExportMeshes(path, kind, meshes, message, nullptr);
    }

    IExportFrames* frames = nullptr;
    CFilmTempFile* film = nullptr;

private:
    CRenderModule& m_render;
};

CExportModule::CExportModule(CRenderModule& render)
    : m_targets(std::make_unique<ModuleTargets>(render))
{
}

// Defined here because unique_ptr needs the complete ModuleTargets to delete it, and the header
// only declares that class.
CExportModule::~CExportModule() = default;

IExportTargets& CExportModule::Targets()
{
    return *m_targets;
}

// Both pointers are replaced on each call, so passing null for one resets it even if the other is
// still wanted.
void CExportModule::SetAnimation(IExportFrames* frames, CFilmTempFile* film)
{
    m_targets->frames = frames;
    m_targets->film = film;
}

void CExportModule::Install(ModuleHost& host)
{
    m_host = &host;
    // The handlers capture this, so they must not be called once the module is destroyed.
    host.SetCommandHandler(kCmdRunExport, [this] { OnExport(); });
    host.SetCommandHandler(kCmdRunFramesToAvi, [this] { OnCompileFrames(); });
}

// Dropping the host is what turns the commands off: both handlers test it first and return, so a
// command that still arrives has no effect.
void CExportModule::Uninstall()
{
    m_host = nullptr;
}

void CExportModule::OnExport()
{
    if (m_host == nullptr) {
        return;
    }
    if (!m_host->Process().renderProcess.IsIdle()) {
        m_host->Msg().Ask(kMsgExportBusy, MsgIcon::kWarning, MsgButtons::kOk);
        return;
    }
    // The dialog lives on the stack, so a runner must not keep its reference after returning.
    CExportDlg dialog(*m_targets, m_host->Msg(), m_host->Chooser(), m_host->Frame());
    if (m_runner) {
        m_runner(dialog);
    } else {
        dialog.exec();
    }
}

void CExportModule::OnCompileFrames()
{
    if (m_host == nullptr) {
        return;
    }
    QuarvelProcess& p = m_host->Process();
    // Without the animation's film file the module was given none: the process's own is the one
    // View > Animation plays.
    CFilmTempFile& film = m_targets->film != nullptr ? *m_targets->film : p.filmFile;
    // The idle state is passed on instead of being tested here, because CompileFramesToAvi answers
    // for models that are not solid before it looks at it.
    CompileFramesToAvi(p.model, p.renderProcess.IsIdle(), *m_targets, film, m_host->Msg());
    // Done whatever the result, since the film can be ready even after a failed compile.
    m_host->UpdateCommandUI();  // View > Animation follows the film-ready flag
}

}  // namespace quarvel
