/*
 * Makes the decisions behind the object dialogs apart from their windows: adding an object from a
 * compiled source, listing and removing objects, and editing their assignments and transforms. The
 * add dialog works on pointers to sources owned by the cache, so it must drop a pointer before a
 * fetch can replace that source. The properties dialog edits clones, and the model sees them only
 * when Ok passes its check. Row texts are derived data: a change of tab, object or kind runs
 * Refill first and SelectRow after it, because SelectRow tests its index against the new rows.
 */
#include "model/object_dialogs_logic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "model/number_text.h"
#include "sources/compiled_source.h"
#include "sources/messenger.h"
#include "sources/source_cache.h"

namespace quarvel {

namespace {

// The order of the sorted lists: case-insensitive, ties broken byte for byte so that names that
// differ only in case keep a fixed order.
bool ListLess(const std::string& a, const std::string& b)
{
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can become.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool less = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    const bool greater = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(),
        [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    // "abc" and "Abc" are neither less nor greater without case, so the byte comparison decides
    // and "Abc" comes first.
    return less || (!greater && a < b);
}

std::vector<std::string> SortedNames(const std::vector<CModelObjectPtr>& objects)
{
    std::vector<std::string> names;
    names.reserve(objects.size());
    for (const CModelObjectPtr& object : objects) {
        names.push_back(object->name);
    }
    std::sort(names.begin(), names.end(), ListLess);
    return names;
}

int RowOf(const std::vector<std::string>& names, const CModelObject* object)
{
    if (object == nullptr) {
        return -1;
    }
    // The match is by name, which works because names are unique within the model; the sorted list
    // holds no pointers to compare.
    const auto it = std::find(names.begin(), names.end(), object->name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

}  // namespace

// ---- Add Object ------------------------------------------------------------------------------

void CAddObjectLogic::Open()
{
    const CompiledSource* library = m_cache.Library();
    if (library != nullptr && !library->IsCurrent(nullptr)) {
        CompiledSourcePtr fresh;
        // Running out of memory is treated like a failed read: fresh stays null and the old
        // library remains in the cache.
        try {
            fresh = std::make_unique<CompiledSource>();
        } catch (const std::bad_alloc&) {
            fresh = nullptr;
        }
        // A library that cannot be read again is kept as it was: the sources compiled against
        // it stay usable.
        if (fresh && fresh->Load(library->path, nullptr)) {
            m_cache.SetLibrary(std::move(fresh));
        }
    }
    m_showPath = true;
    m_sources.clear();
    // This runs after the library refresh so that IsCurrent judges each source against the library
    // now in the cache. Sources that fail the test are left out, but Browse can still compile them
    // again by path.
    for (const CompiledSourcePtr& source : m_cache.Sources()) {
        if (source->firstErrorMessage == nullptr && source->IsCurrent(m_cache.Library())) {
            m_sources.push_back(source.get());
        }
    }
    m_selected = nullptr;
    Refill();
    FillFunctions();
}

void CAddObjectLogic::Refill()
{
    // Text and pointer are sorted as pairs so that m_sourceTexts and m_sources stay parallel: row
    // i means the same source in both. The stable sort keeps sources with equal texts in their
    // earlier order.
    std::vector<std::pair<std::string, const CompiledSource*>> rows;
    rows.reserve(m_sources.size());
    for (const CompiledSource* source : m_sources) {
        rows.emplace_back(source->DisplayName(m_showPath), source);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return ListLess(a.first, b.first); });
    m_sources.clear();
    m_sourceTexts.clear();
    for (auto& row : rows) {
        m_sourceTexts.push_back(std::move(row.first));
        m_sources.push_back(row.second);
    }
}

int CAddObjectLogic::SelectedSourceRow() const
{
    const auto it = std::find(m_sources.begin(), m_sources.end(), m_selected);
    return m_selected == nullptr || it == m_sources.end()
               ? -1
               : static_cast<int>(it - m_sources.begin());
}

void CAddObjectLogic::ToggleShowPath()
{
    m_showPath = !m_showPath;
    Refill();  // m_selected is a source, not a row: it stays selected
}

void CAddObjectLogic::SelectSourceRow(int row)
{
    // A row outside the list clears the selection, and FillFunctions then empties the function
    // list and the name.
    m_selected =
        row >= 0 && row < static_cast<int>(m_sources.size()) ? m_sources[size_t(row)] : nullptr;
    FillFunctions();
}

void CAddObjectLogic::FillFunctions()
{
    m_functionTexts.clear();
    m_functionsEnabled = false;
    if (m_selected != nullptr) {
        for (const CompiledObjectPtr& object : m_selected->objects) {
            m_functionTexts.push_back(object->name);
        }
        if (m_functionTexts.empty()) {
            // The placeholder occupies a row but is no function. m_functionsEnabled stays false,
            // so SelectFunction refuses it and it cannot become an object name.
            m_functionTexts.push_back(kNoFunctionsInFile);
        } else {
            m_functionsEnabled = true;
        }
    }
    // Selecting the first function also resets m_name to that function's name, so a new source
    // brings a new proposed name.
    SelectFunction(m_functionsEnabled ? 0 : -1);
}

void CAddObjectLogic::SelectFunction(int index)
{
    // Refusal sets m_function to -1, the value Ok tests before it adds anything.
    if (!m_functionsEnabled || index < 0 || index >= static_cast<int>(m_functionTexts.size())) {
        m_function = -1;
        m_name.clear();
        return;
    }
    m_function = index;
    m_name = m_functionTexts[size_t(index)];
}

void CAddObjectLogic::Browse(const std::string& path, Messenger& messenger)
{
    if (path.empty()) {
        return;
    }
    for (size_t i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i]->path != path) {
            continue;
        }
        if (m_sources[i]->IsCurrent(m_cache.Library())) {
            // A listed source that is still current is reused as it is, without a fetch or a new
            // sort.
            m_selected = m_sources[i];
            FillFunctions();
            return;
        }
        // Stale: the fetch below compiles it again, which replaces the cached entry.
        if (m_selected == m_sources[i]) {
            // Both the selection and the list entry must go before the fetch, which may destroy
            // the source they point at.
            m_selected = nullptr;
        }
        m_sources.erase(m_sources.begin() + static_cast<long>(i));
        // The text is erased at the same index as its source, because the failure exits below
        // return without a Refill and the two lists must still match.
        m_sourceTexts.erase(m_sourceTexts.begin() + static_cast<long>(i));
        break;
    }
    // The fetch may replace any cached entry for path; no other entry moves.
    CompiledSource* source = m_cache.GetCompiled(path);
    if (source == nullptr) {
        // Unreadable (gone since it was chosen, a stray carriage return): nothing to select.
        m_selected = nullptr;
        FillFunctions();
        return;
    }
    // A source with a compile error is reported but not listed, in keeping with the filter in
    // Open.
    if (source->firstErrorMessage != nullptr) {
        messenger.Ask(source->FormatError(), MsgIcon::kError, MsgButtons::kOk);
        m_selected = nullptr;
        FillFunctions();
        return;
    }
    // The search prevents a source from being listed twice. Adding the pointer alone is enough,
    // since Refill rebuilds the texts from m_sources.
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) {
        m_sources.push_back(source);
    }
    m_selected = source;
    Refill();
    FillFunctions();
}

