// quarvel-cli plot: draw a model that is not a solid as Render Frame does, a 2D plot or a 3D
// function graph, with the windows' own drawing code, into an image file, without any window or
// X server.
#include <GL/gl.h>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "graph3d/graph3d_scene.h"
#include "graph3d/graph3d_setup.h"
#include "graph3d/ui/graph3d_painter.h"
#include "graph3d/ui/graph3d_wnd.h"
#include "meshview/ui/offscreen.h"
#include "model/model.h"
#include "plot2d/plot_setup.h"
#include "plot2d/ui/plot_painter.h"
#include "render/render_mode.h"
#include "tools/cli_common.h"
#include "tools/commands.h"
#include "tools/ui/image_file.h"

namespace quarvel::cli {

namespace {

constexpr int kMaxGridCount = 4096;
// The graph window's limit; a plot could go further, but one limit for both keeps it plain.
constexpr int kMaxImageSide = kMaxGraphImageSide;
constexpr int kMaxGroupValues = 1000;

// One item of --x or --value: a model axis, the group value or a constant.
struct Binding
{
    int kind = AssignConstant;
    float value = 0.0f;
};

struct Options
{
    std::string file, objectName, imagePath;
    std::vector<Binding> x;  // empty: the object's defaults
    bool haveX = false;
    std::vector<float> a;
    bool haveA = false;
    Binding value;
    bool haveValue = false;
    std::vector<float> groups;
    int grid[3] = {25, 25, 25};
    int size[2] = {320, 240};
    bool haveBox = false;
    float box[6] = {-10, -10, -10, 10, 10, 10};
};

// A finite float, the whole text consumed.
int ParseNumber(const std::string& text, float& v)
{
    return ParseFloat(text, v) && std::isfinite(v);
}

int ParseBinding(const std::string& text, Binding& b)
{
    std::string upper;
    for (char c : text) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper == "X" || upper == "Y" || upper == "Z") {
        b.kind = AssignXAxis + (upper[0] - 'X');
        return 1;
    }
    if (upper == "G") {
        b.kind = AssignGroup;
        return 1;
    }
    b.kind = AssignConstant;
    return ParseNumber(text, b.value);
}

// "B1,B2,..." of bindings; 0 on an empty or malformed item.
int ParseBindings(const std::string& text, std::vector<Binding>& out)
{
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        Binding b;
        if (!ParseBinding(text.substr(start, comma == std::string::npos ? comma : comma - start),
                          b)) {
            return 0;
        }
        out.push_back(b);
        if (comma == std::string::npos) {
            return 1;
        }
        start = comma + 1;
    }
}

