// Polygonizing on several threads and sampling slice rows: the polygon stream, its order, the
// progress calls and the points sampled are those of the one-thread, point-by-point run, byte for
// byte, on plain functions and on compiled objects (with conditions and loops, failures at some
// points, calls and built-ins that write into x).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lang/compiler.h"
#include "model/model.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/polygonizer.h"

namespace quarvel {
namespace {

// Everything the caller's callbacks see, as bytes: each polygon's count and coordinates, each
// progress call; and whether any of them came from another thread.
struct Stream
{
    std::string bytes;
    std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;

    void Note() { otherThread = otherThread || std::this_thread::get_id() != caller; }
};

void StreamPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    Stream& s = *static_cast<Stream*>(context);
    s.Note();
    s.bytes.push_back(static_cast<char>('0' + n));
    for (int i = 0; i < n; ++i) {
        for (const double* v : {x + i, y + i, z + i}) {
            s.bytes.append(reinterpret_cast<const char*>(v), sizeof(double));
        }
    }
}

void StreamProgress(void* context, int slice)
{
    Stream& s = *static_cast<Stream*>(context);
    s.Note();
    s.bytes += "S" + std::to_string(slice) + ";";
}

// A plain function sampled by several threads: each worker records the points it was asked for.
struct Worker
{
    std::vector<std::array<float, 3>> points;
};

float Blobs(float x, float y, float z)
{
    return 1.2f - std::min(x * x + y * y + z * z, (x - 0.9f) * (x - 0.9f) + y * y + z * z * 0.5f) +
           0.1f * std::sin(7.0f * x * y);
}

float WorkerValue(void* context, float x, float y, float z)
{
    static_cast<Worker*>(context)->points.push_back({x, y, z});
    return Blobs(x, y, z);
}

void WorkerRow(void* context, const float* x, float y, float z, int n, float* values)
{
    for (int i = 0; i < n; ++i) {
        values[i] = WorkerValue(context, x[i], y, z);
    }
}

struct PlainRun
{
    Stream stream;
    std::vector<std::array<float, 3>> points;  // of all workers, sorted
    int result = -1;
};

PlainRun RunPlain(int nx, int ny, int nz, int threads, bool rows)
{
    PlainRun run;
    std::vector<Worker> workers(static_cast<size_t>(threads));
    std::vector<void*> contexts;
    for (Worker& w : workers) {
        contexts.push_back(&w);
    }
    Polygonizer p;
    PolygonizerSetup(p, -1.5, 2.0, -1.25, 1.5, -1.0, 1.1, nx, ny, nz, StreamPolygon, WorkerValue,
                     StreamProgress, &run.stream);
    if (rows) {
        p.row = WorkerRow;
    }
    p.threads = threads;
    p.workerContexts = contexts.data();
    run.result = Polygonize(p);
    for (const Worker& w : workers) {
        run.points.insert(run.points.end(), w.points.begin(), w.points.end());
    }
    std::sort(run.points.begin(), run.points.end());
    return run;
}

TEST(ParallelPolygonize, PlainFunctionSameStreamAndPointsOnAnyThreadCount)
{
    struct Grid
    {
        int nx, ny, nz;
    };
    // Slices that do not divide into chunks evenly, the fewest slices a threaded run takes, one
    // slice (always on one thread), and more threads than slices.
    const Grid grids[] = {{9, 7, 23}, {5, 6, 2}, {4, 4, 1}, {3, 2, 40}, {16, 16, 65}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + "x" + std::to_string(g.ny) + "x" +
                     std::to_string(g.nz));
        const PlainRun base = RunPlain(g.nx, g.ny, g.nz, 1, false);
        ASSERT_EQ(base.result, 1);
        ASSERT_EQ(base.points.size(), size_t(g.nx + 1) * (g.ny + 1) * (g.nz + 1));
        EXPECT_NE(base.stream.bytes.find('3'), std::string::npos) << "the grid cuts no surface";
        for (int threads : {1, 2, 3, 8, 64}) {
            for (bool rows : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + (rows ? " threads, rows" : " threads"));
                const PlainRun run = RunPlain(g.nx, g.ny, g.nz, threads, rows);
                EXPECT_EQ(run.result, 1);
                EXPECT_TRUE(run.stream.bytes == base.stream.bytes);
                EXPECT_FALSE(run.stream.otherThread);
                EXPECT_TRUE(run.points == base.points) << "each grid point once, as on one thread";
            }
        }
    }
}

