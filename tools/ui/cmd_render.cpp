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
#include "model/prepared_model.h"
#include "tools/cli_common.h"
#include "tools/commands.h"
#include "tools/ui/image_command.h"
#include "tools/ui/image_file.h"

namespace quarvel::cli {

namespace {

int DrawMesh(const ImageCommandOptions& o, const std::string& objectName, const CModel& snapshot,
             const CPreparedModel& prepared)
{
    PolyScene scene;
    SceneBuildControl control;
    control.threads = o.threads;
    bool endless = false;
    control.endlessLoop = &endless;
    const int built = scene.CreateScene(nullptr, &prepared) && scene.BuildScene(control);
    if (endless) {
        PrintEndlessLoop(o.file, objectName);
        return kExitFailed;
    }
    if (!built) {
        std::fprintf(stderr, "%s: out of memory while building the scene\n", o.file.c_str());
        return kExitFailed;
    }
    std::size_t triangles = 0;
    for (const auto& mesh : scene.Meshes()) {
        triangles += mesh->TriangleCount();
    }
    const CImageSize& size = snapshot.polygonizeImageSize;
    QImage image;
    const char* message = nullptr;
    if (!RenderSceneImage(scene, size.width, size.height, image, message)) {
        std::fprintf(stderr, "quarvel-cli: render: %s\n", message);
        return kExitFailed;
    }
    if (int rc = SaveImageFile("render", image, o.imagePath); rc != kExitOk) {
        return rc;
    }
    // Each polygon is two faces, one per side; count what a viewer sees.
    std::printf("image %d x %d triangles %zu\n", size.width, size.height, triangles / 2);
    return kExitOk;
}

}  // namespace

int RunRender(int argc, char** argv)
{
    return RunImageCommand("render", argc, argv, true, DrawMesh);
}

}  // namespace quarvel::cli
