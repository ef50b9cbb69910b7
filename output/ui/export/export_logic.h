// The export dialog's rules, without widgets: the sources and when each is enabled, what the
// file-name controls and "&Export" allow, Browse, and what Export writes and says. CExportDlg
// binds its controls to this class; tests drive it with a fake set of targets.
//
// Sources, by number (the order of the combo box):
//   0 "Polygonized Model Image"          the Render Frame graph or plot window, else the single
//                                        frame's mesh view, as a Windows bitmap (PNG by the
//                                        extension "png")
//   1 "Raytraced Model Image"            the ray-tracing window's finished image, as a Windows
//                                        bitmap (PNG by the extension "png"); enabled once a
//                                        ray trace has ended with an image
//   2 "Polygonized Model to VRML"        the rendered single frame as a VRML 2 file
//   3 "Animation to a series of frames"  every rendered frame of the animation, numbered
//   4 "Animated film"                    a copy of the film's temporary file
//   5, 6, 7 "Polygonized Model to STL", "... to OBJ", "... to PLY": the rendered single frame's
//                                        welded, outward mesh in those formats
#pragma once

#include <string>

#include "output/dib.h"
#include "output/export_name.h"
#include "output/ui/export/model_mesh_export.h"

namespace quarvel {

class FileChooser;
class Messenger;

enum ExportSource : int {
    kExportImage = 0,
    kExportRaytracedImage = 1,
    kExportVrml = 2,
    kExportFrames = 3,
    kExportFilm = 4,
    kExportStl = 5,
    kExportObj = 6,
    kExportPly = 7,
};
inline constexpr int kExportSourceCount = 8;

struct ExportSourceInfo
{
    const char* text;              // the combo box's entry
    const char* kindName;          // Browse's filter description
    const char* defaultExtension;  // without the '.'
};

// The row of source 0 .. kExportSourceCount - 1; nullptr for any other number.
const ExportSourceInfo* ExportSourceOf(int source);

// What the export reaches. The module implements it over the render module's jobs and windows,
// the animation's frames and the film's temporary file. User-interface thread.
class IExportTargets
{
public:
    virtual ~IExportTargets() = default;
    // The single-frame job is rendered (a polygonized Render Frame has finished).
    virtual bool FrameJobRendered() = 0;
    // The Render Frame function graph and plot windows exist (made and not closed since).
    virtual bool GraphWindowExists() = 0;
    virtual bool PlotWindowExists() = 0;
    // Captures of those windows and of the single-frame job's mesh view. Each returns 0, image
    // empty, when there is nothing to capture (the window or the scene is gone).
    virtual int CaptureGraphWindow(RgbImage& image) = 0;
    virtual int CapturePlotWindow(RgbImage& image) = 0;
    virtual int CaptureFrameJob(RgbImage& image) = 0;

    // The points of the time curve, and the render jobs of a polygonized animation at them.
    // index is 0-based.
    virtual int TimePointCount() = 0;
    virtual bool TimePointRendered(int index) = 0;
    virtual int CaptureTimePoint(int index, RgbImage& image) = 0;

    // The film's temporary file: its film-ready flag, and CopyTo.
    virtual bool FilmReady() = 0;
    virtual int CopyFilm(const std::string& path) = 0;

    // Writes the rendered single frame's model as a mesh file; 0 on failure.
    virtual int WriteFrameMesh(const std::string& path, ExportMeshKind kind) = 0;

    // The ray-tracing window's image: whether a trace has finished one, and a copy of it.
    virtual bool RayTracedImageExists() { return false; }
    virtual int CaptureRayTracedImage(RgbImage& /*image*/) { return 0; }
};

class CExportLogic
{
public:
    CExportLogic(IExportTargets& targets, Messenger& messenger, FileChooser& chooser);

    // The dialog opens: no source selected, everything but the combo box and "Clo&se" disabled.
    void Open();
    // The combo's selection changed to source (-1: none): the name is emptied and the controls
    // follow the source's enabling rule.
    void SelectSource(int source);
    // The file-name edit changed to name.
    void SetFileName(const std::string& name);
    // "&Browse": the file dialog; a chosen path goes into the name, with the source's default
    // extension when it has none.
    void Browse();
    // "&Export": writes the source to the name and says whether it worked ("Export successful"
    // or "Export failed"). A source that is no longer enabled fails. Returns 1 on success.
    int Export();

    int Source() const { return m_source; }
    // Whether the current source can be exported now (its rule of the table above).
    bool SourceEnabled();
    // Label 1248, edit 1246 and "&Browse".
    bool NameControlsEnabled() const { return m_nameEnabled; }
    bool ExportEnabled() const { return m_nameEnabled && !m_name.empty(); }
    const std::string& FileName() const { return m_name; }

    // Writes every rendered frame of the time curve as base + padded number + "." + extension
    // (the point's 1-based position, padded to the width of the point count). An empty curve
    // writes nothing and succeeds. Stops at the first capture or save that fails (the files
    // written before stay) and returns 0.
    int ExportFrames(const ExportName& name);
    // The first that exists of the graph window, the plot window, the single frame's mesh view,
    // captured and saved to path.
    int ExportImage(const std::string& path, const std::string& extension);

private:
    bool Enabled(int source);

    IExportTargets& m_targets;
    Messenger& m_messenger;
    FileChooser& m_chooser;
    int m_source = -1;
    bool m_nameEnabled = false;
    std::string m_name;
};

}  // namespace quarvel
