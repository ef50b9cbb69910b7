// The logic of "Objects rendering properties", without widgets: clones of every model object, the
// object and the property page open on them, the controls of that page, and the save of a page
// into its clone when the user switches object or page or presses OK. The live model is touched
// only by Apply, through ReplaceObjects; a dialog that is cancelled simply drops the editor.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/number_text.h"

namespace quarvel {

inline constexpr char kMsgBadBoundingBox[] = "Incorrect bounding box.\nPlease modify your inputs.";
inline constexpr char kMsgGridTooFew[] = "Grid lines amount must be greater than 2.";
// The polygonizer's per-axis grid limit (kPolygonizerMaxCount; the model cannot see the
// polygonizer, so a test ties the two): a larger count would fail every polygonization, so it is
// never stored.
inline constexpr int kMaxGridLines = 1 << 24;
inline constexpr char kMsgGridTooMany[] = "Grid lines amount must be not greater than 16777216.";
inline constexpr char kMsgMaxGradient[] = "Max Gradient must be not less than 0.1";
inline constexpr char kMsgAccuracy[] = "Accuracy must be in range 1e-6 .. 1e-1";

// The property pages in the order of the "Select Property:" list.
enum RenderPropsPage {
    kPageBoundingBox = 0,
    kPageGrids = 1,
    kPageAxesBox = 2,
    kPagePolygonizeColor = 3,
    kPageMaxGradient = 4,
    kPageAccuracy = 5,
    kPageRaytraceColor = 6,
    kRenderPropsPages = 7,
};

// "Bounding Box", "Polygonization Grids", ... (empty outside 0..6).
const char* RenderPropsPageText(int page);

// The controls of the open page. Only the fields of that page mean anything.
struct CRenderPropsFields
{
    // Bounding Box: "Custom" selected, and the edits in the order Xmin, Ymin, Zmin, Xmax, Ymax,
    // Zmax. The edits are enabled only with "Custom".
    bool custom = false;
    std::array<std::string, 6> box;
    // Polygonization Grids: X, Y, Z, and whether the polygonizer may skip the space that
    // interval bounds prove empty or full (the object's prunePolygonize).
    std::array<std::string, 3> grid;
    bool prune = true;
    // Polygonization Axes/Box: name, format, long step, short step of each axis; the check boxes.
    std::array<std::string, 4> horizontal;
    std::array<std::string, 4> vertical;
    bool showGrid = false;
    bool showAxes = false;
    bool showLabels = false;
    // Polygonization Color and Raytracing Color: the chosen colour and "Apply for ..., also".
    CRgbColor color;
    bool applyToOther = true;
    // Raytracing Max Gradient: the check box and the edit, which is enabled only while it is
    // clear.
    bool autoGradient = true;
    std::string gradient;
    // Raytracing Accuracy.
    std::string accuracy;

    bool BoxEnabled() const { return custom; }
    bool GradientEnabled() const { return !autoGradient; }
};

class CObjectRenderPropsEditor
{
public:
    // Clones of model's objects in list order; the object selected is the clone of the current
    // object (the first in the list of names when there is none); page opened (0..6, others give
    // Bounding Box) and loaded. Valid() is false when the model has no object or memory ran out.
    CObjectRenderPropsEditor(const CModel& model, int page,
                             char separator = CurrentDecimalSeparator());

    bool Valid() const { return !m_clones.empty(); }

    // The "Select Object:" list: the clones' names, sorted.
    const std::vector<std::string>& Names() const { return m_names; }
    int SelectedRow() const { return m_row; }
    int Page() const { return m_page; }
    const CModelObject* Selected() const;
    const std::vector<CModelObjectPtr>& Clones() const { return m_clones; }

    // Saves the open page into the selected clone, then opens row's object (SelectObject) or
    // page on the selection (SelectPage) and loads its fields. A save that fails stores nothing
    // for that page and returns 0 with its message; the switch happens all the same.
    int SelectObject(int row, std::string& message);
    int SelectPage(int page, std::string& message);
    // OK: saves the open page the same way. The dialog closes whatever it returns.
    int Finish(std::string& message);
    // The live model's objects become clones of the edited ones, the selected one current.
    // Returns 0, the model unchanged, when memory runs out.
    int Apply(CModel& model) const;

    // Bounding Box: "Default" or "Custom" clicked; both show the model's default space in the
    // edits, as a starting point for a custom box.
    void ClickBoxChoice(bool custom);

    // The controls of the open page; the dialog writes what the user typed here before a switch.
    CRenderPropsFields fields;
    // Whether an object colour chosen on one colour page also goes to the other renderer.
    // Shared by the two colour pages; starts on.
    bool sharedColorFlag = true;

private:
    CModelObject* SelectedClone();
    void Load();
    int Save(std::string& message);
    void ShowDefaultSpace();

    CSpaceBox m_defaultSpace;
    char m_separator;
    std::vector<CModelObjectPtr> m_clones;
    std::vector<std::string> m_names;
    std::vector<int> m_rowClone;  // clone index of each row of m_names
    int m_row = 0;
    int m_page = kPageBoundingBox;
};

}  // namespace quarvel
