// quarvel-cli polygonize: extract an object's surface the way the polygonized model view does, and
// write the raw polygons and/or a mesh file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "lang/evaluator.h"
#include "model/model.h"
#include "output/atomic_file.h"
#include "output/mesh_writer.h"
#include "polygonizer/model_polygonize.h"
#include "polygonizer/object_mesh.h"
#include "polygonizer/polygonizer.h"
#include "tools/cli_common.h"
#include "tools/commands.h"

namespace quarvel::cli {

// Turns a command line into one polygonizer run and up to two output files. RunPolygonize parses
// the options, loads the program, picks the object and hands it to Polygonize, which builds a
// one-object model, snapshots and prepares it, and starts the run. The polygonizer reports back
// through OnPolygon and OnSlice, which share one Run as their context: it holds the counts, the
// progress figure and the places the polygons go. Model settings must be in place before the
// snapshot, and the outputs are finished after the run, the mesh first.
const char kPolygonizeHelp[] =
    "  polygonize FILE.qv [--object NAME] [--grid NX,NY,NZ] [--box XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX]\n"
    "       [--eps E] [--alpha A] [--library LIB.qv] [--threads N] [--sampling rows|points]\n"
    "       [--no-prune] [--polygons OUT.txt] [-o MESH]\n"
    "      Compile FILE.qv and polygonize the named object (default: the first) with its default\n"
    "      assignments, over the box (default -10..10 on each axis) with NX, NY, NZ grid cells\n"
    "      (default 25,25,25; each from 2 to 4096). --polygons writes the polygons in the order\n"
    "      found, one a line: the vertex count (3 or 4), then x y z of each vertex ('%.9g').\n"
    "      -o writes a welded, outward-oriented triangle mesh; the extension picks the format:\n"
    "      .stl (binary STL), .obj (Wavefront OBJ), .ply (binary PLY). --threads N samples and\n"
    "      analyses on N threads (1 to 256; default: one per processor, fewer for quick runs),\n"
    "      --sampling points evaluates one point at a time instead of a slice row at a time,\n"
    "      --no-prune samples every grid point instead of skipping the space that interval\n"
    "      bounds prove empty or full; none of them changes the output. Prints 'polygons P\n"
    "      triangles T quads Q' and exits 0 (and, on standard error when it is a terminal, the\n"
    "      points sampled); a file that cannot be written exits 3.\n";

namespace {

// The help text above repeats this limit by hand, so the two must change together. It counts
// cells: an axis at the limit has 4097 grid points.
constexpr int kMaxGridCount = 4096;
constexpr int kMaxThreads = 256;

// Three whole numbers "A,B,C", each from 2 to kMaxGridCount, the whole text consumed.
int ParseCounts(const std::string& text, int counts[3])
{
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE
        // would reject a good number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < 2 || v > kMaxGridCount) {
            return 0;
        }
        counts[i] = static_cast<int>(v);
        // A comma must follow the first two numbers and the end of the text the third: "25,30,40"
        // passes, "25,30" fails at i = 1 and "25,30,40x" at i = 2. Counts before a failing one are
        // already stored, so the array is not to be used after a 0.
        if (i < 2) {
            if (*end != ',') {
                return 0;
            }
            p = end + 1;
        } else if (*end != '\0') {
            return 0;
        }
    }
    return 1;
}

// Fills in the command name. The call needs its cli:: prefix: a plain OutputError here would find
// this three-argument function first and look no further.
int OutputError(const std::string& path, const char* message, int errorNumber)
{
    return cli::OutputError("polygonize", path, message, errorNumber);
}

// What the callbacks share during the run.
struct Run
{
    AtomicFile* polygonsFile = nullptr;  // --polygons, written as the polygons come
    CObjectMeshBuilder* mesh = nullptr;  // -o, collecting the polygons of the mesh
    long long polygons = 0, triangles = 0, quads = 0;
    // The divisor of the percentage in OnSlice, so it must be above 0 before a run that shows
    // progress.
    int slices = 0;
    bool showProgress = false;
    int lastPercent = -1;
};