bool AllFinite(const std::vector<float>& values)
{
    for (float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

int ParseOptions(int argc, char** argv, Options& o)
{
    bool haveGrid = false, haveSize = false, haveGroups = false;
    const std::vector<Argument> args = SplitArguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        const bool hasValue = i + 1 < args.size();
        const std::string next = hasValue ? args[i + 1].text : "";
        if (!IsOption(args[i])) {
            if (!o.file.empty()) {
                return UsageError("plot: takes one file");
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
                return UsageError("plot: " + arg + " takes one value");
            }
            *text = next;
            ++i;
        } else if (arg == "--x") {
            if (!hasValue || o.haveX || !ParseBindings(next, o.x)) {
                return UsageError(
                    "plot: --x takes a list of X, Y, Z, G or numbers, one per element of x[]");
            }
            o.haveX = true;
            ++i;
        } else if (arg == "--a") {
            if (!hasValue || o.haveA || !ParseFloatList(next, o.a) || !AllFinite(o.a)) {
                return UsageError("plot: --a takes a list of numbers, one per element of a[]");
            }
            o.haveA = true;
            ++i;
        } else if (arg == "--value") {
            if (!hasValue || o.haveValue || !ParseBinding(next, o.value)) {
                return UsageError("plot: --value takes X, Y, Z, G or a number");
            }
            o.haveValue = true;
            ++i;
        } else if (arg == "--groups") {
            if (!hasValue || haveGroups || !ParseFloatList(next, o.groups) ||
                !AllFinite(o.groups) || o.groups.size() > kMaxGroupValues) {
                return UsageError("plot: --groups takes a list of 1 to " +
                                  std::to_string(kMaxGroupValues) + " numbers");
            }
            haveGroups = true;
            ++i;
        } else if (arg == "--grid") {
            if (!hasValue || haveGrid || !ParseIntList(next, 3, 2, kMaxGridCount, o.grid)) {
                return UsageError("plot: --grid takes three whole numbers NX,NY,NZ from 2 to " +
                                  std::to_string(kMaxGridCount));
            }
            haveGrid = true;
            ++i;
        } else if (arg == "--size") {
            if (!hasValue || haveSize || !ParseIntList(next, 2, 1, kMaxImageSide, o.size)) {
                return UsageError("plot: --size takes two whole numbers W,H from 1 to " +
                                  std::to_string(kMaxImageSide));
            }
            haveSize = true;
            ++i;
        } else if (arg == "--box") {
            std::vector<float> v;
            if (!hasValue || o.haveBox || !ParseFloatList(next, v) || v.size() != 6 ||
                !AllFinite(v)) {
                return UsageError("plot: --box takes six numbers XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX");
            }
            if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) {
                return UsageError("plot: --box needs each minimum below its maximum");
            }
            std::copy(v.begin(), v.end(), o.box);
            o.haveBox = true;
            ++i;
        } else {
            return UsageError("plot: unknown option '" + arg + "'");
        }
    }
    if (o.file.empty()) {
        return UsageError("plot: no file given");
    }
    if (o.imagePath.empty()) {
        return UsageError("plot: no image given (-o IMAGE.png or IMAGE.bmp)");
    }
    if (ImageFileKindOf(o.imagePath) == ImageFileKind::kUnknown) {
        return UsageError("plot: -o takes a file ending in .png or .bmp");
    }
    if (int rc = CheckOutputFiles("plot", {{"-o", o.imagePath}}, {o.file}); rc != kExitOk) {
        return rc;
    }
    int axisUses[4] = {0, 0, 0, 0};
    bool groupUsed = o.haveValue && o.value.kind == AssignGroup;
    for (const Binding& b : o.x) {
        if (b.kind >= AssignXAxis && b.kind <= AssignZAxis && ++axisUses[b.kind] > 1) {
            return UsageError(std::string("plot: --x binds the ") +
                              static_cast<char>('X' + b.kind - AssignXAxis) + " axis twice");
        }
        groupUsed = groupUsed || b.kind == AssignGroup;
    }
    // A group value without a list would be 0 in one curve, a list without a G would draw one
    // curve that ignores it: both are a mistake on the command line, not a plot.
    if (groupUsed && !haveGroups) {
        return UsageError("plot: a G binding needs --groups");
    }
    if (haveGroups && !groupUsed) {
        return UsageError("plot: --groups needs a G in --x or --value");
    }
    return kExitOk;
}

// Writes bindings into list, which holds one entry per element, from a fresh start (no axis
// indices), so that only the axes named here are bound.
int BindList(CAssignList& list, const std::vector<Binding>& bindings)
{
    if (!list.Init(static_cast<int>(bindings.size()))) {
        return 0;
    }
    for (int i = 0; i < list.Count(); ++i) {
        const Binding& b = bindings[static_cast<size_t>(i)];
        if (b.kind >= AssignXAxis && b.kind <= AssignZAxis) {
            list.AssignAxis(b.kind, i);
        } else {
            list.SetKind(i, b.kind);
            list.SetValue(i, b.value);
        }
    }
    return 1;
}

// The model Render Frame would see: one object of function with the command line's bindings and
// settings. Returns kExitOk, or an exit code after printing why not.
int MakeModel(const Options& o, const CompiledObject& function, CModel& model)
{
    CModelObject* object = model.AddCompiledObject(function.name, o.file, function);
    if (object == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    if (o.haveX) {
        if (static_cast<int>(o.x.size()) != function.xDim) {
            return UsageError("plot: --x gives " + std::to_string(o.x.size()) +
                              " items, but x[] of '" + function.name + "' has " +
                              std::to_string(function.xDim) + " elements");
        }
        if (!BindList(object->coordAssign, o.x)) {
            std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
            return kExitFailed;
        }
    }
    if (o.haveA) {
        if (static_cast<int>(o.a.size()) != function.aDim) {
            return UsageError("plot: --a gives " + std::to_string(o.a.size()) +
                              " numbers, but a[] of '" + function.name + "' has " +
                              std::to_string(function.aDim) + " elements");
        }
        for (int i = 0; i < function.aDim; ++i) {
            object->paramAssign.SetValue(i, o.a[static_cast<size_t>(i)]);
        }
    }
    if (o.haveValue && !BindList(object->valueAssign, {o.value})) {
        std::fprintf(stderr, "%s: out of memory\n", o.file.c_str());
        return kExitFailed;
    }
    object->groupValues.assign(o.groups.begin(), o.groups.end());
    std::copy(o.grid, o.grid + 3, object->gridLines);
    if (o.haveBox) {
        model.defaultSpace = CSpaceBox{o.box[0], o.box[1], o.box[2], o.box[3], o.box[4], o.box[5]};
    }
    model.polygonizeImageSize = CImageSize{o.size[0], o.size[1]};
    return kExitOk;
}

// Qt's notes about its environment (no XDG_RUNTIME_DIR and the like) are not the tool's output;
// only errors get through.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "quarvel-cli: plot: %s\n", qPrintable(message));
    }
}

