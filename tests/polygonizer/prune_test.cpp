// Pruning: the polygon stream, its order and the progress calls of a pruned run are those of the
// plain sweep, byte for byte, at any thread count, for every example and for objects that give
// NaN, fail or loop; only the count of sampled points goes down, and not at all for an object
// whose bounds are unknown.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "lang/interval.h"
#include "model/model.h"
#include "model/prepared_model.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/polygonizer.h"

namespace quarvel {
namespace {

void StreamPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    std::string& s = *static_cast<std::string*>(context);
    s.push_back(static_cast<char>('0' + n));
    for (int i = 0; i < n; ++i) {
        for (const double* v : {x + i, y + i, z + i}) {
            s.append(reinterpret_cast<const char*>(v), sizeof(double));
        }
    }
}

void StreamProgress(void* context, int slice)
{
    *static_cast<std::string*>(context) += "S" + std::to_string(slice) + ";";
}

struct Result
{
    std::string stream;
    long long sampled = -1;
};

// The first object of source over box at n^3 cells (n + 2 cells along y, so that the two counts
// differ), through a prepared model.
class ObjectRun
{
public:
    ObjectRun(const std::string& source, const CSpaceBox& box, int n)
    {
        CompileErrorList errors;
        m_ok = CompileProgram(source.c_str(), m_objects, errors, nullptr) && errors.empty() &&
               !m_objects.empty();
        if (!m_ok) {
            return;
        }
        CModelObject* object =
            m_model.AddCompiledObject(m_objects.front()->name, "test", *m_objects.front());
        m_ok = object != nullptr;
        if (!m_ok) {
            return;
        }
        object->gridLines[0] = n;
        object->gridLines[1] = n + 2;
        object->gridLines[2] = n;
        object->ownSpace = box;
        object->useOwnSpace = 1;
        m_ok = m_prepared.Prepare(m_model, 0, 0, 0, 0) == 1;
    }

    bool Ok() const { return m_ok; }
    const CompiledObject& Compiled() const { return *m_objects.front(); }
    CModelObject& Object() { return *m_model.objects.front(); }

    Result Polygonize(int threads, bool rows, bool prune)
    {
        Result r;
        PolygonizeOptions options{threads, rows};
        options.prune = prune;
        options.sampledPoints = &r.sampled;
        EXPECT_EQ(
            PolygonizeModelObject(m_prepared, 0, StreamPolygon, StreamProgress, &r.stream, options),
            1);
        return r;
    }

    long long GridPoints()
    {
        const int* g = Object().gridLines;
        return static_cast<long long>(g[0] + 1) * (g[1] + 1) * (g[2] + 1);
    }

private:
    CompiledObjectList m_objects;
    CModel m_model;
    CPreparedModel m_prepared;  // after the model: released first
    bool m_ok = false;
};

// The plain sweep against pruned runs on one and several threads, point by point and by rows.
// Returns the points the one-thread pruned run sampled.
long long ExpectSameStreams(ObjectRun& run)
{
    const Result plain = run.Polygonize(1, false, false);
    EXPECT_EQ(plain.sampled, run.GridPoints());
    long long sampled = -1;
    for (int threads : {1, 3}) {
        for (bool rows : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (rows ? " threads, rows" : " threads"));
            const Result pruned = run.Polygonize(threads, rows, true);
            EXPECT_TRUE(pruned.stream == plain.stream);
            if (threads == 1 && !rows) {
                sampled = pruned.sampled;
            } else {
                EXPECT_EQ(pruned.sampled, sampled);  // the same map whatever the sampling
            }
        }
    }
    return sampled;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Prune, EveryExampleGivesThePlainSweepsPolygons)
{
    const CSpaceBox space{-10, -10, -10, 10, 10, 10};
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/examples")) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".qv" || file.rfind("error_", 0) == 0) {
            continue;
        }
        SCOPED_TRACE(file);
        ObjectRun run(ReadFile(entry.path()), space, 40);
        ASSERT_TRUE(run.Ok());
        const long long sampled = ExpectSameStreams(run);
        if (HasIntervalForm(run.Compiled())) {
            // Every example with bounds skips some blocks, even on this coarse grid.
            EXPECT_LT(sampled, run.GridPoints());
        } else {
            EXPECT_EQ(sampled, run.GridPoints());
        }
        ++count;
    }
    EXPECT_GT(count, 10);
}

