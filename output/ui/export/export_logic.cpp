/*
 * Decides which export sources are usable and carries out the chosen export, with no widget
 * involved. SelectSource stores the source, empties the name and works out whether the name
 * controls are on; SetFileName and Browse then fill the name. Export splits that name, asks the
 * targets again whether the source is available, and passes the path to them or to the image
 * writer. The targets, messenger and chooser are held by reference, so they must outlive the
 * object. Results travel as int, nonzero for success, and Export turns them into the closing
 * message.
 */
#include "output/ui/export/export_logic.h"

#include "output/ui/image_file.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"

namespace quarvel {

namespace {

// Indexed by the ExportSource value, so the rows must stay in the enum's order: kExportFilm is 4
// and takes the fifth row. The array size is fixed, so a forgotten row would still compile and
// leave null texts. Extensions carry no dot because Browse adds "*." itself.
constexpr ExportSourceInfo kSources[kExportSourceCount] = {
    {"Polygonized Model Image", "Windows Bitmap", "bmp"},
    {"Raytraced Model Image", "Windows Bitmap", "bmp"},
    {"Polygonized Model to VRML", "VRML 2", "wrl"},
    {"Animation to a series of frames", "Windows Bitmap", "bmp"},
    {"Animated film", "Video for windows", "avi"},
    {"Polygonized Model to STL", "Stereolithography", "stl"},
    {"Polygonized Model to OBJ", "Wavefront OBJ", "obj"},
    {"Polygonized Model to PLY", "Polygon File Format", "ply"},
};

constexpr char kMsgSuccess[] = "Export successful";
constexpr char kMsgFailed[] = "Export failed";
constexpr char kMsgNotImplemented[] = "This feature is not implemented";
constexpr char kMsgBrowseTitle[] = "Select file name to export to";
// A name such as ".bmp" or "out/" would write a hidden file called only by its extension.
constexpr char kMsgNoFileName[] = "The export file name must have a name before its extension";

}  // namespace

// The range test comes before the array is touched: -1 (nothing selected) and 8 give nullptr, 7
// gives the PLY row.
const ExportSourceInfo* ExportSourceOf(int source)
{
    return source >= 0 && source < kExportSourceCount ? &kSources[source] : nullptr;
}

CExportLogic::CExportLogic(IExportTargets& targets, Messenger& messenger, FileChooser& chooser)
    : m_targets(targets), m_messenger(messenger), m_chooser(chooser)
{
}

// Going through SelectSource also drops the name of an earlier use; -1 matches no case in Enabled,
// so the name controls go off.
void CExportLogic::Open()
{
    SelectSource(-1);
}

// Asks the targets on each call and caches nothing, so the answer can change while the dialog is
// open.
bool CExportLogic::Enabled(int source)
{
    switch (source) {
        // These three alternatives mirror the fallbacks in ExportImage; a further picture source
        // has to be added in both places.
        case kExportImage:
            return m_targets.FrameJobRendered() || m_targets.GraphWindowExists() ||
                   m_targets.PlotWindowExists();
        case kExportRaytracedImage:
            return m_targets.RayTracedImageExists();
        case kExportVrml:
        case kExportStl:
        case kExportObj:
        case kExportPly:
            return m_targets.FrameJobRendered();
        case kExportFrames:
            // One rendered point is enough, since ExportFrames skips the others. An empty curve
            // gives false, so Export refuses it before ExportFrames is reached.
            for (int i = 0, n = m_targets.TimePointCount(); i < n; ++i) {
                if (m_targets.TimePointRendered(i)) {
                    return true;
                }
            }
            return false;
        case kExportFilm:
            return m_targets.FilmReady();
        default:
            return false;
    }
}

bool CExportLogic::SourceEnabled()
{
    return Enabled(m_source);
}

// m_nameEnabled is a snapshot taken here, and ExportEnabled relies on it; that is why Export calls
// Enabled again.
void CExportLogic::SelectSource(int source)
{
    m_source = source;
    m_name.clear();
    m_nameEnabled = Enabled(source);
}

void CExportLogic::SetFileName(const std::string& name)
{
    m_name = name;
}

void CExportLogic::Browse()
{
    const ExportSourceInfo* info = ExportSourceOf(m_source);
    if (info == nullptr) {
        return;
    }
    const std::string pattern = std::string("*.") + info->defaultExtension;
    const std::string filter = std::string(info->kindName) + " (" + pattern + ")";
    // A save dialog: the export names a file that usually does not exist yet, and the dialog
    // asks before an existing one is replaced.
    const std::string chosen = m_chooser.SaveFile(kMsgBrowseTitle, "", filter, pattern);
    // An empty result leaves the name that was there before.
    if (!chosen.empty()) {
        m_name = ExportFilePath(chosen, info->defaultExtension);
    }
}

// The picture is picked by which window exists, not by which capture works: if the graph window
// exists but its capture fails, the export fails without trying the plot. Nothing is saved after a
// failed capture.
int CExportLogic::ExportImage(const std::string& path, const std::string& extension)
{
    RgbImage image;
    int captured = 0;
    if (m_targets.GraphWindowExists()) {
        captured = m_targets.CaptureGraphWindow(image);
    } else if (m_targets.PlotWindowExists()) {
        captured = m_targets.CapturePlotWindow(image);
    } else {
        captured = m_targets.CaptureFrameJob(image);
    }
    return captured && SaveImageFile(path, extension, image);
}

int CExportLogic::ExportFrames(const ExportName& name)
{
    const int count = m_targets.TimePointCount();
    const ExportSourceInfo& info = kSources[kExportFrames];
    for (int i = 0; i < count; ++i) {
        if (!m_targets.TimePointRendered(i)) {
            continue;
        }
        RgbImage image;
        // The number is the position on the curve, so skipped points leave gaps: with 12 points of
        // which only indexes 0 and 2 are rendered, the files are numbered 01 and 03.
        const std::string path = FrameFilePath(name, info.defaultExtension, i + 1, count);
        if (!m_targets.CaptureTimePoint(i, image) || !SaveImageFile(path, name.extension, image)) {
            return 0;
        }
    }
    return 1;
}

int CExportLogic::Export()
{
    const ExportSourceInfo* info = ExportSourceOf(m_source);
    const ExportName name = SplitExportName(m_name);
    // Only the last branch can change ok, so each refusal before it ends in the failure message;
    // two of them first say why. The ray-trace test must precede the general Enabled test, which
    // would otherwise catch the same case without its own message.
    int ok = 0;
    if (info == nullptr) {
        ok = 0;
    } else if (m_source == kExportRaytracedImage && !m_targets.RayTracedImageExists()) {
        // No ray trace has finished: there is nothing this source could write.
        m_messenger.Ask(kMsgNotImplemented, MsgIcon::kInformation, MsgButtons::kOk);
    } else if (!Enabled(m_source)) {
        // What the source needs went away while the dialog was open (a window closed).
        ok = 0;
    } else if (ExportNameHasNoFileName(name)) {
        m_messenger.Ask(kMsgNoFileName, MsgIcon::kError, MsgButtons::kOk);
    } else {
        // Used by each source except the frames, which build one path per point from name.
        const std::string path = ExportFilePath(name, info->defaultExtension);
        switch (m_source) {
            case kExportImage:
                ok = ExportImage(path, name.extension);
                break;
            case kExportRaytracedImage: {
                RgbImage image;
                ok = m_targets.CaptureRayTracedImage(image) &&
                     SaveImageFile(path, name.extension, image);
                break;
            }
            case kExportFrames:
                ok = ExportFrames(name);
                break;
            case kExportFilm:
                ok = m_targets.CopyFilm(path);
                break;
            case kExportVrml:
                ok = m_targets.WriteFrameMesh(path, ExportMeshKind::kVrml);
                break;
            case kExportStl:
                ok = m_targets.WriteFrameMesh(path, ExportMeshKind::kStl);
                break;
            case kExportObj:
                ok = m_targets.WriteFrameMesh(path, ExportMeshKind::kObj);
                break;
            case kExportPly:
                ok = m_targets.WriteFrameMesh(path, ExportMeshKind::kPly);
                break;
            default:
                break;
        }
    }
    if (ok) {
        m_messenger.Ask(kMsgSuccess, MsgIcon::kInformation, MsgButtons::kOk);
    } else {
        m_messenger.Ask(kMsgFailed, MsgIcon::kError, MsgButtons::kOk);
    }
    return ok;
}

}  // namespace quarvel
