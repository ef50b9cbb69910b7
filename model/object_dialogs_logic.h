// The rules of the three model object dialogs, without a window: the Add Object dialog
// (CAddObjectLogic), the Model objects window (ObjectListButtons and friends) and the General
// Objects Properties dialog (CObjectPropertiesLogic). The Qt dialogs of model/ui bind their
// controls to these classes and hold no rule of their own, so tests drive every check and every
// write-back here.
//
// The live model is changed only by the confirming actions: CAddObjectLogic::Ok (AddObject) and
// CObjectPropertiesLogic::Ok (ReplaceObjects of the dialog's clones), and the Remove actions of
// the objects window.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace quarvel {

class CompiledSource;
class Messenger;
class SourceCache;

inline constexpr const char* kAddObjectBrowseTitle = "Select file with source text ...";
inline constexpr const char* kAddObjectFilterName = "Quarvel Files (*.QV)";
inline constexpr const char* kAddObjectFilterPattern = "*.qv";
inline constexpr const char* kNoFunctionsInFile = "There are no functions in the QV file";
inline constexpr const char* kDuplicateObjectName =
    "An object with the same name is already present in the model. Choose another name.";
inline constexpr const char* kRemoveSelectedQuestion =
    "Do you really want to remove selected objects?";
inline constexpr const char* kRemoveAllQuestion =
    "You are about to remove ALL objects from model.\nDo you really want to remove them?";
inline constexpr const char* kNotValidAssignment = "Not valid X or F assignment";
inline constexpr const char* kFEqualsX = "F type can't be equal to one of X type";

// ---- Add Object ------------------------------------------------------------------------------

// The Add Object dialog's state: the usable compiled sources, the chosen one, its functions and
// the object name. Pointers into the source cache are held only between the cache's own calls
// made here (a GetCompiled for a listed path drops that entry from the list first).
class CAddObjectLogic
{
public:
    explicit CAddObjectLogic(SourceCache& cache) : m_cache(cache) {}

    // Opening: reloads a library whose file changed, turns "Show file path" on and lists every
    // cached source that compiled without errors and is current. Nothing is selected.
    void Open();

    // List 1009: the texts in display order (sorted) and the selected row, or -1.
    const std::vector<std::string>& SourceTexts() const { return m_sourceTexts; }
    int SelectedSourceRow() const;
    const CompiledSource* SelectedSource() const { return m_selected; }
    bool ShowPath() const { return m_showPath; }
    // Refills the list in the other form and selects the same source again.
    void ToggleShowPath();
    // The user chose row (out of range: nothing selected). Fills the function list.
    void SelectSourceRow(int row);

    // List 1012: the function names in source order, or the single kNoFunctionsInFile text
    // when the source has none (the list is then disabled).
    const std::vector<std::string>& FunctionTexts() const { return m_functionTexts; }
    bool FunctionsEnabled() const { return m_functionsEnabled; }
    int SelectedFunction() const { return m_function; }
    // The function selection changed: the name edit takes its name.
    void SelectFunction(int index);

    // Edit 1013.
    const std::string& Name() const { return m_name; }
    bool NameEnabled() const { return m_functionsEnabled; }
    void SetName(const std::string& name) { m_name = name; }
    bool OkEnabled() const { return NameEnabled() && !m_name.empty(); }

    // "&Browse" chose path (empty: cancelled, nothing happens). Selects the file's source, or
    // shows its compile error through messenger (or nothing, when it cannot be read) and leaves
    // nothing selected.
    void Browse(const std::string& path, Messenger& messenger);

    enum class OkResult { kClose, kStayOnName };
    // OK: refuses a name already in model (warning through messenger, the focus belongs on the
    // name edit); otherwise adds the object, makes it current (none when adding failed) and the
    // dialog closes.
    OkResult Ok(CModel& model, Messenger& messenger);

private:
    void Refill();
    void FillFunctions();

    SourceCache& m_cache;
    bool m_showPath = true;
    std::vector<const CompiledSource*> m_sources;  // in display order, parallel to the texts
    std::vector<std::string> m_sourceTexts;
    const CompiledSource* m_selected = nullptr;
    std::vector<std::string> m_functionTexts;
    bool m_functionsEnabled = false;
    int m_function = -1;
    std::string m_name;
};