// Receives one polygon of n vertices, 3 or 4, as three parallel coordinate arrays; context is the
// Run passed to PolygonizeModelObject. The counters carry no lock, so the calls must come one at a
// time even when several threads sample.
void OnPolygon(void* context, const double* x, const double* y, const double* z, int n)
{
    Run& run = *static_cast<Run*>(context);
    ++run.polygons;
    (n == 3 ? run.triangles : run.quads) += 1;
    if (run.polygonsFile != nullptr) {
        // A "%.9g" number takes at most 16 characters, as in -1.23456789e-300, so the longest line
        // is 1 + 12 * (1 + 16) + 1 = 206 bytes. More than four vertices would need this worked out
        // again.
        char line[320];
        int used = std::snprintf(line, sizeof line, "%d", n);
        for (int i = 0; i < n; ++i) {
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used),
                                  " %.9g %.9g %.9g", x[i], y[i], z[i]);
        }
        line[used++] = '\n';
        run.polygonsFile->Write(line, static_cast<size_t>(used));
    }
    if (run.mesh != nullptr) {
        run.mesh->Add(x, y, z, n);  // a memory shortage shows after the run
    }
}

void OnSlice(void* context, int slice)
{
    Run& run = *static_cast<Run*>(context);
    if (!run.showProgress) {
        return;
    }
    // With 25 slices, slice 6 gives 600 / 25 = 24. With 4096 slices about 41 in a row share a
    // percentage, and the comparison below keeps them from redrawing the terminal line.
    const int percent = static_cast<int>(100LL * slice / run.slices);
    if (percent != run.lastPercent) {
        run.lastPercent = percent;
        std::fprintf(stderr, "\rpolygonize: %3d%%", percent);
        std::fflush(stderr);
    }
}

// Holds what the command line said, except --eps and --alpha, which ParseOptions applies at once
// through SetEps and SetAlpha. An empty string means that the option was not given.
struct Options
{
    std::string file, library, objectName, polygonsPath, meshPath;
    int grid[3] = {25, 25, 25};
    bool haveBox = false;
    CSpaceBox box;
    PolygonizeOptions sampling;  // threads 0: one per processor
    bool haveThreads = false;
    bool haveSampling = false;
};

