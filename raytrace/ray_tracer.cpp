#include "raytrace/ray_tracer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "meshview/poly_scene.h"
#include "meshview/scene_placement.h"
#include "model/model.h"
#include "model/prepared_model.h"
#include "polygonizer/model_polygonize.h"

namespace quarvel {

namespace {

const char kNoModelText[] = "There is no prepared model to trace";
const char kNoSolidText[] = "The model has no solid object to trace";
const char kImageSizeText[] = "The ray tracing image size must be from 1 to 8192 on each side";
const char kMemoryText[] = "Out of memory while ray tracing";
const char kEndlessText[] =
    "An object's loop does not end: the statement budget ran out at 32 of its points";
static_assert(kEndlessLoopPoints == 32, "the message names the count");

// The gradient estimate samples the box on a grid of this many points per axis.
constexpr int kGradientSamples = 33;
// The estimate is the largest sampled slope times this factor: the samples see only some of the
// box, and a bound that is too small lets rays step over thin parts.
constexpr float kGradientSafety = 2.0f;
constexpr float kMinGradient = 0.1f;

// The bound of |grad f| a ray may assume. With autoMaxGradient set it is estimated: the function
// on a grid of kGradientSamples^3 points over the box, in each grid cell the largest slope along
// each axis over the cell's four edges on that axis, the cell's slope the length of those three;
// a cell's bound is the largest slope of the cells around it (3 x 3 x 3) times kGradientSafety,
// and a ray in that cell steps at most one cell edge, so each step stays where its bound was
// measured. The global bound is the largest over the box. A cell with a
// failed sample near it uses the global bound; no sample at all, the object's maxGradient.
// Bounds are never below 0.1. The estimate sees only what the grid sees: detail finer than a
// cell may be steeper, so a user who knows a bound should turn the estimate off and give it.
struct GradientField
{
    float global = kMinGradient;
    // Per cell, x fastest; empty: the global bound everywhere.
    std::vector<float> local;
    // Per cell, the cell's own slope times kGradientSafety (the global bound where a sample of
    // the cell failed): the bound of a step that stays inside the cell.
    std::vector<float> own;
    CSpaceBox box;
    double cell[3] = {1, 1, 1};  // cell edges, model units
    double smallestCell = 1;
    // The estimate ended early: the object's statement budget ran out at kEndlessLoopPoints
    // samples, or a stop was requested.
    bool endless = false;
    bool stopped = false;
};

constexpr int kGradientCells = kGradientSamples - 1;

void EstimateGradients(const CPreparedModel& prepared, int k, GradientField& field,
                       long long* evaluations, int threads = 1,
                       const std::atomic<bool>* stop = nullptr)
{
    field = GradientField();
    const CModel* model = prepared.Model();
    if (model == nullptr || k < 0 || k >= prepared.Count() || k >= model->Count()) {
        return;
    }
    const CModelObject& object = *model->objects[static_cast<std::size_t>(k)];
    const float given = std::isfinite(object.maxGradient)
                            ? std::max(object.maxGradient, kMinGradient)
                            : kMinGradient;
    field.global = given;
    if (!object.autoMaxGradient) {
        return;
    }
    const CSpaceBox& b = PolygonizeBox(*model, object);
    constexpr int n = kGradientSamples;
    constexpr int c = kGradientCells;
    const double h[3] = {(double(b.xmax) - b.xmin) / c, (double(b.ymax) - b.ymin) / c,
                         (double(b.zmax) - b.zmin) / c};
    const std::size_t points = static_cast<std::size_t>(n) * n * n;
    std::vector<float> xs(points), ys(points), zs(points), v(points);
    std::vector<int> ok(points), endless(points);
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const std::size_t i = (static_cast<std::size_t>(z) * n + y) * n + x;
                xs[i] = static_cast<float>(b.xmin + x * h[0]);
                ys[i] = static_cast<float>(b.ymin + y * h[1]);
                zs[i] = static_cast<float>(b.zmin + z * h[2]);
            }
        }
    }
    // Rows of samples taken in turn by `threads` threads, each with a workspace of its own. An
    // object whose loop does not end, or a stop request, ends the estimate at once instead of
    // after every sample has run out the statement budget.
    // The first kSmallRows rows are of 8 samples: a row whose lanes all run out of statements costs
    // about as much as its lanes one by one, so small first rows find such an object soon.
    constexpr std::size_t kSmallRow = 8, kSmallRows = 64;
    auto rowOf = [&](std::size_t item, std::size_t& start, std::size_t& count) {
        if (item < kSmallRows) {
            start = item * kSmallRow;
            count = kSmallRow;
        } else {
            start = kSmallRows * kSmallRow + (item - kSmallRows) * kRowWidth;
            count = kRowWidth;
        }
        count = start < points ? std::min(count, points - start) : 0;
    };
    std::atomic<std::size_t> nextRow{0};
    std::atomic<long long> sampled{0};
    std::atomic<long long> endlessPoints{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> noWorkspace{false};
    auto sample = [&] {
        CEvalWorkspace space;
        if (!space.Init(prepared.Slot(k))) {
            noWorkspace = true;
            return;
        }
        for (;;) {
            std::size_t start = 0, rowCount = 0;
            rowOf(nextRow.fetch_add(1), start, rowCount);
            if (rowCount == 0 || quit.load()) {
                return;
            }
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                quit = true;
                return;
            }
            const int m = static_cast<int>(rowCount);
            EvaluateSolidPoints(space, xs.data() + start, ys.data() + start, zs.data() + start, m,
                                v.data() + start, ok.data() + start, endless.data() + start);
            sampled += m;
            long long count = 0;
            for (int i = 0; i < m; ++i) {
                count += endless[start + static_cast<std::size_t>(i)];
            }
            if (count > 0 && endlessPoints.fetch_add(count) + count >= kEndlessLoopPoints) {
                quit = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(sample);
        } catch (const std::system_error&) {
            break;  // fewer threads share the rows
        }
    }
    sample();
    for (std::thread& t : pool) {
        t.join();
    }
    if (evaluations != nullptr) {
        *evaluations += sampled.load();
    }
    if (endlessPoints.load() >= kEndlessLoopPoints) {
        field.endless = true;
        return;
    }
    if (quit.load()) {
        field.stopped = true;
        return;
    }
    if (noWorkspace.load()) {
        return;  // the object's own bound
    }
    // Each cell's slope; -1 where a sample failed or a slope is not finite.
    std::vector<double> slope(static_cast<std::size_t>(c) * c * c, -1.0);
    double largest = -1;
    auto at = [&](int x, int y, int z) { return (static_cast<std::size_t>(z) * n + y) * n + x; };
    for (int z = 0; z < c; ++z) {
        for (int y = 0; y < c; ++y) {
            for (int x = 0; x < c; ++x) {
                bool good = true;
                double g[3] = {0, 0, 0};
                for (int e = 0; e < 4 && good; ++e) {
                    const int p = e & 1, q = e >> 1;
                    const std::size_t edges[3][2] = {
                        {at(x, y + p, z + q), at(x + 1, y + p, z + q)},
                        {at(x + p, y, z + q), at(x + p, y + 1, z + q)},
                        {at(x + p, y + q, z), at(x + p, y + q, z + 1)}};
                    for (int a = 0; a < 3; ++a) {
                        const std::size_t i0 = edges[a][0], i1 = edges[a][1];
                        if (!ok[i0] || !ok[i1]) {
                            good = false;
                            break;
                        }
                        if (h[a] > 0) {
                            g[a] = std::max(g[a], std::fabs(double(v[i1]) - v[i0]) / h[a]);
                        }
                    }
                }
                const double length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
                if (good && std::isfinite(length)) {
                    slope[(static_cast<std::size_t>(z) * c + y) * c + x] = length;
                    largest = std::max(largest, length);
                }
            }
        }
    }
    if (largest < 0) {
        return;  // nothing evaluated: the object's own bound
    }
    auto bound = [](double g) {
        return static_cast<float>(std::clamp(g * kGradientSafety, double(kMinGradient), 3.0e38));
    };
    field.global = bound(largest);
    if (!(h[0] > 0 && h[1] > 0 && h[2] > 0)) {
        return;  // a flat box: one bound for all of it
    }
    field.box = b;
    std::copy(h, h + 3, field.cell);
    field.smallestCell = std::min({h[0], h[1], h[2]});
    field.local.assign(slope.size(), field.global);
    field.own.assign(slope.size(), field.global);
    for (std::size_t i = 0; i < slope.size(); ++i) {
        if (slope[i] >= 0) {
            field.own[i] = bound(slope[i]);
        }
    }
    for (int z = 0; z < c; ++z) {
        for (int y = 0; y < c; ++y) {
            for (int x = 0; x < c; ++x) {
                double g = 0;
                bool failed = false;
                for (int dz = -1; dz <= 1; ++dz) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int X = x + dx, Y = y + dy, Z = z + dz;
                            if (X < 0 || Y < 0 || Z < 0 || X >= c || Y >= c || Z >= c) {
                                continue;
                            }
                            const double s = slope[(static_cast<std::size_t>(Z) * c + Y) * c + X];
                            failed = failed || s < 0;
                            g = std::max(g, s);
                        }
                    }
                }
                if (!failed) {
                    field.local[(static_cast<std::size_t>(z) * c + y) * c + x] = bound(g);
                }
            }
        }
    }
}

