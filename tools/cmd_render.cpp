// quarvel-cli render: polygonize a model as Render Frame does and draw it, with the view's own
// scene and OpenGL renderer, into an image file, without any window or X server.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include <QImage>

#include "meshview/poly_scene.h"
#include "meshview/ui/offscreen.h"
#include "model/model.h"
#include "tools/cli_common.h"
#include "tools/commands.h"
#include "tools/image_file.h"

namespace quarvel::cli {

// Builds a lit scene from one object and draws it off screen into a QImage. RunRender parses the
// options, loads the program, picks the object and passes it to Render, which sets grid and image
// size on a one-object model, snapshots and prepares it, and lets PolyScene polygonize the result.
// RenderSceneImage then draws the scene and SaveImageFile writes it. Settings must reach the model
// before the snapshot, and the scene must be built before it is drawn. Errors end the command
// early with their exit code.
const char kRenderHelp[] =
    "  render FILE.qv -o IMAGE [--object NAME] [--size W,H] [--grid NX,NY,NZ] [--threads N]\n"
    "      Compile FILE.qv, make a model of the named object (default: the first) with its\n"
    "      default assignments and settings, polygonize it as Render Frame does (grid NX, NY,\n"
    "      NZ, each from 2 to 4096, default 25,25,25) and draw the lit mesh with the model's\n"
    "      camera into a W x H image (each from 1 to 8192, default 320,240), written as PNG\n"
    "      (IMAGE.png) or as a 24-bit Windows bitmap (IMAGE.bmp).\n"
    "      --threads N polygonizes on N threads (1 to 256; default: one per processor).\n"
    "      Needs no display: draws with OpenGL on EGL's surfaceless platform. Prints\n"
    "      'image W x H triangles T' and exits 0; a file that cannot be written exits 3.\n";

namespace {

// These limits are repeated by hand in the help text above, while the error messages are made from
// the constants. A change here needs the same change there.
constexpr int kMaxGridCount = 4096;
constexpr int kMaxImageSide = 8192;
constexpr int kMaxThreads = 256;

struct Options
{
    std::string file, objectName, imagePath;
    int grid[3] = {25, 25, 25};
    int size[2] = {320, 240};
    int threads = 0;
};

int ParseOptions(int argc, char** argv, Options& o)
{
    // Grid, size and threads start with usable defaults, so their values cannot show whether the
    // option was already given. These flags do, and a second --size is an error, not an override.
    bool haveGrid = false, haveSize = false, haveThreads = false;
    const std::vector<Argument> args = SplitArguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        const bool hasValue = i + 1 < args.size();
        const std::string next = hasValue ? args[i + 1].text : "";
        if (!IsOption(args[i])) {
            if (!o.file.empty()) {
                return UsageError("render: takes one file");
            }
            o.file = arg;
            continue;
        }
        std::string* text = nullptr;
        if (arg == "--object") {
            text = &o.objectName;
        } else if (arg == "-o") {
            text = &o.imagePath;
        }
        if (text != nullptr) {
            // next is empty when nothing follows. An empty value is refused because an empty
            // string stands for "not given", both in the repeat test here and in the checks after
            // the loop.
            if (!hasValue || !text->empty() || next.empty()) {
                return UsageError("render: " + arg + " takes one value");
            }
            *text = next;
            ++i;
        } else if (arg == "--grid") {
            // Exactly three numbers are needed, so "25,25" is refused, as is "1,25,25" because an
            // axis needs at least 2 cells.
            if (!hasValue || haveGrid || !ParseIntList(next, 3, 2, kMaxGridCount, o.grid)) {
                return UsageError("render: --grid takes three whole numbers NX,NY,NZ from 2 to " +
                                  std::to_string(kMaxGridCount));
            }
            haveGrid = true;
            ++i;
        } else if (arg == "--size") {
            if (!hasValue || haveSize || !ParseIntList(next, 2, 1, kMaxImageSide, o.size)) {
                return UsageError("render: --size takes two whole numbers W,H from 1 to " +
                                  std::to_string(kMaxImageSide));
            }
            haveSize = true;
            ++i;
        } else if (arg == "--threads") {
            if (!hasValue || haveThreads || !ParseIntList(next, 1, 1, kMaxThreads, &o.threads)) {
                return UsageError("render: --threads takes a whole number from 1 to " +
                                  std::to_string(kMaxThreads));
            }
            haveThreads = true;
            ++i;
        } else {
            return UsageError("render: unknown option '" + arg + "'");
        }
    }
    if (o.file.empty()) {
        return UsageError("render: no file given");
    }
    if (o.imagePath.empty()) {
        return UsageError("render: no image given (-o IMAGE.png or IMAGE.bmp)");
    }
    if (ImageFileKindOf(o.imagePath) == ImageFileKind::kUnknown) {
        return UsageError("render: -o takes a file ending in .png or .bmp");
    }
    return CheckOutputFiles("render", {{"-o", o.imagePath}}, {o.file});
}

int Render(const Options& o, const CompiledObject& function)
{
    CModel model;
    CModelObject* object = model.AddCompiledObject(function.name, o.file, function);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    if (!object->IsSolid()) {
        return UsageError("render: object '" + function.name +
                          "' is not a solid: it needs three coordinates x[1..3]");
    }
    // Both settings go into the model before Snapshot, since everything after that reads the
    // snapshot. gridLines gets the three cell counts in the order x, y, z.
    std::copy(o.grid, o.grid + 3, object->gridLines);
    model.polygonizeImageSize = CImageSize{o.size[0], o.size[1]};

    // Fail before the run when the image cannot even be created.
    if (int rc = ProbeImageFile("render", o.imagePath); rc != kExitOk) {
        return rc;
    }

    // As the render job does: a snapshot prepared with the default times (frame 0), the Eps and
    // Alpha as they are now.
    CModelPtr snapshot = model.Snapshot();
    // Prepared from the snapshot and used by the scene, so the order of the declarations matters:
    // the scene goes first, then this, then the snapshot.
    CPreparedModel prepared;
    if (!snapshot || !prepared.Prepare(*snapshot, 0, 0.0f, 0.0f, 0.0f)) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }

