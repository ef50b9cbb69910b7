// What one paint of the 3D function graph costs on the CPU: the scene of a paraboloid sampled
// through the model's surface evaluator (prepared once per scene) point by point and by lines
// through the row evaluator, at grid counts 25 (the default), 64, 128 and 256 (the largest the
// graph draws), against the same scene with a native C++ function, which leaves the axes, labels
// and the grid bookkeeping. Prints milliseconds per scene (best of several passes) and the
// ratios model / native. The replay of the quads into OpenGL comes on top and depends on the
// driver.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "graph3d/graph3d_scene.h"
#include "lang/compiler.h"
#include "model/model.h"

namespace {

using namespace quarvel;

constexpr int kPasses = 5;

double BestMilliseconds(const CGraph3DSetup& setup, const SurfaceFunction& f,
                        const SurfaceRowFunction& row = {})
{
    double best = 1e300;
    for (int pass = 0; pass < kPasses; ++pass) {
        CGraph3DScene scene;
        const auto start = std::chrono::steady_clock::now();
        BuildGraph3DScene(setup, IdentityMatrix(), f, scene, row);
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}

}  // namespace

int main()
{
    CompiledObjectList objects;
    CompileErrorList errors;
    const char* source = "f(x[2], a[0]) { f = x[1]*x[1] + x[2]*x[2]; }";
    if (!CompileProgram(source, objects, errors, nullptr) || !errors.empty()) {
        std::fprintf(stderr, "does not compile\n");
        return 1;
    }
    CModel model;
    CModelObject* object =
        model.AddCompiledObject("f", "bench.qv", *FindCompiledObject(objects, "f"));
    if (object == nullptr) {
        return 1;
    }
    const SurfaceFunction native = [](double a1, double a2, int& ok) {
        ok = 1;
        return static_cast<float>(a1 * a1 + a2 * a2);
    };
    std::printf("%6s %10s %12s %12s %12s %8s %8s\n", "grid", "quads", "points ms", "rows ms",
                "native ms", "points", "rows");
    for (const int grid : {25, 64, 128, 256}) {
        object->gridLines[0] = object->gridLines[1] = grid;
        CGraph3DSetup setup;
        if (!SetUpGraph3D(model, nullptr, 1, setup, nullptr)) {
            return 1;
        }
        const SurfaceFunctions f = ModelSurfaceFunctions(model, setup, nullptr, 1);
        const double m = BestMilliseconds(setup, f.point);
        const double r = BestMilliseconds(setup, f.point, f.row);
        const double n = BestMilliseconds(setup, native);
        const long long quads = 1LL * (2 * grid - 1) * (2 * grid - 1);
        std::printf("%6d %10lld %12.2f %12.2f %12.2f %8.1f %8.1f\n", grid, quads, m, r, n, m / n,
                    r / n);
    }
    return 0;
}