// Walks the arguments once; an option with a value steps i a second time to pass over it. Returns
// kExitOk or the result of the first error, which leaves o partly filled. Checks that need the
// whole command line come after the loop.
int ParseOptions(int argc, char** argv, Options& o)
{
    bool haveGrid = false;
    const std::vector<Argument> args = SplitArguments(argc, argv, {"--no-prune"});
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        const bool hasValue = i + 1 < args.size();
        const std::string next = hasValue ? args[i + 1].text : "";
        if (!IsOption(args[i])) {
            if (!o.file.empty()) {
                return UsageError("polygonize: takes one file");
            }
            o.file = arg;
            continue;
        }
        std::string* text = nullptr;
        if (arg == "--library") {
            text = &o.library;
        } else if (arg == "--object") {
            text = &o.objectName;
        } else if (arg == "--polygons") {
            text = &o.polygonsPath;
        } else if (arg == "-o") {
            text = &o.meshPath;
        }
        if (text != nullptr) {
            // A non-empty target means that the option was given before. This works as a test for
            // repeats because an empty value is refused too.
            if (!hasValue || !text->empty() || next.empty()) {
                return UsageError("polygonize: " + arg + " takes one value");
            }
            *text = next;
            ++i;
        } else if (arg == "--grid") {
            if (!hasValue || haveGrid || !ParseCounts(next, o.grid)) {
                return UsageError(
                    "polygonize: --grid takes three whole numbers NX,NY,NZ from 2 "
                    "to " +
                    std::to_string(kMaxGridCount));
            }
            haveGrid = true;
            ++i;
        } else if (arg == "--box") {
            std::vector<float> v;
            if (!hasValue || o.haveBox || !ParseFloatList(next, v) || v.size() != 6 ||
                !std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); })) {
                return UsageError(
                    "polygonize: --box takes six numbers XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX");
            }
            // Equal bounds are refused as well: 0,0,0,1,1,0 fails because the box would have no
            // extent along z.
            if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) {
                return UsageError("polygonize: --box needs each minimum below its maximum");
            }
            o.box = CSpaceBox{v[0], v[1], v[2], v[3], v[4], v[5]};
            o.haveBox = true;
            ++i;
        } else if (arg == "--threads") {
            int v = 0;
            if (!hasValue || o.haveThreads || !ParseIntList(next, 1, 1, kMaxThreads, &v)) {
                return UsageError("polygonize: --threads takes a whole number from 1 to " +
                                  std::to_string(kMaxThreads));
            }
            o.sampling.threads = v;
            o.haveThreads = true;
            ++i;
        } else if (arg == "--no-prune") {
            o.sampling.prune = false;
        } else if (arg == "--sampling") {
            const std::string& v = next;
            // A missing value needs no test of its own: it leaves v empty, which is neither word.
            if (o.haveSampling || (v != "rows" && v != "points")) {
                return UsageError("polygonize: --sampling takes rows or points");
            }
            o.sampling.rows = v == "rows";
            o.haveSampling = true;
            ++i;
        } else if (arg == "--eps" || arg == "--alpha") {
            const bool isEps = arg == "--eps";
            float v = 0.0f;
            if (!hasValue || !ParseFloat(next, v)) {
                return UsageError("polygonize: " + arg + " takes a number");
            }
            ++i;
            // The setters get just the value, so these settings live outside o and are in force
            // before the model is prepared. Repeats are not refused: the last of several --eps
            // values wins.
            if (isEps ? !SetEps(v) : !SetAlpha(v)) {
                return UsageError(isEps ? "polygonize: --eps must be above 0 and below 1"
                                        : "polygonize: --alpha must be from -1 to 1");
            }
        } else {
            return UsageError("polygonize: unknown option '" + arg + "'");
        }
    }
    if (o.file.empty()) {
        return UsageError("polygonize: no file given");
    }
    MeshFormat format;
    // The format found here is dropped. The call is there to refuse a bad extension before any
    // work is done, and Polygonize derives the format again when it writes.
    if (!o.meshPath.empty() && !MeshFormatFromPath(o.meshPath, format)) {
        return UsageError("polygonize: -o takes a file ending in .stl, .obj or .ply");
    }
    return CheckOutputFiles("polygonize", {{"--polygons", o.polygonsPath}, {"-o", o.meshPath}},
                            {o.file, o.library});
}

