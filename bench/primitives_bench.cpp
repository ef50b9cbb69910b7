// Evaluations per second of objects dominated by one costly built-in: a blobby object of 20 blobs
// (20 exponentials per point), a convolution mesh of 50 triangles (about 10 arc tangents and 3
// square roots per triangle) and the twisted, tapered bar of examples/ (two deformations and a
// box). Each object is compiled from source and run through EvaluateObject at points that sweep a
// grid across the object, as the polygonizer would.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "lang/evaluator.h"

namespace {

using namespace quarvel;

std::string List(const std::vector<float>& values)
{
    std::string out = "[";
    char buffer[32];
    for (size_t i = 0; i < values.size(); ++i) {
        // Array initialisations take unsigned numbers with an optional sign in front.
        std::snprintf(buffer, sizeof buffer, "%s%.4f", i ? ", " : "", values[i]);
        out += buffer;
    }
    return out + "]";
}

// 20 blobs on a helix of radius 4 and height 8.
std::string BlobbySource()
{
    std::vector<float> xc, yc, zc, a, b;
    for (int i = 0; i < 20; ++i) {
        const float t = 0.6f * static_cast<float>(i);
        xc.push_back(4 * std::cos(t));
        yc.push_back(4 * std::sin(t));
        zc.push_back(-4 + 0.4f * static_cast<float>(i));
        a.push_back(1.5f);
        b.push_back(1);
    }
    return "blobs(x[3], a[0])\n{\n  array xc[20], yc[20], zc[20], sa[20], sb[20];\n"
           "  xc = " +
           List(xc) + ";\n  yc = " + List(yc) + ";\n  zc = " + List(zc) + ";\n  sa = " + List(a) +
           ";\n  sb = " + List(b) + ";\n  blobs = qvblobby(x, xc, yc, zc, sa, sb, 0.3);\n}\n";
}

// A wavy sheet of 5 x 5 quads (36 vertices, 50 triangles) over [-5, 5]².
std::string MeshSource()
{
    std::vector<float> v, tri, s;
    for (int j = 0; j <= 5; ++j) {
        for (int i = 0; i <= 5; ++i) {
            const float x = -5 + 2.0f * static_cast<float>(i);
            const float y = -5 + 2.0f * static_cast<float>(j);
            v.insert(v.end(), {x, y, std::sin(0.5f * x) * std::cos(0.5f * y)});
        }
    }
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            const float k = static_cast<float>(j * 6 + i + 1);  // vertex numbers from 1
            tri.insert(tri.end(), {k, k + 1, k + 7, k, k + 7, k + 6});
            s.insert(s.end(), {1, 1});
        }
    }
    return "sheet(x[3], a[0])\n{\n  array v[108], tri[150], s[50];\n  v = " + List(v) +
           ";\n  tri = " + List(tri) + ";\n  s = " + List(s) +
           ";\n  sheet = qvconvmesh(x, v, tri, s, 1);\n}\n";
}

std::string FileSource(const char* relative)
{
    std::ifstream in(std::string(QUARVEL_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void RunObject(benchmark::State& state, const std::string& source)
{
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(source.c_str(), objects, errors, nullptr) || !errors.empty() ||
        objects.empty()) {
        state.SkipWithError(errors.empty() ? "no object compiled" : errors.front().message);
        return;
    }
    const CompiledObject& object = *objects.front();
    const size_t cells = static_cast<size_t>(object.frameSize + object.calleeFrameNeed);
    std::vector<float> frame(cells);
    std::vector<int> unset(cells);
    // A 32³ grid over [-8, 8]³, visited in polygonizer order.
    const int n = 32;
    std::vector<float> points;
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                points.insert(points.end(), {-8 + 16.0f * i / (n - 1), -8 + 16.0f * j / (n - 1),
                                             -8 + 16.0f * k / (n - 1)});
            }
        }
    }
    size_t next = 0;
    float sum = 0;
    for (auto _ : state) {
        frame[0] = points[next];
        frame[1] = points[next + 1];
        frame[2] = points[next + 2];
        next = next + 3 == points.size() ? 0 : next + 3;
        float value = 0;
        RunError error;
        if (!EvaluateObject(object, frame.data(), unset.data(), value, error)) {
            state.SkipWithError(error.message);
            return;
        }
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_Blobby20(benchmark::State& state)
{
    RunObject(state, BlobbySource());
}
BENCHMARK(BM_Blobby20);

void BM_ConvMesh50(benchmark::State& state)
{
    RunObject(state, MeshSource());
}
BENCHMARK(BM_ConvMesh50);

void BM_TwistedTaperedBar(benchmark::State& state)
{
    RunObject(state, FileSource("examples/twisted_bar.qv"));
}
BENCHMARK(BM_TwistedTaperedBar);

}  // namespace

BENCHMARK_MAIN();