// One object as the marcher sees it: where it stands, its box, and its step control.
struct TraceObject
{
    int index = 0;           // in the prepared model
    Matrix4 toScene;         // object (left-handed local) to scene
    Matrix4 fromScene;       // scene to object
    CSpaceBox box;           // in the object's model coordinates
    GradientField gradient;  // bounds of |grad f|, model units
    double accuracy = 0.001;
    double minStep = 0.001;  // model units: features thinner than this may be missed
    double maxStep = 1;      // model units: caps the steps of huge values
    double sceneScale = 1;   // largest scale factor: model units to scene units
    float color[3] = {0, 1, 0};
};

// Model coordinates of a scene point, for an object: its local left-handed frame with z negated.
Vec3 ToModel(const TraceObject& o, const Vec3& scenePoint)
{
    const Vec3 l = o.fromScene.TransformPoint(scenePoint);
    return {l.x, l.y, -l.z};
}

Vec3 ToModelDirection(const TraceObject& o, const Vec3& sceneDirection)
{
    const Vec3 l = o.fromScene.TransformDirection(sceneDirection);
    return {l.x, l.y, -l.z};
}

// The interval [t0, t1] of origin + t * direction inside box, t >= tmin. Returns 0 when empty.
int ClipToBox(const CSpaceBox& box, const Vec3& origin, const Vec3& direction, double tmin,
              double tmax, double& t0, double& t1)
{
    const double lo[3] = {box.xmin, box.ymin, box.zmin};
    const double hi[3] = {box.xmax, box.ymax, box.zmax};
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    t0 = tmin;
    t1 = tmax;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-300) {
            if (o[a] < lo[a] || o[a] > hi[a]) {
                return 0;
            }
            continue;
        }
        double ta = (lo[a] - o[a]) / d[a];
        double tb = (hi[a] - o[a]) / d[a];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) {
            return 0;
        }
    }
    return 1;
}