CAddObjectLogic::OkResult CAddObjectLogic::Ok(CModel& model, Messenger& messenger)
{
    if (model.FindObject(m_name) != nullptr) {
        messenger.Ask(kDuplicateObjectName, MsgIcon::kWarning, MsgButtons::kOk);
        return OkResult::kStayOnName;
    }
    if (m_selected == nullptr || m_function < 0) {
        return OkResult::kStayOnName;  // OK is disabled then; nothing to add
    }
    // AddObject fetches the source again by its path, so the pointer is not used past here.
    const std::string function = m_functionTexts[size_t(m_function)];
    // Path and function name are copied into locals so that they do not depend on the source while
    // AddObject fetches it.
    const std::string path = m_selected->path;
    model.currentObject = model.AddObject(m_cache, m_name, function, path);
    return OkResult::kClose;
}

// ---- Model objects window --------------------------------------------------------------------

ObjectListButtons ObjectListButtonStates(int selectedCount, int listCount)
{
    // With 2 of 5 objects selected, remove and removeAll are on but properties is off, because it
    // needs exactly one object.
    ObjectListButtons b;
    b.remove = selectedCount >= 1;
    b.properties = selectedCount == 1;
    b.removeAll = listCount > 0;
    return b;
}

std::vector<std::string> SortedObjectNames(const CModel& model)
{
    return SortedNames(model.objects);
}