    PolyScene scene;
    SceneBuildControl control;
    control.threads = o.threads;
    bool endless = false;
    control.endlessLoop = &endless;
    // BuildScene runs only if CreateScene succeeded. endless is set through the control during the
    // build, so it has its final value once this line is done.
    const int built = scene.CreateScene(nullptr, &prepared) && scene.BuildScene(control);
    // Tested before built, since a build given up for an endless loop would otherwise be reported
    // as a lack of memory.
    if (endless) {
        PrintEndlessLoop(o.file, function.name);
        return kExitFailed;
    }
    if (!built) {
        std::fprintf(stderr, "%s: out of memory while building the scene\n", o.file.c_str());
        return kExitFailed;
    }
    // Sums over all meshes of the scene. The total has both sides of the surface in it, so 2400
    // faces here are printed as 1200 triangles.
    std::size_t triangles = 0;
    for (const auto& mesh : scene.Meshes()) {
        triangles += mesh->TriangleCount();
    }
    // Read back from the snapshot, which holds the --size values copied into the model above. The
    // reference stays valid because snapshot lives to the end of the function.
    const CImageSize& size = snapshot->polygonizeImageSize;
    QImage image;
    const char* message = nullptr;
    if (!RenderSceneImage(scene, size.width, size.height, image, message)) {
        std::fprintf(stderr, "quarvel-cli: render: %s\n", message);
        return kExitFailed;
    }
    // Saving comes before the summary line, so a script that finds 'image ...' on standard output
    // can count on the file having been written.
    if (int rc = SaveImageFile("render", image, o.imagePath); rc != kExitOk) {
        return rc;
    }
    // Each polygon is two faces, one per side; count what a viewer sees.
    std::printf("image %d x %d triangles %zu\n", size.width, size.height, triangles / 2);
    return kExitOk;
}

}  // namespace

// Parsing comes before loading, so a usage error costs no compilation. The empty library argument
// is there because this command has no --library option. program outlives the call to Render,
// which works on an object picked from it.
int RunRender(int argc, char** argv)
{
    Options options;
    if (int rc = ParseOptions(argc, argv, options); rc != kExitOk) {
        return rc;
    }
    Program program;
    if (int rc = LoadProgram(options.file, "", program); rc != kExitOk) {
        return rc;
    }
    const CompiledObject* object = PickObject(program, options.objectName);
    if (object == nullptr) {
        return kExitUsage;
    }
    try {
        return Render(options, *object);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", options.file.c_str());
        return kExitFailed;
    }
}

}  // namespace quarvel::cli
