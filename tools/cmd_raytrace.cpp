// quarvel-cli raytrace: trace a model's exact zero surface, as the ray-tracing window does, into
// an image file, without any window or X server.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <QImage>

#include "model/model.h"
#include "model/prepared_model.h"
#include "raytrace/ray_tracer.h"
#include "tools/cli_common.h"
#include "tools/commands.h"
#include "tools/image_file.h"

namespace quarvel::cli {

// Traces one object into an RGB buffer and saves it through a QImage. RunRaytrace parses the
// options, loads the program, picks the object and passes it to Trace, which builds a one-object
// model, snapshots and prepares it, and calls RayTraceModel. The image size must be set before the
// snapshot, and the image path is probed before tracing starts. A failing step returns its exit
// code straight up, and the summary line is printed once the image is saved.
const char kRaytraceHelp[] =
    "  raytrace FILE.qv -o IMAGE [--object NAME] [--size W,H] [--threads N]\n"
    "      Compile FILE.qv, make a model of the named object (default: the first) with its\n"
    "      default assignments and settings, and ray trace its zero surface with the model's\n"
    "      camera and lights into a W x H image (each from 1 to 8192, default 320,240), written\n"
    "      as PNG (IMAGE.png) or as a 24-bit Windows bitmap (IMAGE.bmp). Rays step by the\n"
    "      object's value over its gradient bound, estimated over its box.\n"
    "      --threads N traces on N threads (1 to 256; default: one per processor).\n"
    "      Prints 'image W x H rays R evaluations E' and exits 0; a file that cannot be written "
    "exits 3.\n";

namespace {

constexpr int kMaxThreads = 256;

struct Options
{
    std::string file, objectName, imagePath;
    int size[2] = {320, 240};
    // 0 means that --threads was not given; it cannot be typed, since the lowest value accepted is
    // 1.
    int threads = 0;
};

int ParseOptions(int argc, char** argv, Options& o)
{
    // Size and threads hold valid defaults from the start, so repeats need these flags. The text
    // options do without: a string that is no longer empty has been given.
    bool haveSize = false, haveThreads = false;
    const std::vector<Argument> args = SplitArguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        const bool hasValue = i + 1 < args.size();
        const std::string next = hasValue ? args[i + 1].text : "";
        if (!IsOption(args[i])) {
            if (!o.file.empty()) {
                return UsageError("raytrace: takes one file");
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
            if (!hasValue || !text->empty() || next.empty()) {
                return UsageError("raytrace: " + arg + " takes one value");
            }
            *text = next;
            ++i;
        } else if (arg == "--size") {
            // The list must hold exactly two numbers in range, so "640" and "0,480" are both
            // refused. The limit comes from the ray tracer, while the help text spells it out as
            // 8192.
            if (!hasValue || haveSize || !ParseIntList(next, 2, 1, kMaxRayTraceSide, o.size)) {
                return UsageError("raytrace: --size takes two whole numbers W,H from 1 to " +
                                  std::to_string(kMaxRayTraceSide));
            }
            haveSize = true;
            ++i;
        } else if (arg == "--threads") {
            if (!hasValue || haveThreads || !ParseIntList(next, 1, 1, kMaxThreads, &o.threads)) {
                return UsageError("raytrace: --threads takes a whole number from 1 to " +
                                  std::to_string(kMaxThreads));
            }
            haveThreads = true;
            ++i;
        } else {
            return UsageError("raytrace: unknown option '" + arg + "'");
        }
    }
    if (o.file.empty()) {
        return UsageError("raytrace: no file given");
    }
    if (o.imagePath.empty()) {
        return UsageError("raytrace: no image given (-o IMAGE.png or IMAGE.bmp)");
    }
    // Checked here so that a wrong extension fails before the file is compiled and traced.
    if (ImageFileKindOf(o.imagePath) == ImageFileKind::kUnknown) {
        return UsageError("raytrace: -o takes a file ending in .png or .bmp");
    }
    return CheckOutputFiles("raytrace", {{"-o", o.imagePath}}, {o.file});
}

int Trace(const Options& o, const CompiledObject& function)
{
    CModel model;
    CModelObject* object = model.AddCompiledObject(function.name, o.file, function);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    if (!object->IsSolid()) {
        return UsageError("raytrace: object '" + function.name +
                          "' is not a solid: it needs three coordinates x[1..3]");
    }
    // Has to come before Snapshot: the tracer takes its image size from the prepared snapshot, and
    // a later change to model would not reach it.
    model.raytraceImageSize = CImageSize{o.size[0], o.size[1]};
    if (int rc = ProbeImageFile("raytrace", o.imagePath); rc != kExitOk) {
        return rc;
    }
    // As a render does: a snapshot prepared with the default times (frame 0).
    CModelPtr snapshot = model.Snapshot();
    // Declared after snapshot and so destroyed before it, which keeps the data it was prepared
    // from alive for as long as it exists.
    CPreparedModel prepared;
    if (!snapshot || !prepared.Prepare(*snapshot, 0, 0.0f, 0.0f, 0.0f)) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    RayTraceControl control;
    control.threads = o.threads;
    RayTraceImage traced;
    RayTraceStats stats;
    const char* message = nullptr;
    if (!RayTraceModel(prepared, control, traced, &message, nullptr, &stats)) {
        std::fprintf(stderr, "quarvel-cli: raytrace: %s\n", message);
        return kExitFailed;
    }
    // Sized from the traced result and not from the options, so that the copy below matches the
    // buffer. QImage reports a failed allocation as a null image and does not throw, hence the
    // test.
    QImage image(traced.width, traced.height, QImage::Format_RGB888);
    if (image.isNull()) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    // Copied row by row because QImage pads each scan line to a multiple of 4 bytes, while
    // traced.rgb is packed. At width 5 a row is 15 bytes in the buffer but 16 in the image; at
    // width 320 both are 960, and row 2 starts at byte 1920.
    for (int y = 0; y < traced.height; ++y) {
        std::memcpy(image.scanLine(y),
                    traced.rgb.data() + static_cast<std::size_t>(y) * traced.width * 3,
                    static_cast<std::size_t>(traced.width) * 3);
    }
    if (int rc = SaveImageFile("raytrace", image, o.imagePath); rc != kExitOk) {
        return rc;
    }
    std::printf("image %d x %d rays %lld evaluations %lld\n", traced.width, traced.height,
                stats.rays, stats.evaluations);
    return kExitOk;
}

}  // namespace

int RunRaytrace(int argc, char** argv)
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
    // Turns a bad_alloc thrown inside Trace into the same message and exit code that Trace uses
    // for its own failed allocations.
    try {
        return Trace(options, *object);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", options.file.c_str());
        return kExitFailed;
    }
}

}  // namespace quarvel::cli