// What one worker thread owns: a workspace per traced object, the batch buffers and its
// counters.
struct Worker
{
    std::vector<CEvalWorkspace> spaces;
    std::vector<float> xs, ys, zs, values;
    std::vector<int> endless;
    long long rays = 0;
    long long evaluations = 0;
    // Shared by the workers of one trace (null for a single ray): the stop request, the early
    // end, and the points at which an object's statement budget ran out, per object index.
    const std::atomic<bool>* stop = nullptr;
    std::atomic<bool>* ended = nullptr;
    std::vector<std::atomic<long long>>* endlessPoints = nullptr;

    // Whether the trace is to end now: asked between the steps of a batch, so that neither a
    // stop request nor an object whose loop does not end keeps a tile running.
    bool Cancelled() const
    {
        return (ended != nullptr && ended->load(std::memory_order_relaxed)) ||
               (stop != nullptr && stop->load(std::memory_order_relaxed));
    }

    // Room for n points in the batch buffers.
    void Reserve(std::size_t n)
    {
        if (xs.size() < n) {
            xs.resize(n);
            ys.resize(n);
            zs.resize(n);
            values.resize(n);
            endless.resize(n);
        }
    }
    void Put(std::size_t i, const Vec3& p)
    {
        xs[i] = static_cast<float>(p.x);
        ys[i] = static_cast<float>(p.y);
        zs[i] = static_cast<float>(p.z);
    }
    // The object's values at the first n points put, into values; each exactly what the point
    // evaluator gives, evaluated as rows.
    void Evaluate(const TraceObject& o, std::size_t n)
    {
        evaluations += static_cast<long long>(n);
        EvaluateSolidPoints(spaces[static_cast<std::size_t>(o.index)], xs.data(), ys.data(),
                            zs.data(), static_cast<int>(n), values.data(), nullptr, endless.data());
        if (endlessPoints == nullptr) {
            return;
        }
        long long count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            count += endless[i];
        }
        // The same rule as the polygonizer's: a trace whose points keep running out of
        // statements ends once kEndlessLoopPoints of them have (an object that loops only at some
        // points still shows elsewhere).
        auto& seen = (*endlessPoints)[static_cast<std::size_t>(o.index)];
        if (count > 0 && seen.fetch_add(count) + count >= kEndlessLoopPoints && ended != nullptr) {
            ended->store(true);
        }
    }
};

// Up to kRayBatch rays traced together: each step of every live ray is one row evaluation.
constexpr int kRayBatch = kRayTileSide * kRayTileSide;