// A stop request raised from the progress call of slice 5: the run returns 0 after exactly the
// polygons and progress calls of slices 1..5, whatever the thread count; a request that is never
// raised leaves the run as it was.
struct StoppingStream
{
    Stream stream;
    std::atomic<bool> stop{false};
    int stopAfter = 0;
};

void StoppingPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    StreamPolygon(&static_cast<StoppingStream*>(context)->stream, x, y, z, n);
}

void StoppingProgress(void* context, int slice)
{
    StoppingStream& s = *static_cast<StoppingStream*>(context);
    StreamProgress(&s.stream, slice);
    if (slice == s.stopAfter) {
        s.stop.store(true);
    }
}

TEST(ParallelPolygonize, StopRequestEndsTheRunAfterTheSliceItCameIn)
{
    const int nx = 9, ny = 7, nz = 40;
    const PlainRun base = RunPlain(nx, ny, nz, 1, false);
    ASSERT_EQ(base.result, 1);
    const std::string prefix = base.stream.bytes.substr(0, base.stream.bytes.find("S5;") + 3);
    for (int threads : {1, 2, 8}) {
        for (int stopAfter : {0, 5}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop after " +
                         std::to_string(stopAfter));
            std::vector<Worker> workers(static_cast<size_t>(threads));
            std::vector<void*> contexts;
            for (Worker& w : workers) {
                contexts.push_back(&w);
            }
            StoppingStream s;
            s.stopAfter = stopAfter;
            Polygonizer p;
            PolygonizerSetup(p, -1.5, 2.0, -1.25, 1.5, -1.0, 1.1, nx, ny, nz, StoppingPolygon,
                             WorkerValue, StoppingProgress, &s);
            p.threads = threads;
            p.workerContexts = contexts.data();
            p.stop = &s.stop;
            const int result = Polygonize(p);
            if (stopAfter == 0) {
                EXPECT_EQ(result, 1);
                EXPECT_TRUE(s.stream.bytes == base.stream.bytes);
                continue;
            }
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(s.stream.bytes == prefix) << "polygons and progress up to slice 5 only";
            size_t sampled = 0;
            for (const Worker& w : workers) {
                sampled += w.points.size();
            }
            // One thread samples the planes of slices 1..5 only; workers may have run ahead
            // by the chunks in flight, never further.
            if (threads == 1) {
                EXPECT_EQ(sampled, size_t(nx + 1) * (ny + 1) * 6);
            } else {
                EXPECT_LE(sampled, base.points.size());
            }
        }
    }
    // Through the model's options as well.
    StoppingStream s;
    s.stop.store(true);
    CompiledObjectList objects;
    CompileErrorList errors;
    ASSERT_TRUE(CompileProgram("f(x[3],a[0]){ f = 4 - x[1]^2 - x[2]^2 - x[3]^2; }", objects, errors,
                               nullptr));
    CModel model;
    ASSERT_NE(model.AddCompiledObject("f", "test", *objects.back()), nullptr);
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
    PolygonizeOptions options{2, true};
    options.stop = &s.stop;
    EXPECT_EQ(PolygonizeModelObject(prepared, 0, StoppingPolygon, StoppingProgress, &s, options),
              0);
    EXPECT_TRUE(s.stream.bytes.empty());
}

