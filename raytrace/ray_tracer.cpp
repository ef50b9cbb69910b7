#include "raytrace/ray_tracer.h"

#include <algorithm>
#include <cmath>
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

// The gradient estimate samples the box on a grid of this many points per axis.
constexpr int kGradientSamples = 16;
// The estimate is the largest sampled slope times this factor: the samples see only some of the
// box, and a bound that is too small lets rays step over thin parts.
constexpr float kGradientSafety = 2.0f;
constexpr float kMinGradient = 0.1f;

// One object as the marcher sees it: where it stands, its box, and its step control.
struct TraceObject
{
    int index = 0;         // in the prepared model
    Matrix4 toScene;       // object (left-handed local) to scene
    Matrix4 fromScene;     // scene to object
    CSpaceBox box;         // in the object's model coordinates
    double gradient = 10;  // bound of |grad f|, model units
    double accuracy = 0.001;
    double minStep = 0.001;  // model units: features thinner than this may be missed
    double maxStep = 1;      // model units: caps the steps of huge values
    double sceneScale = 1;   // largest scale factor: model units to scene units
    float color[3] = {0, 1, 0};
};

struct Ray
{
    Vec3 origin;     // scene
    Vec3 direction;  // scene, unit length
};

struct Hit
{
    double t = 0;  // scene distance along the ray
    int object = -1;
    Vec3 point;  // model coordinates of the hit object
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

// What one worker thread owns: a workspace per traced object and its counters.
struct Worker
{
    std::vector<CEvalWorkspace> spaces;
    long long rays = 0;
    long long evaluations = 0;

    float Value(const TraceObject& o, const Vec3& p)
    {
        ++evaluations;
        return EvaluateSolidPoint(spaces[static_cast<std::size_t>(o.index)].Slot(),
                                  static_cast<float>(p.x), static_cast<float>(p.y),
                                  static_cast<float>(p.z));
    }
};

// Marches one object from tmin to tmax (scene distances). Returns 1 with the crossing's distance
// in hitT and its model point in hitPoint.
int MarchObject(Worker& w, const TraceObject& o, const Ray& ray, double tmin, double tmax,
                double& hitT, Vec3& hitPoint)
{
    const Vec3 origin = ToModel(o, ray.origin);
    const Vec3 dir = ToModelDirection(o, ray.direction);
    const double speed = Length(dir);  // model units per scene unit
    if (!(speed > 0) || !std::isfinite(speed)) {
        return 0;
    }
    double t0 = 0, t1 = 0;
    if (!ClipToBox(o.box, origin, dir, tmin, tmax, t0, t1)) {
        return 0;
    }
    auto at = [&](double t) { return origin + dir * t; };
    double t = t0;
    float f = w.Value(o, at(t));
    const double minStep = o.minStep / speed;
    const double maxStep = o.maxStep / speed;
    for (int step = 0; step < kMaxRaySteps && t < t1; ++step) {
        const double s =
            std::clamp(std::fabs(static_cast<double>(f)) / o.gradient / speed, minStep, maxStep);
        const double tn = std::min(t + s, t1);
        const float fn = w.Value(o, at(tn));
        if ((fn >= 0) != (f >= 0)) {
            // Bisection to the object's accuracy, keeping the sign change inside [a, b].
            double a = t, b = tn;
            const bool insideA = f >= 0;
            for (int i = 0; i < 64 && (b - a) * speed > o.accuracy; ++i) {
                const double m = 0.5 * (a + b);
                const float fm = w.Value(o, at(m));
                ((fm >= 0) == insideA ? a : b) = m;
            }
            hitT = 0.5 * (a + b);
            hitPoint = at(hitT);
            return 1;
        }
        t = tn;
        f = fn;
    }
    return 0;
}

int NearestHit(Worker& w, const std::vector<TraceObject>& objects, const Ray& ray, double tmin,
               double tmax, Hit& hit)
{
    ++w.rays;
    int found = 0;
    double best = tmax;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        double t = 0;
        Vec3 p;
        if (MarchObject(w, objects[k], ray, tmin, best, t, p) && t <= best) {
            best = t;
            hit.t = t;
            hit.object = static_cast<int>(k);
            hit.point = p;
            found = 1;
        }
    }
    return found;
}