struct RayBatch
{
    int n = 0;
    Vec3 origin[kRayBatch];     // scene
    Vec3 direction[kRayBatch];  // scene, unit length
    double tmax[kRayBatch];     // in: the farthest distance; out: the nearest hit's
    int object[kRayBatch];      // out: index into the trace objects, -1 for none
    Vec3 point[kRayBatch];      // out: model coordinates of the hit in its object
};

// Marches every ray of batch through object o (list index k) at once, recording crossings
// nearer than the rays' tmax. Steps as the scalar rule: |f| / gradient, clamped to the object's
// step range, and a sign change bisected to the object's accuracy.
void MarchObject(Worker& w, const TraceObject& o, int k, RayBatch& batch)
{
    struct Lane
    {
        Vec3 origin, dir;  // model coordinates
        double speed = 0;  // model units per scene unit
        double t = 0, end = 0, a = 0, b = 0;
        float f = 0;
        bool insideA = false;
        int ray = 0;
    };
    Lane lanes[kRayBatch];
    int live = 0;
    for (int i = 0; i < batch.n; ++i) {
        Lane& l = lanes[live];
        l.origin = ToModel(o, batch.origin[i]);
        l.dir = ToModelDirection(o, batch.direction[i]);
        l.speed = Length(l.dir);
        if (!(l.speed > 0) || !std::isfinite(l.speed)) {
            continue;
        }
        if (!ClipToBox(o.box, l.origin, l.dir, 0.0, batch.tmax[i], l.t, l.end)) {
            continue;
        }
        l.ray = i;
        ++live;
    }
    if (live == 0) {
        return;
    }
    w.Reserve(kRayBatch);
    auto at = [](const Lane& l, double t) { return l.origin + l.dir * t; };
    for (int i = 0; i < live; ++i) {
        w.Put(static_cast<std::size_t>(i), at(lanes[i], lanes[i].t));
    }
    w.Evaluate(o, static_cast<std::size_t>(live));
    for (int i = 0; i < live; ++i) {
        lanes[i].f = w.values[static_cast<std::size_t>(i)];
    }

    // March: lanes [0, live) step on; a lane that crosses moves to the bisection lanes.
    Lane crossed[kRayBatch];
    int open = 0;
    double next[kRayBatch];
    for (int step = 0; step < kMaxRaySteps && live > 0 && !w.Cancelled(); ++step) {
        for (int i = 0; i < live; ++i) {
            Lane& l = lanes[i];
            const double value = std::fabs(static_cast<double>(l.f));
            const double shortest = o.minStep / l.speed;  // ray distance from here on
            double s = value / o.gradient.global / l.speed;
            double longest = o.maxStep / l.speed;
            if (!o.gradient.own.empty()) {
                // Two steps hold under the estimate; the ray takes the longer: one by the bound
                // of the cells around this one, at most a cell edge long (it stays among them),
                // and one by this cell's own bound, ending where the ray leaves the cell.
                const Vec3 p = at(l, l.t);
                const GradientField& g = o.gradient;
                const double pc[3] = {p.x, p.y, p.z};
                const double dc[3] = {l.dir.x, l.dir.y, l.dir.z};
                const double lo[3] = {g.box.xmin, g.box.ymin, g.box.zmin};
                int index[3];
                double exit = longest;
                for (int a = 0; a < 3; ++a) {
                    index[a] = std::clamp(static_cast<int>(std::floor((pc[a] - lo[a]) / g.cell[a])),
                                          0, kGradientCells - 1);
                    const double cellLo = lo[a] + index[a] * g.cell[a];
                    const double wall = dc[a] > 0 ? cellLo + g.cell[a] : cellLo;
                    if (dc[a] != 0) {
                        exit = std::min(exit, std::max(0.0, (wall - pc[a]) / dc[a]));
                    }
                }
                const std::size_t cell =
                    (static_cast<std::size_t>(index[2]) * kGradientCells + index[1]) *
                        kGradientCells +
                    index[0];
                const double around = std::min(value / g.local[cell] / l.speed,
                                               std::min(longest, g.smallestCell / l.speed));
                const double inside = std::min(value / g.own[cell] / l.speed, exit);
                s = std::max(around, inside);
            }
            s = std::clamp(s, shortest, std::max(longest, shortest));
            next[i] = std::min(l.t + s, l.end);
            w.Put(static_cast<std::size_t>(i), at(l, next[i]));
        }
        w.Evaluate(o, static_cast<std::size_t>(live));
        int kept = 0;
        float nextValues[kRayBatch];
        std::copy(w.values.begin(), w.values.begin() + live, nextValues);
        for (int i = 0; i < live; ++i) {
            Lane l = lanes[i];
            const float fn = nextValues[i];
            if ((fn >= 0) != (l.f >= 0)) {
                l.a = l.t;
                l.b = next[i];
                l.insideA = l.f >= 0;
                crossed[open++] = l;
            } else if (next[i] < l.end) {
                l.t = next[i];
                l.f = fn;
                lanes[kept++] = l;
            }
        }
        live = kept;
    }

    // Bisect every crossing to the accuracy, all lanes at once.
    Lane* bisect = crossed;
    for (int round = 0; round < 64 && open > 0 && !w.Cancelled(); ++round) {
        int pending = 0;
        for (int i = 0; i < open; ++i) {
            Lane& l = bisect[i];
            if ((l.b - l.a) * l.speed > o.accuracy) {
                bisect[pending++] = l;
                continue;
            }
            const double t = 0.5 * (l.a + l.b);
            if (t <= batch.tmax[l.ray]) {
                batch.tmax[l.ray] = t;
                batch.object[l.ray] = k;
                batch.point[l.ray] = at(l, t);
            }
        }
        open = pending;
        for (int i = 0; i < open; ++i) {
            w.Put(static_cast<std::size_t>(i), at(bisect[i], 0.5 * (bisect[i].a + bisect[i].b)));
        }
        if (open == 0) {
            break;
        }
        w.Evaluate(o, static_cast<std::size_t>(open));
        for (int i = 0; i < open; ++i) {
            Lane& l = bisect[i];
            const double m = 0.5 * (l.a + l.b);
            ((w.values[static_cast<std::size_t>(i)] >= 0) == l.insideA ? l.a : l.b) = m;
        }
    }
    for (int i = 0; i < open; ++i) {  // 64 halvings without reaching the accuracy
        const Lane& l = bisect[i];
        const double t = 0.5 * (l.a + l.b);
        if (t <= batch.tmax[l.ray]) {
            batch.tmax[l.ray] = t;
            batch.object[l.ray] = k;
            batch.point[l.ray] = at(l, t);
        }
    }
}