// Compiled objects through the model, with every combination of thread count and sampling.
TEST(ParallelPolygonize, ModelObjectsSameStreamOnAnyThreadCountAndSampling)
{
    struct Shape
    {
        const char* name;
        const char* source;  // the last object is polygonized over [-3, 3]^3
    };
    const Shape shapes[] = {
        {"torus and ball",
         "f(x[3],a[0]){ torus = 1 - (sqrt(x[1]^2 + x[2]^2) - 1.6)^2 - x[3]^2;\n"
         " ball = 1.2 - (x[1] - 1.5)^2 - x[2]^2 - (x[3] - 0.3)^2; f = torus | ball; }"},
        {"if and while",
         "f(x[3],a[0]){ s = 0; i = 1; while i <= 3 loop s = s + x[i]^2; i = i + 1; endloop;\n"
         " if x[1] > 0.3 then r = 4 - s; else r = 2.5 - s - x[2]; endif; f = r; }"},
        {"fails outside a ball",
         "f(x[3],a[0]){ f = sqrt(6 - x[1]^2 - x[2]^2 - x[3]^2) - 1 + 1 / x[3]; }"},
        {"calls and built-ins writing into x",
         "g(x[3],a[0]){ g = 2 - x[1]^2 - x[2]^2 - x[3]^2; }\n"
         "f(x[3],a[0]){ array c[3]; c = [0, 0.5, 0]; s = qvsphere(x, c, 1.5);\n"
         " t = qvshift3d(x, 1, 0, 0); f = s | g(x, a); }"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        CompiledObjectList objects;
        CompileErrorList errors;
        ASSERT_TRUE(CompileProgram(shape.source, objects, errors, nullptr) && errors.empty())
            << (errors.empty() ? "" : errors.front().message);
        CModel model;
        CModelObject* object =
            model.AddCompiledObject(objects.back()->name, "test", *objects.back());
        ASSERT_NE(object, nullptr);
        object->gridLines[0] = 14;
        object->gridLines[1] = 11;
        object->gridLines[2] = 19;
        object->ownSpace = CSpaceBox{-3, -3, -3, 3, 3, 3};
        object->useOwnSpace = 1;
        CPreparedModel prepared;
        ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);

        Stream base;
        ASSERT_EQ(PolygonizeModelObject(prepared, 0, StreamPolygon, StreamProgress, &base,
                                        PolygonizeOptions{1, false}),
                  1);
        EXPECT_NE(base.bytes.find('3'), std::string::npos) << "the grid cuts no surface";
        for (int threads : {1, 2, 8}) {
            for (bool rows : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + (rows ? " threads, rows" : " threads"));
                Stream s;
                EXPECT_EQ(PolygonizeModelObject(prepared, 0, StreamPolygon, StreamProgress, &s,
                                                PolygonizeOptions{threads, rows}),
                          1);
                EXPECT_TRUE(s.bytes == base.bytes);
                EXPECT_FALSE(s.otherThread);
            }
        }
    }
}

