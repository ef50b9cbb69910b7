/*
 * Carries one drawing command from its arguments to the call that draws. ParseOptions fills an
 * ImageCommandOptions record that the later steps only read, the chosen object of the loaded
 * program goes to Draw, and Draw hands a prepared snapshot to the caller's ImageDrawFn. The steps
 * run in order of cost, and the first exit code other than kExitOk ends the command, so the
 * callback runs only after everything before it has succeeded.
 */
#include "tools/ui/image_command.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "model/model.h"
#include "model/prepared_model.h"
#include "tools/cli_common.h"
#include "tools/ui/image_file.h"

namespace quarvel::cli {

namespace {

constexpr int kMaxGridCount = 4096;
constexpr int kMaxImageSide = 8192;
constexpr int kMaxThreads = 256;

// The grid, size and thread fields start with usable defaults, so their values cannot show whether
// an option was already given; the three have flags catch a repeat. The string fields start empty
// and need no flag.
int ParseOptions(const std::string& command, int argc, char** argv, bool takesGrid,
                 ImageCommandOptions& o)
{
    bool haveGrid = false, haveSize = false, haveThreads = false;
    const std::vector<Argument> args = SplitArguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        const bool hasValue = i + 1 < args.size();
        const std::string next = hasValue ? args[i + 1].text : "";
        if (!IsOption(args[i])) {
            if (!o.file.empty()) {
                return UsageError(command + ": takes one file");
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
            // An empty value is refused because an empty string means "not given yet" here:
            // accepting one would let the same option appear again unnoticed.
            if (!hasValue || !text->empty() || next.empty()) {
                return UsageError(command + ": " + arg + " takes one value");
            }
            *text = next;
            // Steps over the value, which the next pass would otherwise read as an argument of its
            // own.
            ++i;
        } else if (arg == "--grid" && takesGrid) {
            if (!hasValue || haveGrid || !ParseIntList(next, 3, 2, kMaxGridCount, o.grid)) {
                return UsageError(command +
                                  ": --grid takes three whole numbers NX,NY,NZ from 2 to " +
                                  std::to_string(kMaxGridCount));
            }
            haveGrid = true;
            ++i;
        } else if (arg == "--size") {
            if (!hasValue || haveSize || !ParseIntList(next, 2, 1, kMaxImageSide, o.size)) {
                return UsageError(command + ": --size takes two whole numbers W,H from 1 to " +
                                  std::to_string(kMaxImageSide));
            }
            haveSize = true;
            ++i;
        } else if (arg == "--threads") {
            // The lower bound is 1, so the default of 0 can only be had by leaving --threads out.
            if (!hasValue || haveThreads || !ParseIntList(next, 1, 1, kMaxThreads, &o.threads)) {
                return UsageError(command + ": --threads takes a whole number from 1 to " +
                                  std::to_string(kMaxThreads));
            }
            haveThreads = true;
            ++i;
        } else {
            // Also reached by --grid when takesGrid is false, so such a command reports it as
            // unknown.
            return UsageError(command + ": unknown option '" + arg + "'");
        }
    }
    if (o.file.empty()) {
        return UsageError(command + ": no file given");
    }
    if (o.imagePath.empty()) {
        return UsageError(command + ": no image given (-o IMAGE.png or IMAGE.bmp)");
    }
    // Checked before the program is loaded, so a name such as out.jpg fails at once.
    if (ImageFileKindOf(o.imagePath) == ImageFileKind::kUnknown) {
        return UsageError(command + ": -o takes a file ending in .png or .bmp");
    }
    return CheckOutputFiles(command, {{"-o", o.imagePath}}, {o.file});
}

// The model, snapshot and prepared data are locals that end with this call, so draw must finish
// with its references before it returns.
int Draw(const char* command, const ImageCommandOptions& o, const CompiledObject& function,
         ImageDrawFn draw)
{
    CModel model;
    CModelObject* object = model.AddCompiledObject(function.name, o.file, function);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    if (!object->IsSolid()) {
        return UsageError(std::string(command) + ": object '" + function.name +
                          "' is not a solid: it needs three coordinates x[1..3]");
    }
    // The settings go into the model before Snapshot is called, because draw sees the snapshot and
    // not the model. Without --grid this copies the default 25,25,25.
    std::copy(o.grid, o.grid + 3, object->gridLines);
    model.polygonizeImageSize = CImageSize{o.size[0], o.size[1]};
    model.raytraceImageSize = CImageSize{o.size[0], o.size[1]};

    // Fail before the run when the image cannot even be created.
    if (int rc = ProbeImageFile(command, o.imagePath); rc != kExitOk) {
        return rc;
    }
    CModelPtr snapshot = model.Snapshot();
    CPreparedModel prepared;
    // The null test must come first, since Prepare dereferences the snapshot. Either failure is
    // reported as lack of memory.
    if (!snapshot || !prepared.Prepare(*snapshot, 0, 0.0f, 0.0f, 0.0f)) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    return draw(o, function.name, *snapshot, prepared);
}

}  // namespace

int RunImageCommand(const char* command, int argc, char** argv, bool takesGrid, ImageDrawFn draw)
{
    ImageCommandOptions options;
    if (int rc = ParseOptions(command, argc, argv, takesGrid, options); rc != kExitOk) {
        return rc;
    }
    Program program;
    if (int rc = LoadProgram(options.file, "", program); rc != kExitOk) {
        return rc;
    }
    // program stays in scope until Draw has returned, as Draw works on the picked object by
    // reference.
    const CompiledObject* object = PickObject(program, options.objectName);
    if (object == nullptr) {
        return kExitUsage;
    }
    // Covers the callback too: a std::bad_alloc that leaves draw becomes a message and
    // kExitFailed.
    try {
        return Draw(command, options, *object, draw);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", options.file.c_str());
        return kExitFailed;
    }
}

}  // namespace quarvel::cli
