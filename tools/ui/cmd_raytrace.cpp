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
#include "tools/ui/image_command.h"
#include "tools/ui/image_file.h"

namespace quarvel::cli {

namespace {

// Traces the prepared model into a packed RGB buffer, copies that into a QImage and saves it.
// RunRaytrace hands DrawTraced to RunImageCommand as a callback; the snapshot goes unused because
// the image takes its size from the traced result.
int DrawTraced(const ImageCommandOptions& o, const std::string& objectName,
               const CModel& /*snapshot*/, const CPreparedModel& prepared)
{
    RayTraceControl control;
    control.threads = o.threads;
    RayTraceImage traced;
    RayTraceStats stats;
    const char* message = nullptr;
    if (!RayTraceModel(prepared, control, traced, &message, nullptr, &stats)) {
        // An index of zero or more names an object whose loop did not end; that case is reported
        // by PrintEndlessLoop instead of the tracer's message.
        if (stats.endlessObject >= 0) {
            PrintEndlessLoop(o.file, objectName);
        } else {
            std::fprintf(stderr, "quarvel-cli: raytrace: %s\n", message);
        }
        return kExitFailed;
    }
    QImage image(traced.width, traced.height, QImage::Format_RGB888);
    if (image.isNull()) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    // Copied row by row because QImage pads its rows to a multiple of four bytes and traced.rgb
    // has no padding: at width 321 a row holds 963 bytes, but scan lines lie 964 apart.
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
    return RunImageCommand("raytrace", argc, argv, false, DrawTraced);
}

}  // namespace quarvel::cli