int Polygonize(const Options& o, const CompiledObject& function)
{
    CModel model;
    CModelObject* object = model.AddCompiledObject(function.name, o.file, function);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    if (!object->IsSolid()) {
        return UsageError("polygonize: object '" + function.name +
                          "' is not a solid: it needs three coordinates x[1..3]");
    }
    // Grid and box must be set before Snapshot below, because the run works on the snapshot and
    // not on this model.
    std::copy(o.grid, o.grid + 3, object->gridLines);
    if (o.haveBox) {
        object->ownSpace = o.box;
        object->useOwnSpace = 1;
    }
    // Probing now makes an unwritable path fail at once and not after a long run. An empty path is
    // an output that was not asked for.
    for (const std::string& path : {o.polygonsPath, o.meshPath}) {
        if (!path.empty()) {
            if (int rc = ProbeOutputFile("polygonize", path); rc != kExitOk) {
                return rc;
            }
        }
    }

    // As a render does: a snapshot, prepared with the default times (frame 0).
    CModelPtr snapshot = model.Snapshot();
    CPreparedModel prepared;
    if (!snapshot || !prepared.Prepare(*snapshot, 0, 0.0f, 0.0f, 0.0f)) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }

    // Declared before run, which borrows pointers to both and owns neither. A pointer stays null
    // when its output was not asked for, and OnPolygon tests for that.
    AtomicFile polygonsFile;
    CObjectMeshBuilder meshBuilder;
    Run run;
    run.slices = o.grid[2];
    run.showProgress = ::isatty(STDERR_FILENO) == 1;
    if (!o.polygonsPath.empty()) {
        if (!polygonsFile.Open(o.polygonsPath)) {
            return OutputError(o.polygonsPath, polygonsFile.Message(), polygonsFile.ErrorNumber());
        }
        run.polygonsFile = &polygonsFile;
    }
    PolygonizeOptions sampling = o.sampling;
    if (!o.meshPath.empty()) {
        // The run takes the team's number, so that the function is timed once for both.
        sampling.threads = meshBuilder.StartThreads(prepared, 0, o.sampling.threads);
        run.mesh = &meshBuilder;
    }
    long long failedPoints = 0;
    long long sampledPoints = 0;
    sampling.failedPoints = &failedPoints;
    sampling.sampledPoints = &sampledPoints;
    bool endless = false;
    sampling.endlessLoop = &endless;
    const int ran = PolygonizeModelObject(prepared, 0, OnPolygon, OnSlice, &run, sampling);
    if (run.showProgress) {
        // Ends the line that OnSlice keeps redrawing with a carriage return, so that the messages
        // below start on a fresh one.
        std::fputc('\n', stderr);
        if (ran) {
            // N cells have N + 1 points along an axis. The first cast makes the whole product long
            // long: with 4096 cells each way it is 4097 cubed, about 6.9e10, too much for a 32-bit
            // int.
            std::fprintf(stderr, "points sampled %lld of %lld\n", sampledPoints,
                         (static_cast<long long>(o.grid[0]) + 1) * (o.grid[1] + 1) *
                             (static_cast<long long>(o.grid[2]) + 1));
        }
    }
    // Tested before ran, so that an endless loop in the function gets its own message and not the
    // one about memory.
    if (endless) {
        PrintEndlessLoop(o.file, function.name);
        return kExitFailed;
    }
    // OnPolygon has no way to return a failure of Add, so the builder is asked here, before an
    // incomplete mesh could be built and written.
    if (!ran || meshBuilder.OutOfMemory()) {
        std::fprintf(stderr, "%s: out of memory while polygonizing\n", o.file.c_str());
        return kExitFailed;
    }
    // A run error at a point is no failure of the run (the point counts as outside), but a user
    // looking at an empty or holed mesh wants to know; `eval` at such a point shows the error.
    if (failedPoints > 0) {
        const long long points = (static_cast<long long>(o.grid[0]) + 1) * (o.grid[1] + 1) *
                                 (static_cast<long long>(o.grid[2]) + 1);
        std::fprintf(stderr,
                     "%s: the function failed to evaluate at %lld of %lld grid points; they count "
                     "as outside\n",
                     o.file.c_str(), failedPoints, points);
    }

    if (!o.meshPath.empty()) {
        TriangleMesh mesh;
        // Gets the thread count as the user gave it, where 0 still means automatic, and not the
        // number that StartThreads chose for the run.
        if (!meshBuilder.Build(prepared, 0, mesh, o.sampling.threads)) {
            std::fprintf(stderr, "%s: out of memory while building the mesh\n", o.file.c_str());
            return kExitFailed;
        }
        MeshFormat format;
        MeshFormatFromPath(o.meshPath, format);
        const char* message = nullptr;
        int errorNumber = 0;
        if (!WriteMesh(o.meshPath, format, mesh, message, &errorNumber, o.sampling.threads)) {
            return OutputError(o.meshPath, message, errorNumber);
        }
    }
    // The polygon file goes into place last, so that a failed mesh leaves neither file.
    if (!o.polygonsPath.empty() && !polygonsFile.Commit()) {
        return OutputError(o.polygonsPath, polygonsFile.Message(), polygonsFile.ErrorNumber());
    }
    std::printf("polygons %lld triangles %lld quads %lld\n", run.polygons, run.triangles,
                run.quads);
    return kExitOk;
}

}  // namespace

// program stays in this frame while Polygonize uses the object picked from it. Parsing comes
// first, so a wrong command line fails before any file is compiled.
int RunPolygonize(int argc, char** argv)
{
    Options options;
    if (int rc = ParseOptions(argc, argv, options); rc != kExitOk) {
        return rc;
    }
    Program program;
    if (int rc = LoadProgram(options.file, options.library, program); rc != kExitOk) {
        return rc;
    }
    const CompiledObject* object = PickObject(program, options.objectName);
    if (object == nullptr) {
        return kExitUsage;
    }
    try {
        return Polygonize(options, *object);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", options.file.c_str());
        return kExitFailed;
    }
}

}  // namespace quarvel::cli