// The outward normal at a hit, in the scene, facing the ray's origin.
Vec3 SceneNormal(Worker& w, const TraceObject& o, const Vec3& p, const Vec3& rayDirection)
{
    const double h = std::max(o.accuracy, 1e-4);
    const float gx = w.Value(o, {p.x + h, p.y, p.z}) - w.Value(o, {p.x - h, p.y, p.z});
    const float gy = w.Value(o, {p.x, p.y + h, p.z}) - w.Value(o, {p.x, p.y - h, p.z});
    const float gz = w.Value(o, {p.x, p.y, p.z + h}) - w.Value(o, {p.x, p.y, p.z - h});
    // f grows into the solid: the outward normal is -grad f, entered into the left-handed local
    // frame as (x, y, -z); normals go to the scene through the inverse transpose.
    const double local[3] = {-gx, -gy, gz};
    const auto& inv = o.fromScene.m;
    Vec3 n{local[0] * inv[0][0] + local[1] * inv[0][1] + local[2] * inv[0][2],
           local[0] * inv[1][0] + local[1] * inv[1][1] + local[2] * inv[1][2],
           local[0] * inv[2][0] + local[1] * inv[2][1] + local[2] * inv[2][2]};
    n = Normalized(n);
    if (Dot(n, rayDirection) > 0) {
        n = n * -1.0;
    }
    return n;
}

struct TraceJob
{
    const std::vector<TraceObject>* objects = nullptr;
    const RayTraceControl* control = nullptr;
    RayTraceImage* image = nullptr;
    Matrix4 camera;  // camera to scene
    double fieldX = 0.5, fieldY = 0.5;
    Vec3 light;
    float background[3] = {1, 1, 1};
    int tilesX = 0, tilesY = 0;
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    std::mutex doneMutex;
    int done = 0;
};

