// The ray tracer: the exact zero surface of a solid model's objects, one ray per pixel, with no
// grid and no facets.
//
// For each pixel of the model's raytraceImageSize a ray leaves the model's camera (placed as the
// mesh view places it: meshview/scene_placement.h, the same view angle and handedness) and is
// marched through each solid object's box in the object's own coordinates. The step is the
// object's value divided by its gradient bound (maxGradient, or an estimate when autoMaxGradient
// is set), so no crossing is stepped over while the bound holds; a sign change is refined by
// bisection to the object's accuracy, and the nearest hit over all objects wins. The hit is lit as
// the mesh view lights a mesh (the point light at (10, 10, -10) and the ambient light), with a
// hard shadow from the point light, in the object's raytraceColor; pixels without a hit get the
// model's raytraceBackground.
//
// Threads: RayTraceModel splits the image into tiles that worker threads take in turn; each
// worker evaluates through its own CEvalWorkspace per object, so the prepared model is only read.
// The rays of a tile march together: each step of all of them is one row evaluation
// (EvaluateSolidPoints), which gives every point exactly the point evaluator's value.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/model_types.h"

namespace quarvel {

class CPreparedModel;

inline constexpr int kRayTileSide = 16;
inline constexpr int kMaxRayTraceSide = 8192;
// Marching steps per ray and object; a ray that has not ended by then counts as a miss there.
inline constexpr int kMaxRaySteps = 8192;

// An RGB image, 8 bits per channel, rows top to bottom.
struct RayTraceImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

struct RayTile
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct RayTraceControl
{
    // Worker threads; 0: one per processor.
    int threads = 0;
    // A stop request, read before every tile; may be null.
    const std::atomic<bool>* stop = nullptr;
    // Called when a tile's pixels are in the image (from the worker that traced it, one call at a
    // time): done of total tiles are finished. May be null.
    void (*tileDone)(void* context, const RayTile& tile, int done, int total) = nullptr;
    void* context = nullptr;
};

struct RayTraceStats
{
    long long rays = 0;         // primary and shadow rays
    long long evaluations = 0;  // function evaluations, gradient estimates included
    int tiles = 0;
    // The object (index in the model) whose statement budget ran out at kEndlessLoopPoints
    // points and ended the trace; -1 for none.
    int endlessObject = -1;
};

// Traces prepared (CPreparedModel::Prepare succeeded) into image, sized from the model's
// raytraceImageSize and filled with its background first. Objects that are not solids are
// skipped. Returns 1 when every tile was traced; 0 with *message (static text) when the model
// cannot be traced (no model, no solid object, an image side outside 1 .. kMaxRayTraceSide, out
// of memory), when an object's loop does not end (its statement budget ran out at 32 points, as
// the polygonizer's rule has it: stats->endlessObject names it), or when stop was raised
// (*stopped = 1). Stop and the early end are seen between the steps of a tile's rays, so neither
// waits for a tile to finish; the tiles finished before stay in the image.
int RayTraceModel(const CPreparedModel& prepared, const RayTraceControl& control,
                  RayTraceImage& image, const char** message, int* stopped = nullptr,
                  RayTraceStats* stats = nullptr);

// The nearest crossing of prepared's solid objects along origin + t * direction, t >= 0, in the
// model's space (where cameraPosition and lookAt are given), marched as RayTraceModel marches.
// Returns 1 with the distance t along the unit direction and the object's index in the model.
int TraceModelRay(const CPreparedModel& prepared, const double origin[3], const double direction[3],
                  double& distance, int& object);

}  // namespace quarvel