// The row sampler against the point sampler on one slot: permuted axes, two axes on one cell, a
// built-in that rewrites a[], failures and values that must be made finite, over rows longer
// than one pass of the row evaluator.
TEST(ParallelPolygonize, RowSamplersGiveThePointSamplersValues)
{
    struct Case
    {
        const char* name;
        const char* source;
        int axes[3];  // entries of X, Y, Z
    };
    const Case cases[] = {
        {"permuted axes", "f(x[3],a[1]){ f = x[1] + 10*x[2] + 100*x[3] - a[1]; }", {2, 0, 1}},
        {"X and Y on one cell", "f(x[3],a[1]){ f = x[1] - 3*x[2] + a[1]*x[3]; }", {0, 0, 2}},
        {"a[] rewritten by a built-in",
         "f(x[3],a[3]){ r = qvshift3d(a, x[1], 1, 1); f = a[1] * x[2] + r; }",
         {0, 1, 2}},
        {"failures, NaN and infinity",
         "f(x[3],a[1]){ if x[1] > 0.5 then r = 1 / (x[2] - 0.25); else r = sqrt(x[3]); endif;\n"
         " f = r * 1e38 * (x[1] - 1); }",
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledObjectList objects;
        CompileErrorList errors;
        ASSERT_TRUE(CompileProgram(c.source, objects, errors, nullptr) && errors.empty())
            << (errors.empty() ? "" : errors.front().message);
        CModel model;
        CModelObject* object = model.AddCompiledObject("f", "test", *objects.back());
        ASSERT_NE(object, nullptr);
        object->coordAssign.xAxisIndex = c.axes[0];
        object->coordAssign.yAxisIndex = c.axes[1];
        object->coordAssign.zAxisIndex = c.axes[2];
        object->paramAssign.SetValue(0, 0.75f);
        CPreparedModel prepared;
        ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
        CEvalWorkspace workspace;
        ASSERT_EQ(workspace.Init(prepared.Slot(0)), 1);
        ASSERT_TRUE(workspace.HasRows());
        const int n = 2 * kRowWidth + 45;
        std::vector<float> x(n), values(n);
        std::vector<int> ok(n);
        for (int i = 0; i < n; ++i) {
            x[i] = -1.0f + 0.0125f * static_cast<float>(i);
        }
        for (float y : {-0.5f, 0.25f, 1.5f}) {
            EvaluateSolidRow(workspace, x.data(), y, 0.5f - y, n, values.data(), ok.data());
            int failed = 0;
            for (int i = 0; i < n; ++i) {
                int pointOk = -1;
                const float v = EvaluateSolidPoint(prepared.Slot(0), x[i], y, 0.5f - y, &pointOk);
                failed += pointOk == 0;
                ASSERT_EQ(ok[i], pointOk) << "point " << i;
                ASSERT_EQ(std::memcmp(&v, &values[i], sizeof v), 0)
                    << "point " << i << ": " << v << " by point, " << values[i] << " by row";
            }
            if (std::string(c.name).find("failures") != std::string::npos && y == 0.25f) {
                EXPECT_GT(failed, 0);
            }
        }
        // Points of their own (the ray tracer's batches): every coordinate varies.
        std::vector<float> ys(n), zs(n);
        for (int i = 0; i < n; ++i) {
            ys[i] = 1.5f - 0.01f * static_cast<float>(i);
            zs[i] = 0.003f * static_cast<float>(i % 97) - 0.1f;
        }
        EvaluateSolidPoints(workspace, x.data(), ys.data(), zs.data(), n, values.data(), ok.data());
        for (int i = 0; i < n; ++i) {
            int pointOk = -1;
            const float v = EvaluateSolidPoint(prepared.Slot(0), x[i], ys[i], zs[i], &pointOk);
            ASSERT_EQ(ok[i], pointOk) << "point " << i;
            ASSERT_EQ(std::memcmp(&v, &values[i], sizeof v), 0) << "point " << i;
        }
    }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// An object whose loop never ends stops the run early, on any thread count and sampling, and
// says so; the caller's own stop is not mistaken for it.
TEST(ParallelPolygonize, EndlessLoopStopsTheRunEarly)
{
    CompiledObjectList objects;
    CompileErrorList errors;
    ASSERT_TRUE(CompileProgram("f(x[3],a[0]){ while x[1] < 100 loop endloop; f = 1; }", objects,
                               errors, nullptr) &&
                errors.empty());
    CModel model;
    CModelObject* object = model.AddCompiledObject("f", "test", *objects.back());
    ASSERT_NE(object, nullptr);
    // Rows of 41 points: one row of endless points is enough to stop.
    object->gridLines[0] = 40;
    object->gridLines[1] = 2;
    object->gridLines[2] = 2;
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        Stream s;
        bool endless = false;
        PolygonizeOptions options{threads, true};
        options.endlessLoop = &endless;
        EXPECT_EQ(PolygonizeModelObject(prepared, 0, StreamPolygon, StreamProgress, &s, options),
                  0);
        EXPECT_TRUE(endless);
        EXPECT_EQ(s.bytes.find('3'), std::string::npos);
    }
    std::atomic<bool> stop{true};
    bool endless = true;
    PolygonizeOptions options{1, true};
    options.stop = &stop;
    options.endlessLoop = &endless;
    Stream s;
    EXPECT_EQ(PolygonizeModelObject(prepared, 0, StreamPolygon, StreamProgress, &s, options), 0);
    EXPECT_FALSE(endless);
}

// The default thread count times the function, except one that can loop: timing an endless
// loop would cost the statement budget at every timed point, so such a function keeps the rule
// by grid (and this test would not end). A given count is taken as it is; the rest stays within
// one thread and one per processor.
TEST(ParallelPolygonize, DefaultThreadCountsNeverTimeALoop)
{
    struct Case
    {
        const char* source;
        int cells;
    };
    const Case cases[] = {
        {"f(x[3],a[0]){ while x[1] < 100 loop endloop; f = 1; }", 40},
        {"f(x[3],a[0]){ f = 1 - x[1]^2 - x[2]^2 - x[3]^2; }", 2},
        {"f(x[3],a[0]){ f = 1 - x[1]^2 - x[2]^2 - x[3]^2; }", 4000},
    };
    const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CompiledObjectList objects;
        CompileErrorList errors;
        ASSERT_TRUE(CompileProgram(c.source, objects, errors, nullptr) && errors.empty());
        CModel model;
        CModelObject* object = model.AddCompiledObject("f", "test", *objects.back());
        ASSERT_NE(object, nullptr);
        std::fill(object->gridLines, object->gridLines + 3, c.cells);
        CPreparedModel prepared;
        ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
        const CSpaceBox& box = PolygonizeBox(model, *object);
        PolygonizeOptions given{5, true};
        EXPECT_EQ(PolygonizeThreads(given, *object, prepared.Slot(0), box), 5);
        const PolygonizeOptions automatic{0, true};
        const int threads = PolygonizeThreads(automatic, *object, prepared.Slot(0), box);
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, machine);
        if (c.cells <= 40) {
            EXPECT_EQ(threads, PolygonizeThreads(automatic, *object)) << "a small grid or a loop";
        }
        // Counts beyond any that a run accepts (the model itself takes any int) still give a
        // count, without the product of the three overflowing.
        std::fill(object->gridLines, object->gridLines + 3, std::numeric_limits<int>::max());
        EXPECT_EQ(PolygonizeThreads(automatic, *object), machine);
    }
}

}  // namespace
}  // namespace quarvel