int CurrentObjectRow(const CModel& model, const std::vector<std::string>& sortedNames)
{
    return RowOf(sortedNames, model.currentObject);
}

bool RemoveNamedObjects(CModel& model, const std::vector<std::string>& names, Messenger& messenger)
{
    if (names.empty()) {
        return false;
    }
    // No is the default button of the question: a box that cannot be answered means No.
    if (messenger.Ask(kRemoveSelectedQuestion, MsgIcon::kQuestion, MsgButtons::kYesNoDefaultNo) !=
        kAnswerYes) {
        return false;
    }
    for (const std::string& name : names) {
        // Each name is looked up afresh just before its removal, so a name that no longer exists
        // is skipped and no pointer outlives its object.
        if (CModelObject* object = model.FindObject(name)) {
            model.RemoveObject(object);
        }
    }
    return true;
}

bool RemoveAllObjectsAsked(CModel& model, Messenger& messenger)
{
    if (messenger.Ask(kRemoveAllQuestion, MsgIcon::kQuestion, MsgButtons::kYesNoDefaultNo) !=
        kAnswerYes) {
        return false;
    }
    model.RemoveAllObjects();
    return true;
}

// ---- General Objects Properties --------------------------------------------------------------

CObjectPropertiesLogic::CObjectPropertiesLogic(const CModel& model, int tab)
    : m_tab(tab >= kTabXAssign && tab <= kTabTransform ? tab : kTabXAssign)
{
    try {
        for (const CModelObjectPtr& object : model.objects) {
            CModelObjectPtr clone = object->Clone();
            if (!clone) {
                // The clones are all or nothing. Ok hands them over as the model's whole set of
                // objects, so a partial set would lose the objects that could not be copied.
                m_clones.clear();
                m_edited = nullptr;
                return;
            }
            if (object.get() == model.currentObject) {
                // The model's current object is found by its address, but m_edited points at the
                // clone. Moving the unique_ptr into the vector does not move the object, so this
                // raw pointer stays valid.
                m_edited = clone.get();
            }
            m_clones.push_back(std::move(clone));
        }
    } catch (const std::bad_alloc&) {
        m_clones.clear();
        m_edited = nullptr;
    }
}

void CObjectPropertiesLogic::Open()
{
    // This is the case of a model that has objects but no current one; the first object by sorted
    // name is then edited.
    if (m_edited == nullptr && !m_clones.empty()) {
        SelectObjectRow(0);  // refills and selects row 0
        return;
    }
    Refill();
    SelectRow(0);
}

std::vector<std::string> CObjectPropertiesLogic::ObjectNames() const
{
    return SortedNames(m_clones);
}

int CObjectPropertiesLogic::EditedRow() const
{
    return RowOf(ObjectNames(), m_edited);
}