// The nearest crossing of every ray of batch over all objects.
void NearestHits(Worker& w, const std::vector<TraceObject>& objects, RayBatch& batch)
{
    w.rays += batch.n;
    std::fill(batch.object, batch.object + batch.n, -1);
    for (std::size_t k = 0; k < objects.size(); ++k) {
        MarchObject(w, objects[k], static_cast<int>(k), batch);
    }
}

// The outward normals at the hits of batch, in the scene, facing the rays' origins.
void SceneNormals(Worker& w, const std::vector<TraceObject>& objects, const RayBatch& batch,
                  Vec3* normals)
{
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const TraceObject& o = objects[k];
        const double h = std::max(o.accuracy, 1e-4);
        int rays[kRayBatch];
        int count = 0;
        w.Reserve(6 * static_cast<std::size_t>(kRayBatch));
        for (int i = 0; i < batch.n; ++i) {
            if (batch.object[i] != static_cast<int>(k)) {
                continue;
            }
            const Vec3& p = batch.point[i];
            const std::size_t base = 6 * static_cast<std::size_t>(count);
            w.Put(base + 0, {p.x + h, p.y, p.z});
            w.Put(base + 1, {p.x - h, p.y, p.z});
            w.Put(base + 2, {p.x, p.y + h, p.z});
            w.Put(base + 3, {p.x, p.y - h, p.z});
            w.Put(base + 4, {p.x, p.y, p.z + h});
            w.Put(base + 5, {p.x, p.y, p.z - h});
            rays[count++] = i;
        }
        if (count == 0) {
            continue;
        }
        w.Evaluate(o, 6 * static_cast<std::size_t>(count));
        const auto& inv = o.fromScene.m;
        for (int c = 0; c < count; ++c) {
            const float* v = w.values.data() + 6 * static_cast<std::size_t>(c);
            const float gx = v[0] - v[1], gy = v[2] - v[3], gz = v[4] - v[5];
            // f grows into the solid: the outward normal is -grad f, entered into the
            // left-handed local frame as (x, y, -z); normals go to the scene through the inverse
            // transpose.
            const double local[3] = {-gx, -gy, gz};
            Vec3 n{local[0] * inv[0][0] + local[1] * inv[0][1] + local[2] * inv[0][2],
                   local[0] * inv[1][0] + local[1] * inv[1][1] + local[2] * inv[1][2],
                   local[0] * inv[2][0] + local[1] * inv[2][1] + local[2] * inv[2][2]};
            n = Normalized(n);
            const int i = rays[c];
            if (Dot(n, batch.direction[i]) > 0) {
                n = n * -1.0;
            }
            normals[i] = n;
        }
    }
}