TEST(Prune, PlainSweepsPolygonsForHardObjects)
{
    struct Case
    {
        const char* name;
        const char* source;
        int pruned;  // 1: fewer than half the points are sampled, 0: all of them, -1: any number
    };
    const Case cases[] = {
        {"torus and ball",
         "f(x[3],a[0]){ torus = 4 - (sqrt(x[1]^2 + x[2]^2) - 5)^2 - x[3]^2;\n"
         " ball = 9 - (x[1] - 5)^2 - x[2]^2 - (x[3] - 1)^2; f = torus | ball; }",
         1},
        {"conditions and a fixed loop",
         "f(x[3],a[0]){ s = 0; i = 1; while i <= 3 loop s = s + x[i]^2; i = i + 1; endloop;\n"
         " if x[1] > 0.3 then r = 30 - s; else r = 20 - s - x[2]; endif; f = r; }",
         1},
        {"fails on a plane and outside a ball",
         "f(x[3],a[0]){ f = sqrt(60 - x[1]^2 - x[2]^2 - x[3]^2) - 4 + 1 / x[3]; }", -1},
        {"NaN beyond a sphere (infinity minus infinity)",
         "f(x[3],a[0]){ r = x[1]^2 + x[2]^2 + x[3]^2; big = exp(r); f = (big - big) + 25 - r; }",
         -1},
        {"a loop whose count follows the point",
         "f(x[3],a[0]){ s = 0; while s < x[1]^2 + x[2]^2 + x[3]^2 loop s = s + 7; endloop;\n"
         " f = 40 - s; }",
         1},
        {"a long loop whose count follows the point",
         "f(x[3],a[0]){ s = 0; while s < 50 * (x[1] + 11) loop s = s + 1; endloop;\n"
         " f = s - 500; }",
         0},
        {"a surface through the faces of blocks", "f(x[3],a[0]){ f = x[1] - 5 + 0 * x[2]; }", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRun run(c.source, CSpaceBox{-10, -10, -10, 10, 10, 10}, 40);
        ASSERT_TRUE(run.Ok());
        const long long sampled = ExpectSameStreams(run);
        if (c.pruned == 1) {
            EXPECT_LT(sampled, run.GridPoints() / 2);
        } else if (c.pruned == 0) {
            EXPECT_EQ(sampled, run.GridPoints());
        }
    }
}

// A built-in whose bounds are unknown everywhere (its sharpness varies with the point): the
// object is polygonized unpruned. The switch of the object and of the run keep the plain sweep
// too.
TEST(Prune, UnknownBoundsAndSwitchesKeepThePlainSweep)
{
    ObjectRun noise(
        "f(x[3],a[0]){ array c[3], s[1]; c = [0, 0, 0]; s[1] = x[1];\n"
        " f = qvconvpoint(x, c, s, 0) + 30 - x[1]^2 - x[2]^2 - x[3]^2; }",
        CSpaceBox{-10, -10, -10, 10, 10, 10}, 24);
    ASSERT_TRUE(noise.Ok());
    EXPECT_EQ(ExpectSameStreams(noise), noise.GridPoints());

    ObjectRun ball("f(x[3],a[0]){ f = 9 - x[1]^2 - x[2]^2 - x[3]^2; }",
                   CSpaceBox{-10, -10, -10, 10, 10, 10}, 40);
    ASSERT_TRUE(ball.Ok());
    EXPECT_LT(ball.Polygonize(1, true, true).sampled, ball.GridPoints() / 4);
    EXPECT_EQ(ball.Polygonize(2, true, false).sampled, ball.GridPoints());
    ball.Object().prunePolygonize = 0;
    EXPECT_EQ(ball.Polygonize(2, true, true).sampled, ball.GridPoints());
}

// Two balls far apart along z on a grid whose z count is no multiple of the block size: layers of
// blocks with nothing to sample between them and a short last layer, on thread counts that do
// and do not divide the work evenly.
TEST(Prune, SeparateShapesOnRaggedGridsGiveThePlainStream)
{
    ObjectRun run(
        "f(x[3],a[0]){ f = (4 - x[1]^2 - x[2]^2 - (x[3] + 6)^2) |"
        " (2 - (x[1] - 1)^2 - x[2]^2 - (x[3] - 7)^2); }",
        CSpaceBox{-10, -10, -10, 10, 10, 10}, 43);
    ASSERT_TRUE(run.Ok());
    const Result plain = run.Polygonize(1, true, false);
    const Result one = run.Polygonize(1, true, true);
    EXPECT_TRUE(one.stream == plain.stream);
    EXPECT_LT(one.sampled, run.GridPoints() / 4);
    for (int threads : {2, 3, 8, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Result pruned = run.Polygonize(threads, true, true);
        EXPECT_TRUE(pruned.stream == plain.stream);
        EXPECT_EQ(pruned.sampled, one.sampled);
    }
}

// A plain function whose surface is many planes x = const, 16 cells apart, on a grid large enough
// for the threaded sweep to run with pruning: the box callback bounds cos exactly (and widens a
// little), so every second column of blocks is proven.
constexpr double kWave = 2.0 * 3.14159265358979323846 / 32.0;

float Planes(void*, float x, float, float)
{
    return static_cast<float>(std::cos(kWave * x + 0.3));
}

void PlanesRow(void* context, const float* x, float y, float z, int n, float* values)
{
    for (int i = 0; i < n; ++i) {
        values[i] = Planes(context, x[i], y, z);
    }
}

int PlanesBox(void*, const float* lo, const float* hi, double& valueLo, double& valueHi)
{
    const double a = kWave * lo[0] + 0.3;
    const double b = kWave * hi[0] + 0.3;
    const double pi = 3.14159265358979323846;
    valueLo = std::min(std::cos(a), std::cos(b));
    valueHi = std::max(std::cos(a), std::cos(b));
    if (std::floor(b / (2 * pi)) > std::floor(a / (2 * pi)) || b - a >= 2 * pi) {
        valueHi = 1.0;  // a maximum at 2 k pi inside
    }
    if (std::floor((b - pi) / (2 * pi)) > std::floor((a - pi) / (2 * pi)) || b - a >= 2 * pi) {
        valueLo = -1.0;  // a minimum at pi + 2 k pi inside
    }
    valueLo -= 1e-6;
    valueHi += 1e-6;
    return 1;
}

TEST(Prune, ThreadedSweepWithPruningGivesThePlainStream)
{
    const int n = 208;
    const auto run = [&](bool prune, int threads) {
        Result r;
        Polygonizer p;
        PolygonizerSetup(p, 0, n, 0, n, 0, n, n, n, n, StreamPolygon, Planes, StreamProgress,
                         &r.stream);
        p.row = PlanesRow;
        std::vector<void*> contexts(static_cast<std::size_t>(threads), nullptr);
        p.threads = threads;
        p.workerContexts = contexts.data();
        p.box = prune ? PlanesBox : nullptr;
        p.sampledPoints = &r.sampled;
        EXPECT_EQ(Polygonize(p), 1);
        return r;
    };
    const Result plain = run(false, 1);
    const long long points = static_cast<long long>(n + 1) * (n + 1) * (n + 1);
    EXPECT_EQ(plain.sampled, points);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const Result pruned = run(true, threads);
        EXPECT_TRUE(pruned.stream == plain.stream);
        EXPECT_LT(pruned.sampled, points * 3 / 4);
        EXPECT_GT(pruned.sampled, points / 4);
    }
}

// A stop request raised by the progress call of slice `at`: a pruned threaded run returns 0
// after giving exactly the plain stream up to that call.
struct StopAt
{
    std::string stream;
    std::atomic<bool> stop{false};
    int at = 0;
};

void StopAtPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    StreamPolygon(&static_cast<StopAt*>(context)->stream, x, y, z, n);
}

