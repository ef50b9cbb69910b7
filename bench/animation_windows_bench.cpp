// What the frames of a polygonized animation cost in the modeller itself: the same 30-frame
// animation as animation_bench (examples/torus_and_sphere.qv, its ball growing with T1, 64^3
// cells), but each frame job with its mesh window as the animation module gives it (shown while
// it renders, then hidden; a hidden window frees its vertex buffers and picture). Prints the time
// for the run and, per frame, the heap and the resident memory the kept frames hold, against the
// kept meshes' arrays alone and the triangles still uploaded (the shown frame's). Needs a display
// (Xvfb will do; set LIBGL_ALWAYS_SOFTWARE=1 for the software rasterizer, whose buffers live in
// the heap).
// A plain main. With an argument N, N frames instead of 30; a second and third set the image
// size (640 x 480).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include "lang/compiler.h"
#include "model/model.h"
#include "output/film.h"
#include "render/animation_frames.h"
#include "render/time_curve.h"
#include "render/ui/mesh_job_view.h"
#include "render/ui/qt_render_runner.h"
#include "sources/messenger.h"

namespace {

using namespace quarvel;

constexpr int kGrid = 64;

class Windows : public IAnimationWindows
{
public:
    void AttachJobView(CPolygonizedModelJob& job) override { AttachMeshView(job, false); }
    std::unique_ptr<IFrameWindow> CreateFrameWindow(int) override { return nullptr; }
};

class NoView : public IAnimationFramesView
{
public:
    void SetLabels(const CAnimationLabels&) override {}
    void ShowNavigation(bool) override {}
};

class SilentMessenger : public Messenger
{
public:
    int AskCaptioned(const std::string&, const std::string& text, MsgIcon, MsgButtons) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return kAnswerOk;
    }
};

std::size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool MakeModel(CModel& model)
{
    std::ifstream in(std::string(QUARVEL_SOURCE_DIR) + "/examples/torus_and_sphere.qv");
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    const std::string header = "torus_and_sphere(x[3], a[0])";
    const std::string ball = "ball = 3^2";
    const auto h = source.find(header);
    const auto b = source.find(ball);
    if (h == std::string::npos || b == std::string::npos) {
        std::fprintf(stderr, "examples/torus_and_sphere.qv is not the one this bench knows\n");
        return false;
    }
    source.replace(b, ball.size(), "ball = (3 + a[1])^2");
    source.replace(h, header.size(), "torus_and_sphere(x[3], a[1])");
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(source.c_str(), objects, errors, nullptr) || !errors.empty()) {
        std::fprintf(stderr, "compile error\n");
        return false;
    }
    CModelObject* o = model.AddCompiledObject(objects[0]->name, "bench", *objects[0]);
    if (o == nullptr) {
        return false;
    }
    o->gridLines[0] = o->gridLines[1] = o->gridLines[2] = kGrid;
    o->paramAssign.SetKind(0, AssignT1);
    return true;
}

// Runs the event loop for ms milliseconds, or until done() holds.
template <typename Done>
void Spin(int ms, Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    CModel model;
    if (!MakeModel(model)) {
        return 1;
    }
    const int width = argc > 3 ? std::max(1, std::atoi(argv[2])) : 640;
    const int height = argc > 3 ? std::max(1, std::atoi(argv[3])) : 480;
    model.polygonizeImageSize = {width, height};
    CTimeCurve curve;
    for (int k = 0; k < frames; ++k) {
        curve.Append(std::make_unique<TimePoint>(frames > 1 ? 1.5 * k / (frames - 1) : 0, 0, 0));
    }
    curve.SetAllFrames(1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quarvel-animation-windows-bench-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);
    int rendered = 0;
    {
        CFilmTempFile film(folder.string());
        CRenderProcess process(std::make_unique<CQtRenderRunner>());
        SilentMessenger messenger;
        NoView view;
        Windows windows;
        Spin(200, [] { return false; });  // the toolkit settles before the first measure
        const std::size_t heapBefore = HeapInUse();
        const long rssBefore = ResidentKiB();
        CAnimationFramesController controller(model, curve, process, film, messenger, view, windows,
                                              0);
        QElapsedTimer timer;
        timer.start();
        controller.Open();
        Spin(600000, [&] { return process.IsIdle(); });
        Spin(500, [] { return false; });  // the last frame's paint and upload
        const double seconds = timer.elapsed() / 1000.0;
        const std::size_t heapAfter = HeapInUse();
        const long rssAfter = ResidentKiB();

        std::size_t arrayBytes = 0;
        std::size_t uploaded = 0;
        for (int k = 1; k <= curve.Count(); ++k) {
            auto* job = dynamic_cast<CPolygonizedModelJob*>(curve.PointAt(k)->job.get());
            if (job == nullptr || !job->IsRendered()) {
                continue;
            }
            ++rendered;
            auto* scene = dynamic_cast<MeshSceneAdapter*>(job->Scene());
            auto* window = scene != nullptr
                               ? qobject_cast<CPolyModelWnd*>(scene->ImageWindow().ImageWidget())
                               : nullptr;
            if (window != nullptr) {
                uploaded += window->UploadedTriangles();
            }
            if (scene != nullptr) {
                for (const auto& mesh : scene->Scene().Meshes()) {
                    arrayBytes += (mesh->positions.size() + mesh->normals.size()) * sizeof(float) +
                                  mesh->triangles.size() * sizeof(std::uint32_t) +
                                  mesh->fromBehind.size();
                }
            }
        }
        const double n = rendered > 0 ? rendered : 1;
        constexpr double kMiB = 1024.0 * 1024.0;
        const double heap = static_cast<double>(heapAfter) - static_cast<double>(heapBefore);
        std::printf(
            "animation with windows: %d of %d frames at %d^3, %d x %d, %.2f s (%.0f ms "
            "a frame)\n",
            rendered, frames, kGrid, width, height, seconds, 1000 * seconds / n);
        std::printf(
            "  kept a frame: heap %.2f MiB, resident %.2f MiB; its mesh arrays %.2f MiB; "
            "%zu triangles uploaded in all\n",
            heap / n / kMiB, (rssAfter - rssBefore) / 1024.0 / n, arrayBytes / n / kMiB, uploaded);
        controller.Close();
        process.Wait();
        curve.DropJobs();
        Spin(100, [] { return false; });
    }
    std::filesystem::remove_all(folder);
    return rendered == frames ? 0 : 1;
}
