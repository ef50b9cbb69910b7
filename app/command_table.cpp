/*
 * Supplies the main frame's menus, toolbar and shortcuts as data, and works out an item's state
 * from a set of facts. Texts and rules sit in the rows of kCommands; command nodes, toolbar
 * entries and accelerators refer to those rows by id, and FindCommand joins the two. The menu bars
 * are built once, on first request, and handed out by reference. UpdateCommand and PopupEnabled
 * apply a row's rule to the UiState passed in and remember nothing, so a caller has to ask again
 * after a fact changes.
 */
#include "app/command_table.h"

#include <algorithm>

namespace quarvel {

namespace {

using R = UpdateRule;

// Menu texts keep their mnemonics and shortcut texts exactly; only the framework's standard
// commands carry prompts.
const std::vector<CommandInfo> kCommands = {
    {kCmdFileNew, "&New\tCtrl+N", "Create a new document", R::kFramework},
    {kCmdFileOpen, "&Open...\tCtrl+O", "Open an existing document", R::kFramework},
    {kCmdFileClose, "&Close", "Close the active document", R::kFramework},
    {kCmdFileSave, "&Save\tCtrl+S", "Save the active document", R::kFramework},
    {kCmdFileSaveAs, "Save &As...", "Save the active document with a new name", R::kFramework},
    {kCmdFilePrint, "&Print...\tCtrl+P", "Print the active document", R::kFramework},
    {kCmdFilePrintSetup, "P&rint Setup...", "Change the printer and printing options",
     R::kFramework},
    {kCmdFileMru1, "Recent File", "Open this document", R::kFramework},
    {kCmdAppExit, "E&xit\tAlt+F4", "Quit the application; prompts to save documents",
     R::kFramework},
    {kCmdEditUndo, "&Undo\tCtrl+Z", "Undo the last action", R::kFramework},
    {kCmdEditCut, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard", R::kFramework},
    {kCmdEditCopy, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard",
     R::kFramework},
    {kCmdEditPaste, "&Paste\tCtrl+V", "Insert Clipboard contents", R::kFramework},
    {kCmdEditClear, "Delete\tDel", "Erase the selection", R::kFramework},
    {kCmdEditFind, "&Find...", "Find the specified text", R::kFramework},
    {kCmdEditRepeat, "Find &Next\tF3", "Repeat the last action", R::kFramework},
    {kCmdEditReplace, "&Replace...", "Replace specific text with different text", R::kFramework},
    {kCmdEditSelectAll, "Select &All", "Select the entire document", R::kFramework},
    {kCmdViewToolbar, "&Toolbar", "Show or hide the toolbar", R::kFramework},
    {kCmdViewStatusBar, "Status &Bar", "Show or hide the status bar", R::kFramework},
    {kCmdViewBuiltins, "Built-&in Functions", "", R::kAlways},
    {kCmdViewFrame, "&Frame", "", R::kAlways},
    {kCmdViewAnimation, "&Animation", "", R::kAlways},
    {kCmdModelAddObject, "&Add Object", "", R::kAlways},
    {kCmdModelObjects, "&Objects", "", R::kAlways},
    {kCmdModelXAssign, "&X Assign", "", R::kObjects},
    {kCmdModelFAssign, "&F Assign", "", R::kObjects},
    {kCmdModelParameters, "&Parameters", "", R::kObjects},
    {kCmdModelTransform, "&Transform", "", R::kObjects},
    {kCmdModelTimeVars, "Time &Vars", "", R::kObjects},
    {kCmdModelTimeCurve, "Time &Curve", "", R::kObjects},
    {kCmdModelGroupVars, "&Group Vars", "", R::kObjects},
    {kCmdModelSpace, "&Model Space", "", R::kAlways},
    {kCmdRunCompile, "&Compile", "", R::kActiveDocument},
    {kCmdRunRenderFrame, "Render &Frame", "", R::kAlways},
    {kCmdRunRenderAnimation, "Render &Animation", "", R::kAlways},
    {kCmdRunFramesToAvi, "Compile Frames to &AVI", "", R::kAlways},
    {kCmdRunExport, "&Export to ...", "", R::kAlways},
    {kCmdRunStopRendering, "&Stop Rendering", "End the running render", R::kNone},
    {kCmdRunRenderRayTraced, "Render &Ray Traced", "Ray trace the exact surface of the solid model",
     R::kNone},
    {kCmdRenderPointOfView, "Point Of &View", "", R::kAlways},
    {kCmdRenderObjectProperties, "&Object Properties", "", R::kObjects},
    {kCmdPolyRenderQuality, "&Render Quality", "", R::kAlways},
    {kCmdPolyGrids, "&Grids", "", R::kObjects},
    {kCmdPolyAxesBox, "&Axes/Box visibility", "", R::kObjects},
    {kCmdPolyBackground, "&Background color", "", R::kAlways},
    {kCmdPolyObjectColor, "&Object Color", "", R::kObjects},
    {kCmdPolyLightSources, "&Light Sources", "", R::kNone},
    {kCmdPolyImageSize, "&Image Size", "", R::kAlways},
    {kCmdRayMaxGradient, "&Max Gradient", "", R::kObjects},
    {kCmdRayAccuracy, "&Accuracy", "", R::kObjects},
    {kCmdRayBackground, "&Background color", "", R::kAlways},
    {kCmdRayObjectColor, "&Object Color", "", R::kObjects},
    {kCmdRayLightSources, "&Light Sources", "", R::kNone},
    {kCmdRayImageSize, "&Image Size", "", R::kAlways},
    {kCmdRenderAnimation, "&Animation", "", R::kAlways},
    {kCmdOptionsLibrary, "&Library", "", R::kAlways},
    {kCmdEditorFont, "&Font", "", R::kAlways},
    {kCmdEditorTabWidth, "&Tab Width", "", R::kAlways},
    {kCmdSetEps, "Set &Eps", "", R::kAlways},
    {kCmdSetAlpha, "Set &Alpha", "", R::kAlways},
    {kCmdOptionsColors, "&Colors", "", R::kNone},
    {kCmdOptionsModel, "&Model", "", R::kAlways},
    {kCmdWindowCascade, "&Cascade", "Arrange windows so they overlap", R::kFramework},
    {kCmdWindowTile, "&Tile", "Arrange windows as non-overlapping tiles", R::kFramework},
    {kCmdWindowArrange, "&Arrange Icons", "Arrange icons at the bottom of the window",
     R::kFramework},
    {kCmdHelpContents, "&Contents", "", R::kNone},
    {kCmdAppAbout, "&About Quarv....", "Display program information, version number and copyright",
     R::kFramework},
};

// The node holds the id alone; text and prompt come from the kCommands row, so a command found in
// both bars has its wording in one place.
MenuNode Cmd(int id)
{
    MenuNode n;
    n.kind = MenuNode::kCommand;
    n.id = id;
    return n;
}

MenuNode Sep()
{
    MenuNode n;
    n.kind = MenuNode::kSeparator;
    return n;
}

// Takes children by value so that nested lists can be written inline and then moved into the node.
// PopupEnabled ignores grayed when the popup's first item follows the kObjects rule.
MenuNode Popup(const char* text, std::vector<MenuNode> children, bool grayed = false)
{
    MenuNode n;
    n.kind = MenuNode::kPopup;
    n.text = text;
    n.grayedInResource = grayed;
    n.children = std::move(children);
    return n;
}

// One node stands for the whole recent-file list: it carries the first id, 57616, and the other
// entries use the ids that follow, 57617 to 57619.
MenuNode Recent()
{
    MenuNode n;
    n.kind = MenuNode::kRecentFiles;
    n.id = kCmdFileMru1;
    return n;
}

MenuNode WindowList()
{
    MenuNode n;
    n.kind = MenuNode::kWindowList;
    return n;
}

// The five popups that both bars share, in bar order. Which item comes first in a popup matters
// beyond its place: PopupEnabled reads that item's rule to decide on the whole popup, so putting
// another command first can change when the popup is grayed.
std::vector<MenuNode> SharedTail()
{
    return {
        Popup("&View", {Cmd(kCmdViewToolbar), Cmd(kCmdViewStatusBar), Sep(), Cmd(kCmdViewBuiltins),
                        Sep(), Cmd(kCmdViewFrame), Cmd(kCmdViewAnimation)}),
        Popup("&Model",
              {Cmd(kCmdModelAddObject), Sep(), Cmd(kCmdModelXAssign), Cmd(kCmdModelFAssign),
               Cmd(kCmdModelParameters), Cmd(kCmdModelTransform), Sep(), Cmd(kCmdModelTimeVars),
               Cmd(kCmdModelTimeCurve), Cmd(kCmdModelGroupVars), Sep(), Cmd(kCmdModelSpace)}),
        Popup("&Run",
              {Cmd(kCmdRunCompile), Sep(), Cmd(kCmdRunRenderFrame), Cmd(kCmdRunRenderRayTraced),
               Cmd(kCmdRunRenderAnimation), Cmd(kCmdRunStopRendering), Cmd(kCmdRunFramesToAvi),
               Sep(), Cmd(kCmdRunExport)}),
        Popup("Re&ndering",
              {Cmd(kCmdRenderPointOfView), Cmd(kCmdRenderObjectProperties), Sep(),
               Popup("&Polygonization",
                     {Cmd(kCmdPolyRenderQuality), Cmd(kCmdPolyGrids), Cmd(kCmdPolyAxesBox),
                      Cmd(kCmdPolyBackground), Cmd(kCmdPolyObjectColor), Cmd(kCmdPolyLightSources),
                      Cmd(kCmdPolyImageSize)}),
               Popup("&Ray Tracing",
                     {Cmd(kCmdRayMaxGradient), Cmd(kCmdRayAccuracy), Cmd(kCmdRayBackground),
                      Cmd(kCmdRayObjectColor), Cmd(kCmdRayLightSources), Cmd(kCmdRayImageSize)},
                     true),
               Sep(), Cmd(kCmdRenderAnimation)}),
        Popup("&Options", {Cmd(kCmdOptionsLibrary),
                           Popup("Edi&tor", {Cmd(kCmdEditorFont), Cmd(kCmdEditorTabWidth)}),
                           Popup("&Quarvel", {Cmd(kCmdSetEps), Cmd(kCmdSetAlpha)}),
                           Cmd(kCmdOptionsColors), Sep(), Cmd(kCmdOptionsModel)}),
    };
}

// The order of the push_back calls is the order on the bar. Menu 128 gets seven popups: File, the
// five shared ones and Help. Menu 129 gets nine, as Edit and Window join them, and its File popup
// gains Close, Save, Save As and Print.
std::vector<MenuNode> BuildMenu(int resource)
{
    std::vector<MenuNode> bar;
    if (resource == kMenuNoDocument) {
        bar.push_back(
            Popup("&File", {Cmd(kCmdFileNew), Cmd(kCmdFileOpen), Sep(), Cmd(kCmdFilePrintSetup),
                            Sep(), Recent(), Sep(), Cmd(kCmdAppExit)}));
    } else {
        bar.push_back(
            Popup("&File", {Cmd(kCmdFileNew), Cmd(kCmdFileOpen), Cmd(kCmdFileClose),
                            Cmd(kCmdFileSave), Cmd(kCmdFileSaveAs), Sep(), Cmd(kCmdFilePrint),
                            Cmd(kCmdFilePrintSetup), Sep(), Recent(), Sep(), Cmd(kCmdAppExit)}));
        bar.push_back(Popup(
            "&Edit", {Cmd(kCmdEditUndo), Sep(), Cmd(kCmdEditCut), Cmd(kCmdEditCopy),
                      Cmd(kCmdEditPaste), Cmd(kCmdEditClear), Sep(), Cmd(kCmdEditFind),
                      Cmd(kCmdEditRepeat), Cmd(kCmdEditReplace), Sep(), Cmd(kCmdEditSelectAll)}));
    }
    // The vector from SharedTail lives until the loop ends and is then discarded, so its nodes can
    // be moved out without a copy.
    for (MenuNode& n : SharedTail()) {
        bar.push_back(std::move(n));
    }
    if (resource == kMenuDocument) {
        bar.push_back(Popup("&Window", {Cmd(kCmdWindowCascade), Cmd(kCmdWindowTile),
                                        Cmd(kCmdWindowArrange), WindowList()}));
    }
    bar.push_back(Popup("&Help", {Cmd(kCmdHelpContents), Sep(), Cmd(kCmdAppAbout)}));
    return bar;
}

}  // namespace

// The pointer refers into kCommands, which does not change, so it can be kept. Some ids in use
// have no row and give nullptr, such as 57617, the second recent file, or kCmdNextPane, which has
// only an accelerator. The table is filled during static initialization, so initializers of
// globals in other source files must not depend on this call.
const CommandInfo* FindCommand(int id)
{
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [id](const CommandInfo& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

const std::vector<CommandInfo>& CommandTable()
{
    return kCommands;
}

// The first call builds both bars, whichever is asked for, and later calls return the same
// objects, so references into them stay valid. A resource other than kMenuDocument yields the bar
// for no open document.
const std::vector<MenuNode>& MenuBar(int resource)
{
    static const std::vector<MenuNode> noDocument = BuildMenu(kMenuNoDocument);
    static const std::vector<MenuNode> document = BuildMenu(kMenuDocument);
    return resource == kMenuDocument ? document : noDocument;
}

// Two zeros split the eight buttons into three groups. Test for 0 before looking an entry up,
// since no row has that id and FindCommand would return nullptr.
const std::vector<int>& ToolbarButtons()
{
    static const std::vector<int> buttons = {kCmdFileNew,   kCmdFileOpen, kCmdFileSave,  0,
                                             kCmdEditCut,   kCmdEditCopy, kCmdEditPaste, 0,
                                             kCmdFilePrint, kCmdAppAbout};
    return buttons;
}

// Some commands have two keys, such as Ctrl+C and Ctrl+Ins for Copy, so a search by id must not
// stop at the first match. The shortcut text in kCommands is kept separately, and changing a key
// means editing both tables.
const std::vector<Accelerator>& Accelerators()
{
    static const std::vector<Accelerator> table = {
        {"Ctrl+C", kCmdEditCopy},
        {"Ctrl+N", kCmdFileNew},
        {"Ctrl+O", kCmdFileOpen},
        {"Ctrl+P", kCmdFilePrint},
        {"Ctrl+S", kCmdFileSave},
        {"Ctrl+V", kCmdEditPaste},
        {"Alt+Backspace", kCmdEditUndo},
        {"Shift+Del", kCmdEditCut},
        {"Shift+F1", kCmdHelpContext},
        {"F3", kCmdEditRepeat},
        {"F6", kCmdNextPane},
        {"Shift+F6", kCmdPrevPane},
        {"Ctrl+Ins", kCmdEditCopy},
        {"Shift+Ins", kCmdEditPaste},
        {"Ctrl+X", kCmdEditCut},
        {"Ctrl+Z", kCmdEditUndo},
    };
    return table;
}

// Starts from a state that is disabled, unchecked and not checkable, and lets the rule turn things
// on. An id without a row or a command without a handler keeps that state whatever s holds: a
// visible toolbar still gives no check mark if kCmdViewToolbar has no handler.
CommandState UpdateCommand(int id, const UiState& s, bool hasHandler)
{
    CommandState out;
    const CommandInfo* info = FindCommand(id);
    if (info == nullptr || !hasHandler) {
        return out;
    }
    switch (info->rule) {
        // Returns at once, so a kNone command stays disabled even when hasHandler is true.
        case R::kNone:
            return out;
        case R::kAlways:
            out.enabled = true;
            break;
        case R::kObjects:
            out.enabled = s.objectCount > 0;
            break;
        case R::kActiveDocument:
            out.enabled = s.activeDocument;
            break;
        case R::kFramework:
            switch (id) {
                case kCmdFileClose:
                case kCmdFileSave:
                case kCmdFileSaveAs:
                case kCmdFilePrint:
                case kCmdWindowCascade:
                case kCmdWindowTile:
                case kCmdWindowArrange:
                    out.enabled = s.activeDocument;
                    break;
                case kCmdFileMru1:
                    out.enabled = s.recentFiles;
                    break;
                case kCmdEditUndo:
                    out.enabled = s.canUndo;
                    break;
                case kCmdEditCut:
                case kCmdEditCopy:
                case kCmdEditClear:
                    out.enabled = s.hasSelection;
                    break;
                case kCmdEditPaste:
                    out.enabled = s.activeDocument && s.clipboardHasText;
                    break;
                case kCmdEditFind:
                case kCmdEditReplace:
                case kCmdEditSelectAll:
                    out.enabled = s.hasText;
                    break;
                case kCmdEditRepeat:
                    out.enabled = s.hasText && s.findStringSet;
                    break;
                case kCmdViewToolbar:
                    out.enabled = out.checkable = true;
                    out.checked = s.toolbarVisible;
                    break;
                case kCmdViewStatusBar:
                    out.enabled = out.checkable = true;
                    out.checked = s.statusBarVisible;
                    break;
                // Reached by New, Open, Print Setup, Exit and About, which need no document. A new
                // kFramework row also lands here, enabled whenever it has a handler, unless it
                // gets a case above.
                default:
                    out.enabled = true;
                    break;
            }
            break;
    }
    // The kAlways rule sets no check mark, so the one for this command is added after the switch.
    // Without a handler the function has already returned and the item is not checkable.
    if (id == kCmdViewBuiltins) {
        out.checkable = true;
        out.checked = s.referenceVisible;
    }
    return out;
}

// Only the first child counts, as each path through the loop body leaves the loop. If it is a
// command with the kObjects rule, the model decides: Ray Tracing is built with grayed set but
// starts with Max Gradient, so it is gray at objectCount 0 and enabled at 1. Otherwise
// grayedInResource decides, also for an empty popup or one that opens with a separator or a nested
// popup.
bool PopupEnabled(const MenuNode& popup, const UiState& state)
{
    for (const MenuNode& child : popup.children) {
        if (child.kind != MenuNode::kCommand) {
            break;
        }
        const CommandInfo* info = FindCommand(child.id);
        if (info != nullptr && info->rule == R::kObjects) {
            return state.objectCount > 0;
        }
        break;
    }
    return !popup.grayedInResource;
}

// SharedTail always puts Add Object first in the Model menu, so the caller has to swap the item
// when this returns kCmdModelObjects. An open objects window is enough for that, even at
// objectCount 0.
int ModelMenuFirstCommand(const UiState& state)
{
    return (state.objectCount > 0 || state.objectsWindowOpen) ? kCmdModelObjects
                                                              : kCmdModelAddObject;
}

}  // namespace quarvel