void StopAtProgress(void* context, int slice)
{
    StopAt& s = *static_cast<StopAt*>(context);
    StreamProgress(&s.stream, slice);
    if (slice == s.at) {
        s.stop.store(true);
    }
}

TEST(Prune, StopRequestEndsAThreadedPrunedRunAtTheNextSlice)
{
    const int n = 208;
    std::string plain;
    {
        Polygonizer p;
        PolygonizerSetup(p, 0, n, 0, n, 0, n, n, n, n, StreamPolygon, Planes, StreamProgress,
                         &plain);
        ASSERT_EQ(Polygonize(p), 1);
    }
    for (int at : {1, 8, 9, 100, n - 1}) {
        SCOPED_TRACE("stop at slice " + std::to_string(at));
        StopAt s;
        s.at = at;
        Polygonizer p;
        PolygonizerSetup(p, 0, n, 0, n, 0, n, n, n, n, StopAtPolygon, Planes, StopAtProgress, &s);
        p.row = PlanesRow;
        std::vector<void*> contexts(4, nullptr);
        p.threads = 4;
        p.workerContexts = contexts.data();
        p.box = PlanesBox;
        p.stop = &s.stop;
        EXPECT_EQ(Polygonize(p), 0);
        std::string mark = "S";
        mark += std::to_string(at) + ";";
        const std::size_t end = plain.find(mark);
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(s.stream == plain.substr(0, end + mark.size()));
    }
}

}  // namespace
}  // namespace quarvel