struct TraceJob
{
    const std::vector<TraceObject>* objects = nullptr;
    const RayTraceControl* control = nullptr;
    RayTraceImage* image = nullptr;
    Matrix4 camera;  // camera to scene
    double fieldX = 0.5, fieldY = 0.5;
    Vec3 light;
    int tilesX = 0, tilesY = 0;
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    // Raised when an object's statement budget ran out at kEndlessLoopPoints points.
    std::atomic<bool> ended{false};
    std::vector<std::atomic<long long>> endlessPoints;  // per object index
    std::mutex doneMutex;
    int done = 0;
};

// Traces and lights the pixels of tile: one batch of primary rays, then one of shadow rays.
// Returns false, writing no pixel, when the trace was cancelled meanwhile.
bool TraceTile(Worker& w, TraceJob& job, const RayTile& tile)
{
    const RayTraceImage& image = *job.image;
    const std::vector<TraceObject>& objects = *job.objects;
    RayBatch primary;
    int pixel[kRayBatch][2];
    const Vec3 eye = job.camera.TransformPoint({0, 0, 0});
    for (int y = tile.y; y < tile.y + tile.height; ++y) {
        for (int x = tile.x; x < tile.x + tile.width; ++x) {
            const double sx = (2.0 * (x + 0.5) / image.width - 1.0) * job.fieldX;
            const double sy = (1.0 - 2.0 * (y + 0.5) / image.height) * job.fieldY;
            const int i = primary.n++;
            primary.origin[i] = eye;
            primary.direction[i] = Normalized(job.camera.TransformDirection({sx, sy, 1.0}));
            primary.tmax[i] = kBackClip;
            pixel[i][0] = x;
            pixel[i][1] = y;
        }
    }
    NearestHits(w, objects, primary);
    Vec3 normals[kRayBatch];
    SceneNormals(w, objects, primary, normals);

    // One shadow ray from just outside each lit surface toward the light.
    double diffuse[kRayBatch];
    RayBatch shadow;
    int shadowOf[kRayBatch];
    for (int i = 0; i < primary.n; ++i) {
        diffuse[i] = 0;
        if (primary.object[i] < 0) {
            continue;
        }
        const TraceObject& o = objects[static_cast<std::size_t>(primary.object[i])];
        const Vec3 p = primary.origin[i] + primary.direction[i] * primary.tmax[i];
        const Vec3 toLight = job.light - p;
        const Vec3 l = Normalized(toLight);
        diffuse[i] = std::max(0.0, Dot(normals[i], l));
        if (diffuse[i] > 0) {
            const int s = shadow.n++;
            shadow.origin[s] = p + normals[i] * (2.0 * o.minStep * o.sceneScale);
            shadow.direction[s] = l;
            shadow.tmax[s] = Length(job.light - shadow.origin[s]);
            shadowOf[s] = i;
        }
    }
    if (w.Cancelled()) {
        return false;
    }
    if (shadow.n > 0) {
        NearestHits(w, objects, shadow);
        if (w.Cancelled()) {
            return false;
        }
        for (int s = 0; s < shadow.n; ++s) {
            if (shadow.object[s] >= 0) {
                diffuse[shadowOf[s]] = 0;
            }
        }
    }
    for (int i = 0; i < primary.n; ++i) {
        if (primary.object[i] < 0) {
            continue;  // the background is already there
        }
        const TraceObject& o = objects[static_cast<std::size_t>(primary.object[i])];
        std::uint8_t* out = job.image->rgb.data() +
                            (static_cast<std::size_t>(pixel[i][1]) * image.width + pixel[i][0]) * 3;
        for (int c = 0; c < 3; ++c) {
            const double lit = kAmbientLightColor[c] + kPointLightColor[c] * diffuse[i];
            out[c] = static_cast<std::uint8_t>(
                std::lround(std::clamp(o.color[c] * lit, 0.0, 1.0) * 255));
        }
    }
    return true;
}

void RunWorker(TraceJob& job, Worker& w)
{
    const int total = job.tilesX * job.tilesY;
    for (;;) {
        const int k = job.next.fetch_add(1);
        if (k >= total || job.stopped.load() || job.ended.load()) {
            return;
        }
        if (job.control->stop != nullptr && job.control->stop->load()) {
            job.stopped = true;
            return;
        }
        RayTile tile;
        tile.x = (k % job.tilesX) * kRayTileSide;
        tile.y = (k / job.tilesX) * kRayTileSide;
        tile.width = std::min(kRayTileSide, job.image->width - tile.x);
        tile.height = std::min(kRayTileSide, job.image->height - tile.y);
        if (!TraceTile(w, job, tile)) {
            if (!job.ended.load()) {
                job.stopped = true;
            }
            return;
        }
        std::lock_guard<std::mutex> lock(job.doneMutex);
        ++job.done;
        if (job.control->tileDone != nullptr) {
            job.control->tileDone(job.control->context, tile, job.done, total);
        }
    }
}