void CObjectPropertiesLogic::SelectObjectRow(int row)
{
    const std::vector<std::string> names = ObjectNames();
    if (row < 0 || row >= static_cast<int>(names.size())) {
        return;
    }
    for (const CModelObjectPtr& clone : m_clones) {
        // Rows follow the sorted names while m_clones keeps the model's order, so a row is
        // translated through the name, not used as an index.
        if (clone->name == names[size_t(row)]) {
            m_edited = clone.get();
            break;
        }
    }
    Refill();
    SelectRow(0);
}

void CObjectPropertiesLogic::SelectTab(int tab)
{
    // An unknown tab is ignored here, while the constructor falls back to the X tab; either way
    // m_tab stays a known tab.
    if (tab < kTabXAssign || tab > kTabTransform) {
        return;
    }
    m_tab = tab;
    Refill();
    SelectRow(0);
}

CAssignList* CObjectPropertiesLogic::TabList()
{
    // The lists belong to clones that are not const themselves, so the cast only removes what the
    // const overload added.
    return const_cast<CAssignList*>(std::as_const(*this).TabList());
}

const CAssignList* CObjectPropertiesLogic::TabList() const
{
    if (m_edited == nullptr) {
        return nullptr;
    }
    switch (m_tab) {
        case kTabXAssign:
            return &m_edited->coordAssign;
        case kTabFAssign:
            return &m_edited->valueAssign;
        case kTabAParams:
            return &m_edited->paramAssign;
        default:
            // The transform tab has no list. Controls, ChooseKind and TypeConstant take this null
            // as a sign that they do not apply.
            return nullptr;
    }
}

void CObjectPropertiesLogic::Refill()
{
    static const char* const kTransformRows[CTransform::kComponents] = {
        "X translate", "Y translate", "Z translate", "X rotate", "Y rotate",
        "Z rotate",    "X scale",     "Y scale",     "Z scale"};
    m_rows.clear();
    if (m_edited == nullptr) {
        return;
    }
    if (m_tab == kTabTransform) {
        for (int p = 1; p <= CTransform::kComponents; ++p) {
            m_rows.push_back({kTransformRows[p - 1], m_edited->transform.Text(p)});
        }
        return;
    }
    // TabList cannot be null here: the cases without an edited object and with the transform tab
    // have returned above.
    const CAssignList& list = *TabList();
    for (int i = 0; i < list.Count(); ++i) {
        char label[32];
        if (m_tab == kTabFAssign) {
            std::snprintf(label, sizeof label, "f");
        } else {
            // Labels count from 1 and entries from 0, so entry 0 of the X tab reads "x[1]".
            std::snprintf(label, sizeof label, m_tab == kTabXAssign ? "x[%d]" : "a[%d]", i + 1);
        }
        m_rows.push_back({label, list.EntryText(i)});
    }
}

void CObjectPropertiesLogic::SelectRow(int row)
{
    // An index outside the rows, such as row 0 of an empty array, becomes -1, which the editing
    // methods treat as nothing selected.
    m_row = row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
    m_transformText = m_tab == kTabTransform && m_row >= 0 ? m_rows[size_t(m_row)].value : "";
}

AssignControls CObjectPropertiesLogic::Controls() const
{
    AssignControls c;
    const CAssignList* list = TabList();
    // With no row selected (an object whose array is empty) no choice applies to anything, so
    // every choice control is disabled.
    if (list == nullptr || m_row < 0 || m_row >= list->Count()) {
        return c;
    }
    const int kind = list->KindAt(m_row);
    c.checkedKind = kind >= AssignXAxis && kind <= AssignT3 ? kind : 0;
    c.axisEnabled = m_tab != kTabAParams;
    c.othersEnabled = true;
    // The constant can be edited only while the row is a constant; for other kinds the box is
    // disabled and empty.
    c.constantEnabled = kind == AssignConstant;
    c.constantText = c.constantEnabled ? list->EntryText(m_row) : "";
    return c;
}