// The plot of mode 1 or 2, drawn by the plot window's painter into an image.
int DrawPlot(CModel& model, int mode, QImage& image, std::string& title)
{
    // The painter's font needs an application object; the offscreen platform needs no display.
    static char arg0[] = "quarvel-cli", arg1[] = "-platform", arg2[] = "offscreen";
    static char* qtArgv[] = {arg0, arg1, arg2, nullptr};
    int qtArgc = 3;
    qInstallMessageHandler(QtMessages);
    QGuiApplication app(qtArgc, qtArgv);
    // Qt takes the user's locale on start-up; tick labels are printf-formatted, and a batch
    // tool's pictures should not change with the locale of whoever runs it.
    std::setlocale(LC_NUMERIC, "C");

    PlotSetup setup;
    MakePlotSetup(model, mode, setup);
    title = setup.title;
    const CImageSize& size = model.polygonizeImageSize;
    image = RenderPlotImage(model, mode, nullptr, 1, size.width, size.height);
    if (image.isNull()) {
        std::fprintf(stderr, "quarvel-cli: plot: out of memory for the image\n");
        return kExitFailed;
    }
    return kExitOk;
}

// The function graph, built as the graph window builds it on its first paint and replayed by
// its painter into an off-screen OpenGL target.
int DrawGraph(CModel& model, QImage& image, std::string& title, long long& quads)
{
    CGraph3DSetup setup;
    const char* message = nullptr;
    if (!SetUpGraph3D(model, nullptr, 1, setup, &message)) {
        std::fprintf(stderr, "quarvel-cli: plot: %s\n",
                     message != nullptr ? message : kZeroRangeMessage);
        return kExitFailed;
    }
    title = setup.axes[2].name + "=f(" + setup.axes[0].name + "," + setup.axes[1].name + ")";
    const CImageSize& size = model.polygonizeImageSize;
    OffscreenGl gl;
    if (!gl.Open(size.width, size.height)) {
        std::fprintf(stderr, "quarvel-cli: plot: %s\n", gl.Message());
        return kExitFailed;
    }
    glViewport(0, 0, size.width, size.height);
    Graph3DPainter painter;
    painter.Init();
    CGraph3DScene scene;
    const CGraph3DMouse mouse;  // the rotation a new window starts with
    const SurfaceFunctions f = ModelSurfaceFunctions(model, setup, nullptr, 1);
    const int built = BuildGraph3DScene(setup, mouse.rotation, f.point, scene, f.row);
    if (built) {
        painter.Draw(scene);
        image = gl.ReadImage();
    }
    painter.Release();
    gl.Close();
    if (!built || image.isNull()) {
        std::fprintf(stderr, "quarvel-cli: plot: out of memory while drawing the graph\n");
        return kExitFailed;
    }
    quads = scene.surface.DrawnQuadCount();
    return kExitOk;
}

int Plot(const Options& o, const CompiledObject& function)
{
    CModel model;
    if (int rc = MakeModel(o, function, model); rc != kExitOk) {
        return rc;
    }
    const int mode = RenderModeOf(model);
    if (mode == RenderModePolygonized) {
        return UsageError("plot: object '" + function.name +
                          "' is a solid (x[] on the X, Y and Z axes): draw it with 'render', or "
                          "bind x[] with --x");
    }
    if (int rc = ProbeImageFile("plot", o.imagePath); rc != kExitOk) {
        return rc;
    }
    QImage image;
    std::string title;
    long long quads = 0;
    const int rc = mode == RenderModeFunctionGraph ? DrawGraph(model, image, title, quads)
                                                   : DrawPlot(model, mode, image, title);
    if (rc != kExitOk) {
        return rc;
    }
    if (int saved = SaveImageFile("plot", image, o.imagePath); saved != kExitOk) {
        return saved;
    }
    if (mode == RenderModeFunctionGraph) {
        std::printf("image %d x %d graph %s quads %lld\n", image.width(), image.height(),
                    title.c_str(), quads);
    } else {
        std::printf("image %d x %d plot %s\n", image.width(), image.height(), title.c_str());
    }
    return kExitOk;
}

}  // namespace

int RunPlot(int argc, char** argv)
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
        return Plot(options, *object);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", options.file.c_str());
        return kExitFailed;
    }
}

}  // namespace quarvel::cli