double BoxDiagonal(const CSpaceBox& b)
{
    const double dx = double(b.xmax) - b.xmin, dy = double(b.ymax) - b.ymin,
                 dz = double(b.zmax) - b.zmin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The solid objects of prepared, as the marcher sees them. Gradient estimates add their
// evaluations to evaluations.
// Returns the index of an object whose gradient estimate found its loop does not end, -2 when
// the estimate was stopped, else -1.
int MakeTraceObjects(const CPreparedModel& prepared, std::vector<TraceObject>& objects,
                     long long& evaluations, int threads = 1,
                     const std::atomic<bool>* stop = nullptr)
{
    const CModel& model = *prepared.Model();
    const double lookAt[3] = {model.lookAt[0], model.lookAt[1], model.lookAt[2]};
    const Matrix4 world = WorldPlacement(lookAt);
    for (int k = 0; k < prepared.Count() && k < model.Count(); ++k) {
        const CModelObject& object = *model.objects[static_cast<std::size_t>(k)];
        if (!object.IsSolid()) {
            continue;
        }
        TraceObject o;
        o.index = k;
        o.toScene = ObjectPlacement(object.transform, lookAt) * world;
        o.fromScene = o.toScene.AffineInverse();
        o.box = PolygonizeBox(model, object);
        EstimateGradients(prepared, k, o.gradient, &evaluations, threads, stop);
        if (o.gradient.endless) {
            return k;
        }
        if (o.gradient.stopped) {
            return -2;
        }
        const double diagonal = BoxDiagonal(o.box);
        o.accuracy =
            std::isfinite(object.accuracy) && object.accuracy > 0 ? double(object.accuracy) : 0.001;
        // Steps never shorter than the accuracy nor than 1/16384 of the box, so every ray
        // ends; never longer than 1/32 of the box, so that huge values cannot jump over it.
        o.minStep = std::max(o.accuracy, diagonal / 16384.0);
        o.maxStep = std::max(diagonal / 32.0, o.minStep);
        o.sceneScale = std::max({std::fabs(double(object.transform.scale[0])),
                                 std::fabs(double(object.transform.scale[1])),
                                 std::fabs(double(object.transform.scale[2])), 1e-6});
        o.color[0] = object.raytraceColor.red / 255.0f;
        o.color[1] = object.raytraceColor.green / 255.0f;
        o.color[2] = object.raytraceColor.blue / 255.0f;
        objects.push_back(o);
    }
    return -1;
}

}  // namespace

