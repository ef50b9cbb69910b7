// A polygonized animation of 30 frames, rendered as Render Animation renders it over all frames:
// the animation frames control's worker on the one render process, one frame job per time point,
// each polygonizing examples/torus_and_sphere.qv (its ball growing with T1) at 64^3 cells and
// keeping its mesh. Prints the time per frame and for the whole run, and what the kept frames
// cost in memory: the heap in use after the run against before it, per frame, split into the
// meshes' arrays (a vertex per corner of a polygon with its face's normal, the face turned round
// sharing them, 3 indices a triangle) and the rest (the job's model copy and scene), and compared
// with the same meshes welded (one vertex and one normal a position, 3 indices a triangle). No
// windows and no OpenGL: the shown frame's window and its uploaded buffers come on top in the
// modeller (a hidden frame's window holds no GL memory).
// A plain main. With an argument N, N frames instead of 30.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "lang/compiler.h"
#include "meshview/poly_scene.h"
#include "model/model.h"
#include "output/film.h"
#include "render/animation_frames.h"
#include "render/render_process.h"
#include "render/time_curve.h"
#include "sources/messenger.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

constexpr int kGrid = 64;

class ThreadRunner : public IRenderThreadRunner
{
public:
    ~ThreadRunner() override { Join(); }
    int BeginThread(std::function<void()> procedure) override
    {
        Join();
        m_thread = std::thread(std::move(procedure));
        return 1;
    }
    void Join() override
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::thread m_thread;
};

class NoWindow : public IRenderWindow
{
public:
    void Hide() override {}
    void Show() override {}
    void ClearDragFlags() override {}
    void PlaceClientArea(const CClientPlacement&) override {}
    void SetCaption(const std::string&) override {}
    void Progress(int) override {}
    void RenderEnded(bool) override {}
    void ScreenClientSize(int& width, int& height) const override
    {
        width = 1280;
        height = 1024;
    }
    bool IsShown() const override { return false; }
    CScreenPoint ClientOrigin() const override { return {}; }
};

// The scene of a frame: PolyScene without a window, as the modeller's scene adapter drives it.
class Scene : public IRenderScene
{
public:
    int CreateScene(const CPreparedModel& prepared) override
    {
        return scene.CreateScene(nullptr, &prepared);
    }
    int BuildScene(const CSceneBuild& build) override
    {
        SceneBuildControl control;
        control.step = build.step;
        control.stepContext = build.stepContext;
        control.stop = build.stop;
        return scene.BuildScene(control);
    }
    int DrawFrame() override { return scene.DrawFrame(); }
    void ReleaseScene() override { scene.ReleaseScene(); }
    PolyScene scene;
};

class Windows : public IAnimationWindows
{
public:
    void AttachJobView(CPolygonizedModelJob& job) override
    {
        job.AttachView(std::make_unique<NoWindow>(), std::make_unique<Scene>());
    }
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
    // The ball's radius follows the object's parameter a[1], which T1 drives.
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

struct MeshFacts
{
    std::size_t triangles = 0;     // as drawn: every polygon once each way round
    std::size_t arrayBytes = 0;    // positions, normals and indices as kept
    std::size_t vertices = 0;      // distinct positions
    std::size_t indexedBytes = 0;  // welded positions + normals, 3 x 4-byte indices a triangle
};

MeshFacts FactsOf(const PolyScene& scene)
{
    MeshFacts facts;
    for (const auto& mesh : scene.Meshes()) {
        if (!mesh) {
            continue;
        }
        facts.triangles += mesh->TriangleCount();
        facts.arrayBytes +=
            (mesh->positions.capacity() + mesh->normals.capacity()) * sizeof(float) +
            mesh->triangles.capacity() * sizeof(std::uint32_t) + mesh->fromBehind.capacity();
        std::map<std::tuple<float, float, float>, int> distinct;
        for (std::size_t i = 0; i + 2 < mesh->positions.size(); i += 3) {
            distinct.emplace(
                std::make_tuple(mesh->positions[i], mesh->positions[i + 1], mesh->positions[i + 2]),
                0);
        }
        facts.vertices += distinct.size();
        // Seen from one side, with one normal a vertex; both sides share the vertex buffer and
        // need the indices twice.
        facts.indexedBytes +=
            distinct.size() * 6 * sizeof(float) + mesh->TriangleCount() * 3 * sizeof(std::uint32_t);
    }
    return facts;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    CModel model;
    if (!MakeModel(model)) {
        return 1;
    }
    CTimeCurve curve;
    for (int k = 0; k < frames; ++k) {
        curve.Append(std::make_unique<TimePoint>(frames > 1 ? 1.5 * k / (frames - 1) : 0, 0, 0));
    }
    curve.SetAllFrames(1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quarvel-animation-bench-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);

    int rendered = 0;
    MeshFacts total;
    {
        CFilmTempFile film(folder.string());
        CRenderProcess process(std::make_unique<ThreadRunner>());
        SilentMessenger messenger;
        NoView view;
        Windows windows;
        const std::size_t heapBefore = HeapInUse();
        const long rssBefore = ResidentKiB();
        CAnimationFramesController controller(model, curve, process, film, messenger, view, windows,
                                              0);
        const Clock::time_point t0 = Clock::now();
        controller.Open();
        process.Wait();
        const double seconds = Seconds(t0);
        const std::size_t heapAfter = HeapInUse();
        const long rssAfter = ResidentKiB();

        for (int k = 1; k <= curve.Count(); ++k) {
            const TimePoint* point = curve.PointAt(k);
            auto* job =
                point->job ? dynamic_cast<CPolygonizedModelJob*>(point->job.get()) : nullptr;
            if (job == nullptr || !job->IsRendered()) {
                continue;
            }
            ++rendered;
            const MeshFacts f = FactsOf(static_cast<Scene*>(job->Scene())->scene);
            total.triangles += f.triangles;
            total.arrayBytes += f.arrayBytes;
            total.vertices += f.vertices;
            total.indexedBytes += f.indexedBytes;
        }
        const double kept = static_cast<double>(heapAfter) - static_cast<double>(heapBefore);
        const double n = rendered > 0 ? rendered : 1;
        constexpr double kMiB = 1024.0 * 1024.0;
        std::printf(
            "animation: %d of %d frames rendered at %d^3, %.2f s (%.0f ms a frame, "
            "%u threads)\n",
            rendered, frames, kGrid, seconds, 1000 * seconds / n,
            std::thread::hardware_concurrency());
        std::printf("  kept: heap %+.1f MiB (%.2f MiB a frame), resident %+.1f MiB\n", kept / kMiB,
                    kept / n / kMiB, (rssAfter - rssBefore) / 1024.0);
        std::printf("  a frame: %.0f triangles drawn, %.0f distinct vertices\n",
                    total.triangles / n, total.vertices / n);
        std::printf("    mesh arrays (vertices with face normals + indices): %.2f MiB\n",
                    total.arrayBytes / n / kMiB);
        std::printf("    rest (model copy, scene frames, job): %.2f MiB\n",
                    (kept - static_cast<double>(total.arrayBytes)) / n / kMiB);
        std::printf(
            "    the same mesh welded (vertex + index buffers): %.2f MiB; kept / welded "
            "= %.1f\n",
            total.indexedBytes / n / kMiB, kept / static_cast<double>(total.indexedBytes));
        controller.Close();
        curve.DropJobs();
    }
    std::filesystem::remove_all(folder);
    return rendered == frames ? 0 : 1;
}