void CObjectPropertiesLogic::ChooseKind(int kind)
{
    CAssignList* list = TabList();
    if (list == nullptr || m_row < 0 || m_row >= list->Count()) {
        return;
    }
    if (kind >= AssignXAxis && kind <= AssignZAxis) {
        if (m_tab == kTabAParams) {
            return;  // the axis buttons are disabled for parameters
        }
        // An axis goes through AssignAxis rather than SetKind, the call for the constant and time
        // kinds below.
        list->AssignAxis(kind, m_row);
    } else if (kind >= AssignConstant && kind <= AssignT3) {
        list->SetKind(m_row, kind);
    } else {
        return;
    }
    // The same row stays selected after the refill, unlike on a change of tab or object, which
    // returns to row 0.
    const int row = m_row;
    Refill();
    SelectRow(row);
}

void CObjectPropertiesLogic::TypeConstant(const std::string& text)
{
    CAssignList* list = TabList();
    if (list == nullptr || m_row < 0 || m_row >= list->Count()) {
        return;
    }
    const float v = TextToFloat(text);
    // Text without a number reads as 0 and is stored, but "1e40" is too large for a float, becomes
    // infinite and leaves the old value in place.
    if (std::isfinite(v)) {
        list->SetValue(m_row, v);
    }
    // The row shows the stored value formatted again, not the typed text, so after a refused entry
    // it shows the old constant.
    m_rows[size_t(m_row)].value = list->EntryText(m_row);
}

void CObjectPropertiesLogic::TypeTransform(const std::string& text)
{
    if (m_edited == nullptr || m_tab != kTabTransform || m_row < 0) {
        return;
    }
    m_transformText = text;
    const float v = TextToFloat(text);
    if (std::isfinite(v)) {
        // Rows count from 0 and transform positions from 1: row 3, "X rotate", is position 4.
        m_edited->transform.Set(m_row + 1, v);
        // The row keeps the text as typed, so "1." is not rewritten as "1.000" during typing; the
        // next Refill formats it.
        m_rows[size_t(m_row)].value = text;
    } else {
        m_rows[size_t(m_row)].value = m_edited->transform.Text(m_row + 1);
    }
}

std::string CObjectPropertiesLogic::Check() const
{
    if (m_edited == nullptr) {
        // An empty string means no objection, so with nothing to edit Ok goes on.
        return {};
    }
    const auto isAxis = [](int kind) { return kind >= AssignXAxis && kind <= AssignZAxis; };
    const CAssignList& x = m_edited->coordAssign;
    const int fKind = m_edited->valueAssign.KindAt(0);
    int count = 0;
    for (int i = 0; i < x.Count(); ++i) {
        count += isAxis(x.KindAt(i)) ? 1 : 0;
    }
    // The axes of x[] and f are counted together. An X axis on x[1] with a constant f gives 1 and
    // is refused; X and Y on x[] with Z on f gives 3 and passes.
    count += isAxis(fKind) ? 1 : 0;
    if (count <= 1) {
        return kNotValidAssignment;
    }
    if (isAxis(fKind)) {
        // With X and Y on x[] and Y on f the count of 3 is enough, but f shares its axis with a
        // coordinate and is refused here.
        for (int i = 0; i < x.Count(); ++i) {
            if (x.KindAt(i) == fKind) {
                return kFEqualsX;
            }
        }
    }
    return {};
}

bool CObjectPropertiesLogic::Ok(CModel& model, Messenger& messenger)
{
    const std::string message = Check();
    if (!message.empty()) {
        messenger.Ask(message, MsgIcon::kInformation, MsgButtons::kOk);
        // Returning before the replacement leaves the model untouched, and the clones keep the
        // edits for another try.
        return false;
    }
    // With no clones (an empty model, or the clones could not be made) there is nothing to
    // write back; replacing would empty the model.
    if (!m_clones.empty()) {
        model.ReplaceObjects(m_clones, m_edited);
    }
    return true;
}

}  // namespace quarvel
