// The polygonized model view of a render job: the mesh window as the render observer sees it, and
// the scene adapter through which the render body drives PolyScene. Shared by the single-frame
// job of the render module and the frame jobs of animations.
#pragma once

#include <memory>

#include <QPointer>

#include "meshview/poly_scene.h"
#include "meshview/ui/poly_model_wnd.h"
#include "render/render_job.h"
#include "render/ui/queued_window_observer.h"

namespace quarvel {

// The mesh window as the render observer sees it. The widget belongs to the observer (which
// deletes it with the job's window); this adapter only looks at it.
class MeshImageWindow : public IImageWindow
{
public:
    explicit MeshImageWindow(CPolyModelWnd* window) : m_window(window) {}
    QWidget* ImageWidget() override { return m_window; }
    void ClearDragFlags() override
    {
        if (m_window) {
            m_window->ClearDragFlags();
        }
    }

private:
    QPointer<CPolyModelWnd> m_window;
};

// The polygonized model view's scene as the render body drives it. Owned by the job, freed
// before the job's window (the scene detaches from the window when it is released).
class MeshSceneAdapter : public IRenderScene
{
public:
    MeshSceneAdapter(std::unique_ptr<MeshImageWindow> imageWindow, CPolyModelWnd* window)
        : m_imageWindow(std::move(imageWindow)), m_window(window)
    {
    }
    ~MeshSceneAdapter() override { m_scene.ReleaseScene(); }

    int CreateScene(const CPreparedModel& prepared) override
    {
        return m_scene.CreateScene(m_window, &prepared);
    }
    int BuildScene(const CSceneBuild& build) override
    {
        SceneBuildControl control;
        control.step = build.step;
        control.stepContext = build.stepContext;
        control.stop = build.stop;
        control.endlessObject = build.endlessObject;
        control.threads = 0;  // one polygonizer thread per processor, inside the one worker
        control.rows = true;
        return m_scene.BuildScene(control);
    }
    int DrawFrame() override { return m_scene.DrawFrame(); }
    void ReleaseScene() override { m_scene.ReleaseScene(); }

    IImageWindow& ImageWindow() { return *m_imageWindow; }
    // The scene as built (for benchmarks and tests: the meshes a frame keeps).
    const PolyScene& Scene() const { return m_scene; }

private:
    // Declared first so that it outlives the scene and the observer that reads it.
    std::unique_ptr<MeshImageWindow> m_imageWindow;
    ISceneWindow* m_window;
    PolyScene m_scene;
};

// Gives job a new mesh window (no parent, hidden) and scene; the window belongs to the job's
// observer from now on. Returns the window and, when observer is given, the observer (for its
// progress signals).
CPolyModelWnd* AttachMeshView(CPolygonizedModelJob& job, bool interactive,
                              CQueuedWindowObserver** observer = nullptr);

}  // namespace quarvel
