// The polygonized model view, drawn off screen with its OpenGL renderer (EGL, no display; with
// LIBGL_ALWAYS_SOFTWARE=1 the software rasterizer):
//   turning   - frames per second while the world frame turns a little before every frame
//               (RotateWorld, as a left drag does), with a mesh of about a million triangles
//               uploaded once into vertex buffers; and the one upload itself;
//   goblet    - examples/goblet.qv from the prepared model to the first finished frame
//               (CreateScene, BuildScene with the polygonizer on all threads, Render and
//               glFinish), at 64^3 and 256^3 cells, split into build and first frame.
// A plain main. With an argument N, polygonizes on N threads.
#include <GL/gl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "lang/compiler.h"
#include "meshview/poly_scene.h"
#include "meshview/ui/gl_renderer.h"
#include "meshview/ui/offscreen.h"
#include "model/model.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

class FixedWindow : public ISceneWindow
{
public:
    int ClientWidth() const override { return 640; }
    int ClientHeight() const override { return 480; }
    bool DeviceReady() const override { return true; }
    int PresentFrame() override { return 1; }
    void AttachScene(PolyScene*) override {}
};

bool MakeModel(const std::string& source, int grid, CModel& model, CPreparedModel& prepared)
{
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
    o->gridLines[0] = o->gridLines[1] = o->gridLines[2] = grid;
    return prepared.Prepare(model, 0, 0, 0, 0) == 1;
}

void Turning(int threads)
{
    // A ball of radius 8 over [-10, 10]^3 at 290^3 cells gives about a million triangles drawn
    // (each polygon once each way round, so half of them face the camera).
    CModel model;
    CPreparedModel prepared;
    if (!MakeModel("ball(x[3],a[0]){ ball = 64 - x[1]^2 - x[2]^2 - x[3]^2; }", 290, model,
                   prepared)) {
        return;
    }
    FixedWindow window;
    PolyScene scene;
    SceneBuildControl control;
    control.threads = threads;
    if (!scene.CreateScene(&window, &prepared) || !scene.BuildScene(control)) {
        std::fprintf(stderr, "build failed\n");
        return;
    }
    OffscreenGl gl;
    if (!gl.Open(640, 480)) {
        std::fprintf(stderr, "no context: %s\n", gl.Message());
        return;
    }
    GlRenderer renderer;
    Clock::time_point t0 = Clock::now();
    scene.Render(renderer, 640, 480);
    glFinish();
    const double first = Seconds(t0);
    const double triangles = static_cast<double>(renderer.TriangleCount());
    int frames = 0;
    t0 = Clock::now();
    while (Seconds(t0) < 4.0 || frames < 5) {
        scene.RotateWorld(8, 3, 0, 0);
        scene.Render(renderer, 640, 480);
        glFinish();
        ++frames;
    }
    const double seconds = Seconds(t0);
    std::printf("turning: %.0f triangles (%.0f facing the camera), 640 x 480\n", triangles,
                triangles / 2);
    std::printf("  first frame (upload + draw): %.3f s\n", first);
    std::printf("  turning: %d frames in %.2f s = %.1f frames/s (%.0f ms a frame)\n", frames,
                seconds, frames / seconds, 1000 * seconds / frames);
    renderer.ReleaseGl();
}

void Goblet(int grid, int threads)
{
    std::ifstream in(std::string(QUARVEL_SOURCE_DIR) + "/examples/goblet.qv");
    std::stringstream text;
    text << in.rdbuf();
    CModel model;
    CPreparedModel prepared;
    if (!MakeModel(text.str(), grid, model, prepared)) {
        return;
    }
    OffscreenGl gl;
    if (!gl.Open(320, 240)) {
        std::fprintf(stderr, "no context: %s\n", gl.Message());
        return;
    }
    double best[3] = {1e30, 1e30, 1e30};
    std::size_t triangles = 0;
    for (int run = 0; run < (grid <= 64 ? 5 : 2); ++run) {
        FixedWindow window;
        PolyScene scene;
        GlRenderer renderer;
        const Clock::time_point t0 = Clock::now();
        SceneBuildControl control;
        control.threads = threads;
        if (!scene.CreateScene(&window, &prepared) || !scene.BuildScene(control)) {
            std::fprintf(stderr, "build failed\n");
            return;
        }
        const double built = Seconds(t0);
        const Clock::time_point t1 = Clock::now();
        scene.Render(renderer, 320, 240);
        glFinish();
        const double frame = Seconds(t1);
        const double total = Seconds(t0);
        triangles = renderer.TriangleCount();
        best[0] = std::min(best[0], built);
        best[1] = std::min(best[1], frame);
        best[2] = std::min(best[2], total);
        renderer.ReleaseGl();
    }
    std::printf("goblet %d^3: %zu triangles; build %.3f s + first frame %.3f s = %.3f s\n", grid,
                triangles, best[0], best[1], best[2]);
}

}  // namespace

int main(int argc, char** argv)
{
    const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
    Goblet(64, threads);
    Goblet(256, threads);
    Turning(threads);
    return 0;
}