void ShadePixel(Worker& w, TraceJob& job, int px, int py)
{
    const RayTraceImage& image = *job.image;
    const double sx = (2.0 * (px + 0.5) / image.width - 1.0) * job.fieldX;
    const double sy = (1.0 - 2.0 * (py + 0.5) / image.height) * job.fieldY;
    Ray ray;
    ray.origin = job.camera.TransformPoint({0, 0, 0});
    ray.direction = Normalized(job.camera.TransformDirection({sx, sy, 1.0}));
    Hit hit;
    std::uint8_t* out =
        job.image->rgb.data() + (static_cast<std::size_t>(py) * image.width + px) * 3;
    if (!NearestHit(w, *job.objects, ray, 0.0, kBackClip, hit)) {
        return;  // the background is already there
    }
    const TraceObject& o = (*job.objects)[static_cast<std::size_t>(hit.object)];
    const Vec3 p = ray.origin + ray.direction * hit.t;
    const Vec3 n = SceneNormal(w, o, hit.point, ray.direction);
    const Vec3 toLight = job.light - p;
    const double lightDistance = Length(toLight);
    const Vec3 l = Normalized(toLight);
    double diffuse = std::max(0.0, Dot(n, l));
    if (diffuse > 0) {
        // One shadow ray from just outside the surface toward the light.
        Ray shadow;
        shadow.origin = p + n * (2.0 * o.minStep * o.sceneScale);
        shadow.direction = l;
        Hit blocker;
        if (NearestHit(w, *job.objects, shadow, 0.0, lightDistance, blocker)) {
            diffuse = 0;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const double lit = kAmbientLightColor[c] + kPointLightColor[c] * diffuse;
        out[c] =
            static_cast<std::uint8_t>(std::lround(std::clamp(o.color[c] * lit, 0.0, 1.0) * 255));
    }
}

void RunWorker(TraceJob& job, Worker& w)
{
    const int total = job.tilesX * job.tilesY;
    for (;;) {
        const int k = job.next.fetch_add(1);
        if (k >= total || job.stopped.load()) {
            return;
        }
        RayTile tile;
        tile.x = (k % job.tilesX) * kRayTileSide;
        tile.y = (k / job.tilesX) * kRayTileSide;
        tile.width = std::min(kRayTileSide, job.image->width - tile.x);
        tile.height = std::min(kRayTileSide, job.image->height - tile.y);
        for (int y = tile.y; y < tile.y + tile.height; ++y) {
            if (job.control->stop != nullptr && job.control->stop->load()) {
                job.stopped = true;
                return;
            }
            for (int x = tile.x; x < tile.x + tile.width; ++x) {
                ShadePixel(w, job, x, y);
            }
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
void MakeTraceObjects(const CPreparedModel& prepared, std::vector<TraceObject>& objects,
                      long long& evaluations)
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
        o.gradient = RayGradientBound(prepared, k, &evaluations);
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
}

}  // namespace

// The estimate: the function on a 16 x 16 x 16 grid over the box, the slope along each grid edge
// (forward differences), the largest gradient length over the points, times 2; never below 0.1,
// and the object's maxGradient when no two neighbouring samples evaluate. It sees only what the
// grid sees: a function with detail finer than the grid may be steeper, so a user who knows a
// bound should turn the estimate off and give it.
float RayGradientBound(const CPreparedModel& prepared, int k, long long* evaluations)
{
    const CModel* model = prepared.Model();
    if (model == nullptr || k < 0 || k >= prepared.Count() || k >= model->Count()) {
        return kMinGradient;
    }
    const CModelObject& object = *model->objects[static_cast<std::size_t>(k)];
    const float given = std::max(object.maxGradient, kMinGradient);
    if (!object.autoMaxGradient) {
        return std::isfinite(given) ? given : kMinGradient;
    }
    CEvalWorkspace space;
    if (!space.Init(prepared.Slot(k))) {
        return given;
    }
    const CSpaceBox& b = PolygonizeBox(*model, object);
    constexpr int n = kGradientSamples;
    const double h[3] = {(double(b.xmax) - b.xmin) / (n - 1), (double(b.ymax) - b.ymin) / (n - 1),
                         (double(b.zmax) - b.zmin) / (n - 1)};
    std::vector<float> v(static_cast<std::size_t>(n) * n * n);
    std::vector<int> ok(v.size());
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const std::size_t i = (static_cast<std::size_t>(z) * n + y) * n + x;
                v[i] = EvaluateSolidPoint(space.Slot(), static_cast<float>(b.xmin + x * h[0]),
                                          static_cast<float>(b.ymin + y * h[1]),
                                          static_cast<float>(b.zmin + z * h[2]), &ok[i]);
            }
        }
    }
    if (evaluations != nullptr) {
        *evaluations += static_cast<long long>(v.size());
    }
    double largest = -1;
    for (int z = 0; z + 1 < n; ++z) {
        for (int y = 0; y + 1 < n; ++y) {
            for (int x = 0; x + 1 < n; ++x) {
                const std::size_t i = (static_cast<std::size_t>(z) * n + y) * n + x;
                const std::size_t j[3] = {i + 1, i + n, i + static_cast<std::size_t>(n) * n};
                if (!ok[i] || !ok[j[0]] || !ok[j[1]] || !ok[j[2]]) {
                    continue;
                }
                double g2 = 0;
                for (int a = 0; a < 3; ++a) {
                    const double d = h[a] > 0 ? (double(v[j[a]]) - v[i]) / h[a] : 0.0;
                    g2 += d * d;
                }
                if (std::isfinite(g2)) {
                    largest = std::max(largest, std::sqrt(g2));
                }
            }
        }
    }
    if (largest < 0) {
        return given;
    }
    const double bound = std::min(largest * kGradientSafety, 3.0e38);
    return static_cast<float>(std::max(bound, double(kMinGradient)));
}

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
        MakeTraceObjects(prepared, objects, evaluations);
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
        std::vector<Worker> workers(static_cast<std::size_t>(threads));
        for (Worker& w : workers) {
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
        MakeTraceObjects(prepared, objects, evaluations);
        Worker w;
        w.spaces.resize(static_cast<std::size_t>(prepared.Count()));
        for (const TraceObject& o : objects) {
            w.spaces[static_cast<std::size_t>(o.index)].Init(prepared.Slot(o.index));
        }
        Ray ray;
        ray.origin = {origin[0], origin[1], -origin[2]};
        ray.direction = Normalized({direction[0], direction[1], -direction[2]});
        Hit hit;
        if (!NearestHit(w, objects, ray, 0.0, kBackClip, hit)) {
            return 0;
        }
        distance = hit.t;
        object = objects[static_cast<std::size_t>(hit.object)].index;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace quarvel