int RayTraceModel(const CPreparedModel& prepared, const RayTraceControl& control,
                  RayTraceImage& image, const char** message, int* stopped, RayTraceStats* stats)
{
    static const char* unused = nullptr;
    const char*& text = message != nullptr ? *message : unused;
    if (stopped != nullptr) {
        *stopped = 0;
    }
    const CModel* model = prepared.Model();
    if (model == nullptr) {
        text = kNoModelText;
        return 0;
    }
    const CImageSize size = model->raytraceImageSize;
    if (size.width < 1 || size.height < 1 || size.width > kMaxRayTraceSide ||
        size.height > kMaxRayTraceSide) {
        text = kImageSizeText;
        return 0;
    }
    try {
        image.width = size.width;
        image.height = size.height;
        image.rgb.assign(static_cast<std::size_t>(size.width) * size.height * 3, 0);
        const CRgbColor& bg = model->raytraceBackground;
        for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
            image.rgb[i] = static_cast<std::uint8_t>(bg.red);
            image.rgb[i + 1] = static_cast<std::uint8_t>(bg.green);
            image.rgb[i + 2] = static_cast<std::uint8_t>(bg.blue);
        }

        long long evaluations = 0;
        const double lookAt[3] = {model->lookAt[0], model->lookAt[1], model->lookAt[2]};
        std::vector<TraceObject> objects;
        const int estimateThreads =
            control.threads > 0
                ? control.threads
                : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        const int early =
            MakeTraceObjects(prepared, objects, evaluations, estimateThreads, control.stop);
        if (early >= 0 || early == -2) {
            if (stats != nullptr) {
                *stats = RayTraceStats();
                stats->evaluations = evaluations;
                stats->endlessObject = early >= 0 ? early : -1;
            }
            if (early == -2 && stopped != nullptr) {
                *stopped = 1;
            }
            text = early >= 0 ? kEndlessText : "The ray tracing was stopped";
            return 0;
        }
        if (objects.empty()) {
            text = kNoSolidText;
            return 0;
        }

        TraceJob job;
        job.objects = &objects;
        job.control = &control;
        job.image = &image;
        const double P[3] = {model->cameraPosition[0], model->cameraPosition[1],
                             model->cameraPosition[2]};
        const double S[3] = {model->skyVector[0], model->skyVector[1], model->skyVector[2]};
        CameraPlacement(P, lookAt, S, job.camera);  // a degenerate camera keeps the scene's axes
        // The mesh view's projection: the field applies to the smaller side.
        const SceneProjection projection;
        const double f = projection.field;
        job.fieldX = size.width >= size.height ? f * size.width / size.height : f;
        job.fieldY = size.width >= size.height ? f : f * size.height / size.width;
        job.light = {kLightPosition[0], kLightPosition[1], kLightPosition[2]};
        job.tilesX = (size.width + kRayTileSide - 1) / kRayTileSide;
        job.tilesY = (size.height + kRayTileSide - 1) / kRayTileSide;

        int threads = control.threads > 0 ? control.threads
                                          : static_cast<int>(std::thread::hardware_concurrency());
        threads = std::clamp(threads, 1, std::max(1, job.tilesX * job.tilesY));
        job.endlessPoints =
            std::vector<std::atomic<long long>>(static_cast<std::size_t>(prepared.Count()));
        std::vector<Worker> workers(static_cast<std::size_t>(threads));
        for (Worker& w : workers) {
            w.stop = control.stop;
            w.ended = &job.ended;
            w.endlessPoints = &job.endlessPoints;
            w.spaces.resize(static_cast<std::size_t>(prepared.Count()));
            for (const TraceObject& o : objects) {
                // A workspace that cannot be had fails every evaluation: its object then shows
                // nothing, which is the defined result of an object that cannot be evaluated.
                w.spaces[static_cast<std::size_t>(o.index)].Init(prepared.Slot(o.index));
            }
        }
        std::vector<std::thread> pool;
        for (int i = 1; i < threads; ++i) {
            try {
                pool.emplace_back(RunWorker, std::ref(job), std::ref(workers[i]));
            } catch (const std::system_error&) {
                break;  // fewer threads: the tiles are shared by those that started
            }
        }
        RunWorker(job, workers[0]);
        for (std::thread& t : pool) {
            t.join();
        }
        if (stats != nullptr) {
            stats->rays = 0;
            stats->evaluations = evaluations;
            for (const Worker& w : workers) {
                stats->rays += w.rays;
                stats->evaluations += w.evaluations;
            }
            stats->tiles = job.done;
            stats->endlessObject = -1;
            for (std::size_t k = 0; k < job.endlessPoints.size(); ++k) {
                if (job.endlessPoints[k].load() >= kEndlessLoopPoints) {
                    stats->endlessObject = static_cast<int>(k);
                    break;
                }
            }
        }
        if (job.ended.load()) {
            text = kEndlessText;
            return 0;
        }
        if (job.stopped.load()) {
            if (stopped != nullptr) {
                *stopped = 1;
            }
            text = "The ray tracing was stopped";
            return 0;
        }
    } catch (const std::bad_alloc&) {
        text = kMemoryText;
        return 0;
    }
    return 1;
}

int TraceModelRay(const CPreparedModel& prepared, const double origin[3], const double direction[3],
                  double& distance, int& object)
{
    if (prepared.Model() == nullptr) {
        return 0;
    }
    try {
        std::vector<TraceObject> objects;
        long long evaluations = 0;
        if (MakeTraceObjects(prepared, objects, evaluations) != -1) {
            return 0;
        }
        Worker w;
        w.spaces.resize(static_cast<std::size_t>(prepared.Count()));
        for (const TraceObject& o : objects) {
            w.spaces[static_cast<std::size_t>(o.index)].Init(prepared.Slot(o.index));
        }
        auto batch = std::make_unique<RayBatch>();
        batch->n = 1;
        batch->origin[0] = {origin[0], origin[1], -origin[2]};
        batch->direction[0] = Normalized({direction[0], direction[1], -direction[2]});
        batch->tmax[0] = kBackClip;
        NearestHits(w, objects, *batch);
        if (batch->object[0] < 0) {
            return 0;
        }
        distance = batch->tmax[0];
        object = objects[static_cast<std::size_t>(batch->object[0])].index;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace quarvel
