// The export module: Run > "&Export to ..." and its dialog (CExportDlg), and Run > "Compile
// Frames to &AVI", which makes the film of a polygonized animation from its rendered frames. It
// reaches the rendered results through the render module (the single-frame job with its mesh view,
// the Render Frame plot and graph windows), and the animation's frames and film through the two
// seams below, which the animation supplies; without them those two sources stay disabled.
#pragma once

#include <functional>
#include <memory>

#include "app/ui/module/module.h"
#include "output/ui/export/export_logic.h"

namespace quarvel {

class CExportDlg;
class CFilmTempFile;
class CRenderModule;

// The frames of a polygonized animation: the points of the time curve and the render job of
// each. index is 0-based. User-interface thread.
class IExportFrames
{
public:
    virtual ~IExportFrames() = default;
    virtual int TimePointCount() = 0;
    virtual bool TimePointRendered(int index) = 0;
    // The frame's picture; 0, image empty, when it cannot be had.
    virtual int CaptureTimePoint(int index, RgbImage& image) = 0;
};

class CTimeCurve;

// The frames of the time curve's polygonized animation, as the export reaches them: each point's
// job, its rendered state and its mesh window's picture.
class CTimeCurveExportFrames : public IExportFrames
{
public:
    explicit CTimeCurveExportFrames(CTimeCurve& curve) : m_curve(curve) {}
    int TimePointCount() override;
    bool TimePointRendered(int index) override;
    int CaptureTimePoint(int index, RgbImage& image) override;

private:
    CTimeCurve& m_curve;
};

class CExportModule : public IModule
{
public:
    explicit CExportModule(CRenderModule& render);
    ~CExportModule() override;

    void Install(ModuleHost& host) override;
    void Uninstall() override;

    // The animation's frames and the film's temporary file (either may be null); they must
    // outlive the module's use of them or be reset first.
    void SetAnimation(IExportFrames* frames, CFilmTempFile* film);

    // Run > "&Export to ...": refuses while a render runs ("The exporting function is disallowed
    // when the rendering proccess active"), else runs the dialog modally.
    void OnExport();
    // Run > "Compile Frames to &AVI" (CompileFramesToAvi over the animation's frames and film).
    void OnCompileFrames();
    // Replaces the dialog's modal run, for tests: runner gets the open dialog and returns when
    // done with it.
    void SetDialogRunner(std::function<void(CExportDlg&)> runner) { m_runner = std::move(runner); }

    // What the dialog reaches (also for tests).
    IExportTargets& Targets();

private:
    class ModuleTargets;

    ModuleHost* m_host = nullptr;
    std::unique_ptr<ModuleTargets> m_targets;
    std::function<void(CExportDlg&)> m_runner;
};

}  // namespace quarvel