// ---- Model objects window --------------------------------------------------------------------

struct ObjectListButtons
{
    bool remove = false;
    bool properties = false;
    bool removeAll = false;
};
// Remove while something is selected, Properties while exactly one entry is, Remove All while
// the list is not empty (Add New and Close are always enabled).
ObjectListButtons ObjectListButtonStates(int selectedCount, int listCount);

// The names of the model's objects in list order (sorted case-insensitively, then byte for
// byte) and the row of the current object, or -1.
std::vector<std::string> SortedObjectNames(const CModel& model);
int CurrentObjectRow(const CModel& model, const std::vector<std::string>& sortedNames);

// "&Remove": asks kRemoveSelectedQuestion (No is the default) and on Yes removes the objects
// named. Returns whether anything was asked and confirmed.
bool RemoveNamedObjects(CModel& model, const std::vector<std::string>& names, Messenger& messenger);
// "R&emove All": asks kRemoveAllQuestion and on Yes removes every object.
bool RemoveAllObjectsAsked(CModel& model, Messenger& messenger);

// ---- General Objects Properties --------------------------------------------------------------

enum ObjectPropertiesTab : int {
    kTabXAssign = 0,
    kTabFAssign = 1,
    kTabAParams = 2,
    kTabTransform = 3,
};
inline constexpr const char* kObjectPropertiesTabNames[4] = {"X assign", "F assign", "A params",
                                                             "Transform"};

struct PropertyRow
{
    std::string attribute;
    std::string value;
};

// Which of the choice controls are enabled and checked for the selected row (tabs 0 to 2).
struct AssignControls
{
    int checkedKind = 0;         // the radio of this kind (1..8) is checked; 0: none
    bool axisEnabled = false;    // group 1083 and its three radio buttons
    bool othersEnabled = false;  // constant, group and time radios and group 1084
    bool constantEnabled = false;
    std::string constantText;  // edit 1076
};

class CObjectPropertiesLogic
{
public:
    // Clones every object of model, in model order; the edited clone is the current object's
    // (none when the model has none or cloning ran out of memory: then the list is empty).
    CObjectPropertiesLogic(const CModel& model, int tab);

    // Opening: the edited clone falls back to the first in the sorted list; the rows are filled
    // and row 0 is selected.
    void Open();

    int Tab() const { return m_tab; }
    void SelectTab(int tab);  // out of range: ignored
    // List 1066: the clones' names, sorted as in the objects window, and the edited one's row.
    std::vector<std::string> ObjectNames() const;
    int EditedRow() const;
    void SelectObjectRow(int row);
    const CModelObject* Edited() const { return m_edited; }

    const std::vector<PropertyRow>& Rows() const { return m_rows; }
    int SelectedRow() const { return m_row; }
    void SelectRow(int row);  // out of range: no row selected

    AssignControls Controls() const;
    // Edit 1069 on the Transform tab: the selected component's text.
    const std::string& TransformText() const { return m_transformText; }

    // A radio button of kind (1..8) was clicked: acts at once on the selected row.
    void ChooseKind(int kind);
    // The user typed text into edit 1076 (constant) or 1069 (transform component). The text is
    // read with the locale's atof. A value that is not finite (1e999, nan, 300 digits) is not
    // stored: the entry keeps its value and the row shows it, so no infinity or NaN reaches the
    // model. A transform row otherwise shows the text as typed.
    void TypeConstant(const std::string& text);
    void TypeTransform(const std::string& text);

    // The OK check of the edited clone: empty when it passes, else kNotValidAssignment or
    // kFEqualsX.
    std::string Check() const;
    // OK: shows the check's message (information icon) and returns false, or replaces the model's
    // objects by the clones, the edited one current, and returns true. A ReplaceObjects that runs
    // out of memory leaves the model unchanged and the dialog closes.
    bool Ok(CModel& model, Messenger& messenger);

private:
    CAssignList* TabList();
    const CAssignList* TabList() const;
    void Refill();

    std::vector<CModelObjectPtr> m_clones;
    CModelObject* m_edited = nullptr;
    int m_tab = kTabXAssign;
    std::vector<PropertyRow> m_rows;
    int m_row = -1;
    std::string m_transformText;
};

}  // namespace quarvel
