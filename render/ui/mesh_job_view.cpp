/*
 * Builds a window for a polygonized model job and hands the job its observer and scene, returning
 * the window as a raw pointer.
 */
#include "render/ui/mesh_job_view.h"

namespace quarvel {

CPolyModelWnd* AttachMeshView(CPolygonizedModelJob& job, bool interactive,
                              CQueuedWindowObserver** observerOut)
{
    auto* window = new CPolyModelWnd();
    window->SetInteractive(interactive);
    auto scene =
        std::make_unique<MeshSceneAdapter>(std::make_unique<MeshImageWindow>(window), window);
    auto observer = std::make_unique<CQueuedWindowObserver>(scene->ImageWindow(), true);
    // The raw pointer must be read before the move below leaves observer null.
    if (observerOut != nullptr) {
        *observerOut = observer.get();
    }
    job.AttachView(std::move(observer), std::move(scene));
    return window;
}

}  // namespace quarvel
