// What the commands that draw one image of one solid object (render, raytrace) share: their
// command line (FILE.qv -o IMAGE [--object NAME] [--size W,H] [--threads N], render also
// [--grid NX,NY,NZ]) and the steps before the drawing: compile, pick the object, make a model of
// it with its defaults, check that it is a solid and that the image can be created, and prepare
// a snapshot as a render does (frame 0, the default times, the Eps and Alpha as they are now).
#pragma once

#include <string>

namespace quarvel {
class CModel;
class CPreparedModel;
}  // namespace quarvel

namespace quarvel::cli {

struct ImageCommandOptions
{
    std::string file, objectName, imagePath;
    int grid[3] = {25, 25, 25};  // render's --grid
    int size[2] = {320, 240};
    int threads = 0;  // 0: one per processor
};

// Draws the prepared snapshot of the one-object model into options.imagePath; returns the exit
// code. objectName is the object's name, for messages.
using ImageDrawFn = int (*)(const ImageCommandOptions& options, const std::string& objectName,
                            const CModel& snapshot, const CPreparedModel& prepared);

// The whole command: parses argv (command names it in messages; takesGrid allows --grid), runs
// the steps above and then draw. The model's polygonizeImageSize and raytraceImageSize are both
// the --size, its grid counts the --grid.
int RunImageCommand(const char* command, int argc, char** argv, bool takesGrid, ImageDrawFn draw);

}  // namespace quarvel::cli
