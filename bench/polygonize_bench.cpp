// Polygonizing a torus joined to a ball (R-function union) over [-10, 10]^3 at 64^3, 128^3 and
// 256^3 cells, with the time split into its two stages:
//   sampling   - the (n+1)^3 function values, through the model (EvaluateSolidPoint on a
//                prepared snapshot, i.e. the interpreter), compared with the same function
//                written in C++;
//   extraction - cell analysis, the walk and the filter, measured on the polygonizer fed from
//                a table of precomputed values, so that it costs no evaluation;
// and the whole run (Polygonize through the model) against the sum of the two.
// Prints cells per second and the ratios. A plain main: each figure is the best of a few runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "lang/compiler.h"
#include "model/model.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/polygonizer.h"

namespace {

using namespace quarvel;

const char kSource[] =
    "torusball(x[3], a[0])\n"
    "{\n"
    "  torus = 4 - (sqrt(x[1]^2 + x[2]^2) - 5)^2 - x[3]^2;\n"
    "  ball = 9 - (x[1] - 5)^2 - x[2]^2 - (x[3] - 1)^2;\n"
    "  torusball = torus | ball;\n"
    "}\n";

// The same function in C++, in single precision as the interpreter computes it. With ALPHA 0 the
// union is the R-disjunction f + g + sqrt(f^2 + g^2).
float Native(float x, float y, float z)
{
    const float q = std::sqrt(x * x + y * y) - 5.0f;
    const float torus = 4.0f - q * q - z * z;
    const float ball = 9.0f - (x - 5.0f) * (x - 5.0f) - y * y - (z - 1.0f) * (z - 1.0f);
    return torus + ball + std::sqrt(torus * torus + ball * ball);
}

double Seconds(const std::function<void()>& body, int repeats)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Visits the grid points in the polygonizer's order of planes, rows and columns.
template <typename F>
double SampleGrid(int n, F value)
{
    const double step = 20.0 / n;
    double sum = 0;
    double z = -10;
    for (int k = 0; k <= n; ++k, z += step) {
        double y = -10;
        for (int j = 0; j <= n; ++j, y += step) {
            double x = -10;
            for (int i = 0; i <= n; ++i, x += step) {
                sum += value(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
            }
        }
    }
    return sum;
}

struct Table
{
    int n;
    std::vector<float> values;  // (n+1)^3, x fastest
    std::size_t next = 0;       // the polygonizer asks in a fixed order: replay it
    std::vector<std::size_t> order;
};

long long g_polygons = 0;

void CountPolygon(void*, const double*, const double*, const double*, int)
{
    ++g_polygons;
}

float Replay(void* context, float, float, float)
{
    Table& t = *static_cast<Table*>(context);
    return t.values[t.next++];
}

float Record(void* context, float x, float y, float z)
{
    Table& t = *static_cast<Table*>(context);
    const float v = Native(x, y, z);
    t.values.push_back(v);
    return v;
}

}  // namespace

int main()
{
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(kSource, objects, errors, nullptr) || !errors.empty()) {
        std::fprintf(stderr, "the benchmark source does not compile: %s\n",
                     errors.empty() ? "?" : errors.front().message);
        return 1;
    }
    CModel model;
    CModelObject* object = model.AddCompiledObject("torusball", "bench", *objects.front());
    if (object == nullptr) {
        return 1;
    }
    std::printf("%-6s %12s %12s %8s %12s %12s %12s %8s %10s\n", "cells", "native/s", "model/s",
                "ratio", "extract/s", "whole/s", "sum/s", "ratio", "polygons");
    {
        // Warm up the caches and the clock before the first measured size.
        CModelPtr warm = model.Snapshot();
        if (warm && warm->PrepareRender(0, 0, 0, 0)) {
            const CEvalSlot& slot = warm->evalSlots.front();
            volatile double sink = SampleGrid(
                48, [&](float x, float y, float z) { return EvaluateSolidPoint(slot, x, y, z); });
            (void)sink;
            warm->FinishRender();
        }
    }
    for (int n : {64, 128, 256}) {
        std::fill(object->gridLines, object->gridLines + 3, n);
        CModelPtr snapshot = model.Snapshot();
        if (!snapshot || !snapshot->PrepareRender(0, 0, 0, 0)) {
            return 1;
        }
        const CEvalSlot& slot = snapshot->evalSlots.front();
        const int repeats = n >= 256 ? 2 : 3;
        volatile double sink = 0;

        const double native = Seconds([&] { sink = sink + SampleGrid(n, Native); }, repeats);
        const double sampled = Seconds(
            [&] {
                sink = sink + SampleGrid(n, [&](float x, float y, float z) {
                           return EvaluateSolidPoint(slot, x, y, z);
                       });
            },
            repeats);

        // The values in the polygonizer's own order of requests, then the polygonizer alone.
        Table table{n, {}, 0, {}};
        table.values.reserve(static_cast<std::size_t>(n + 1) * (n + 1) * (n + 1));
        Polygonizer p;
        PolygonizerSetup(p, -10, 10, -10, 10, -10, 10, n, n, n, CountPolygon, Record, nullptr,
                         &table);
        Polygonize(p);
        p.value = Replay;
        const double extract = Seconds(
            [&] {
                table.next = 0;
                g_polygons = 0;
                Polygonize(p);
            },
            repeats);
        const long long polygons = g_polygons;

        const double whole = Seconds(
            [&] {
                g_polygons = 0;
                PolygonizeModelObject(*snapshot, 0, CountPolygon, nullptr, nullptr);
            },
            repeats);
        snapshot->FinishRender();

        const double cells = double(n) * n * n;
        std::printf("%-6d %12.3g %12.3g %8.1f %12.3g %12.3g %12.3g %8.2f %10lld\n", n,
                    cells / native, cells / sampled, sampled / native, cells / extract,
                    cells / whole, cells / (sampled + extract), whole / (sampled + extract),
                    polygons);
    }
    std::printf(
        "native/s, model/s: cells per second of sampling alone (C++ function, interpreter through "
        "the model);\nratio: model sampling time over native. extract/s: the polygonizer on "
        "precomputed values.\nwhole/s: the whole run through the model; sum/s and ratio: against "
        "sampling plus extraction.\n");
    return 0;
}
