/*
 * Holds the logic behind the dialogs for default times, time points, group values and the choice
 * of frame, free of toolkit calls. The forms carry typed text, and their Accept methods turn it
 * into numbers or a message. CTimeCurveEditor keeps a list of displayed rows beside the real data,
 * which is the time curve in mode 1 and the first object's group values otherwise. Row k must
 * match element k of that data, so an edit changes the data first and the rows after it. Prompts
 * and questions go out through the dialog and messenger interfaces it is given.
 */
#include "render/time_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "model/number_text.h"

namespace quarvel {

namespace {

// Compares with the six characters directly, so the answer depends neither on the current locale
// nor on whether char is signed.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without leading and trailing blanks.
std::string Trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// format must take exactly one int. Text beyond 63 characters would be cut; the longest built
// here, the frame number message, has at most 44.
std::string Format(const char* format, int value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

constexpr const char* kTimeTitles[] = {"T1", "T2", "T3", "G"};

}  // namespace

int ParseNumberField(const std::string& text, double& value, const char*& message)
{
    return ParseNumberField(text, CurrentDecimalSeparator(), value, message);
}

// Works on a trimmed copy: foreign characters are refused, the separator is translated, and strtod
// must then consume the whole text. With ',' as the separator, "1,5" reads as 1.5 and "1.5" is
// refused. value is written only on success and message only on failure, so a caller can pass a
// preset in value and keep it when the text is bad.
int ParseNumberField(const std::string& text, char decimalSeparator, double& value,
                     const char*& message)
{
    std::string t = Trimmed(text);
    if (t.empty()) {
        message = kMsgEnterNumber;
        return 0;
    }
    // strtod reads hexadecimal numbers, "inf" and "nan" too; a dialog takes decimal numbers only.
    // The separator of the other locale is no part of a number here.
    const char other = decimalSeparator == ',' ? '.' : ',';
    const char own = CurrentDecimalSeparator();
    for (char& c : t) {
        if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I' || c == other) {
            message = kMsgEnterNumber;
            return 0;
        }
        if (c == decimalSeparator) {
            c = own;  // what strtod reads in the current locale
        }
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') {
        message = kMsgEnterNumber;
        return 0;
    }
    // An overflowing text comes back from strtod as infinity. 1e39 fits a double but is refused as
    // well, being above FLT_MAX (about 3.4e38), because the forms narrow their values to float
    // later on.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
        message = kMsgNumberTooLarge;
        return 0;
    }
    value = v;
    return 1;
}

int ParseIntegerField(const std::string& text, int& value, const char*& message)
{
    const std::string t = Trimmed(text);
    if (t.empty()) {
        message = kMsgEnterInteger;
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    // Read as long long so that the int range can be tested on the full value: 3000000000 is
    // parsed whole and then refused. In "2.5" the parse stops at the point, so a fraction is
    // refused rather than cut to 2.
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        message = kMsgEnterInteger;
        return 0;
    }
    value = static_cast<int>(v);
    return 1;
}

std::string FormatValue3(double value)
{
    // The largest double has 309 digits before the point; with the sign, the point, three decimals
    // and the terminator that makes 315 characters.
    char buffer[512];  // "%.3f" of the largest double fits
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

std::string FormatIndex(int index)
{
    // Right-aligned in ten characters, so 12 becomes eight blanks and "12". The blank flag also
    // keeps one leading blank before a positive number that fills the width.
    return Format("% 10d", index);
}

// Makes evenly spaced values from min on: 0 to 10 with quantity 5 gives step 2.5 and the values 0,
// 2.5, 5, 7.5 and 10. existing is the number of elements already there, which counts against
// kMaxTimePoints. out is replaced only on success.
int LinearValues(double min, double max, double quantity, int existing, std::vector<double>& out,
                 const char*& message)
{
    // The negated comparison refuses NaN too. From 2 upwards the divisor quantity - 1 below is at
    // least 1.
    if (!(quantity >= 2.0)) {
        message = kMsgQuantityTooSmall;
        return 0;
    }
    // ceil(quantity) points; checked before anything is allocated.
    if (quantity > static_cast<double>(kMaxTimePoints - existing)) {
        message = kMsgQuantityTooLarge;
        return 0;
    }
    const double step = (max - min) / (quantity - 1.0);
    std::vector<double> values;
    try {
        values.reserve(static_cast<std::size_t>(std::ceil(quantity)));
        // Comparing with the unrounded quantity yields ceil(quantity) values: 2.5 runs for k = 0,
        // 1 and 2, which is the three reserved above. Each value is computed from min, so rounding
        // errors do not add up.
        for (int k = 0; static_cast<double>(k) < quantity; ++k) {
            values.push_back(min + k * step);
        }
    } catch (const std::bad_alloc&) {
        message = kMsgQuantityTooLarge;
        return 0;
    }
    out = std::move(values);
    return 1;
}

// index is 0-based and may equal the size, which appends. A refusal leaves values as they were.
int InsertGroupValue(std::vector<double>& values, int index, double value)
{
    if (index < 0 || index > static_cast<int>(values.size()) ||
        static_cast<int>(values.size()) >= kMaxTimePoints) {
        return 0;
    }
    try {
        values.insert(values.begin() + index, value);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ModifyGroupValue(std::vector<double>& values, int index, double value)
{
    if (index < 0 || index >= kMaxTimePoints) {
        return 0;
    }
    try {
        // An index past the end grows the list first: with 2 values and index 4 it becomes 5 long,
        // elements 2 and 3 hold 0.0 and element 4 takes the value. The limit on index above keeps
        // this growth within kMaxTimePoints.
        if (static_cast<int>(values.size()) <= index) {
            values.resize(static_cast<std::size_t>(index) + 1, 0.0);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    values[static_cast<std::size_t>(index)] = value;
    return 1;
}

int RemoveGroupValue(std::vector<double>& values, int index)
{
    if (index < 0 || index >= static_cast<int>(values.size())) {
        return 0;
    }
    values.erase(values.begin() + index);
    return 1;
}

// Samples the first object's function over a grid in one plane of the default space and reports
// the smallest and largest value found. fmin and fmax are written only on success, while text is
// set either way, to the result or to the reason there is none.
int EstimateFunctionRange(CModel& model, const ITimeSource* times, double& fmin, double& fmax,
                          std::string& text)
{
    const CModelObject* object = model.FirstObject();
    if (object == nullptr) {
        text = kMsgEstimateNoPlane;
        return 0;
    }
    const CAssignList& coords = object->coordAssign;
    const int kinds[3] = {coords.KindAt(coords.xAxisIndex), coords.KindAt(coords.yAxisIndex),
                          coords.KindAt(coords.zAxisIndex)};
    auto hasAxis = [&](int axis) {
        return kinds[0] == axis || kinds[1] == axis || kinds[2] == axis;
    };
    const CSpaceBox& box = model.defaultSpace;
    const double lo[3] = {box.xmin, box.ymin, box.zmin};
    const double hi[3] = {box.xmax, box.ymax, box.zmax};
    // The plane's two axes: a later rule that applies replaces an earlier one.
    int uAxis = -1;
    int vAxis = -1;
    // The indexes 0, 1 and 2 stand for x, y and z in lo, hi and gridLines. When only z is
    // unmapped, the plane is x by y. When y and z are both unmapped, the y rule overrides and
    // gives z by x; an unmapped x overrides both and gives y by z.
    if (!hasAxis(AssignZAxis)) {
        uAxis = 0;
        vAxis = 1;
    }
    if (!hasAxis(AssignYAxis)) {
        uAxis = 2;
        vAxis = 0;
    }
    if (!hasAxis(AssignXAxis)) {
        uAxis = 1;
        vAxis = 2;
    }
    if (uAxis < 0) {
        // Every axis is mapped: the function has no plane of its own to be sampled over.
        text = kMsgEstimateNoPlane;
        return 0;
    }
    const double umin = lo[uAxis], umax = hi[uAxis];
    const double vmin = lo[vAxis], vmax = hi[vAxis];
    const int nu = object->gridLines[uAxis];
    const int nv = object->gridLines[vAxis];
    // With u from 0 to 1 and nu = 4 the step is 0.25 and the loop below samples 0, 0.25, 0.5 and
    // 0.75. Its test u < umax leaves the upper edge out; v goes the same way.
    const double ustep = (umax - umin) / nu;
    const double vstep = (vmax - vmin) / nv;
    // One evaluator for the whole estimate; each value is what EvaluateSurfacePoint gives.
    CPlotEvaluator surface;
    surface.Prepare(model, kPlotSurface, times, 1, 0);
    auto at = [&surface](double u, double v) {
        return surface.Evaluate(PlotCoordinate(u), PlotCoordinate(v));
    };
    // Both start from a real sample, not from 0: a function that stays between 5 and 9 would
    // otherwise report an Fmin of 0.
    fmin = fmax = at(umin, vmin);
    // Each loop runs at most its grid count + 1 times, so a step that a large coordinate swallows
    // (u + step == u) cannot loop for ever.
    int ku = 0;
    for (double u = umin; u < umax && ku <= nu; u += ustep, ++ku) {
        int kv = 0;
        for (double v = vmin; v < vmax && kv <= nv; v += vstep, ++kv) {
            const double f = at(u, v);
            fmin = std::min(fmin, f);
            fmax = std::max(fmax, f);
        }
    }
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "Fmin=%g ; Fmax=%g", fmin, fmax);
    text = buffer;
    return 1;
}

// --- Dialog 122 ----------------------------------------------------------------------------

CTimeValuesForm CTimeValuesForm::Defaults(const CModel& model)
{
    CTimeValuesForm form;
    model.UsedTimeVariables(form.used[0], form.used[1], form.used[2]);
    form.values = {model.defaultT1, model.defaultT2, model.defaultT3};
    for (int k = 0; k < 3; ++k) {
        form.text[static_cast<std::size_t>(k)] = FloatToText(static_cast<float>(form.values[k]));
    }
    return form;
}

// Builds the Min, Max and Quantity prompt that Linear shows once per variable. The quantity field
// can be edited only while quantity is 0; a number entered in an earlier prompt is shown but
// locked, so that all variables get the same count.
CTimeValuesForm CTimeValuesForm::Prompt(int title, double quantity)
{
    CTimeValuesForm form;
    form.prompt = true;
    form.titleNumber = title;
    form.used[0] = form.used[1] = 1;
    form.used[2] = quantity == 0.0 ? 1 : 0;
    form.values = {0.0, 0.0, quantity};
    form.text = {FloatToText(0.0f), FloatToText(0.0f), FloatToText(static_cast<float>(quantity))};
    return form;
}

std::string CTimeValuesForm::Caption() const
{
    if (!prompt) {
        return "Time Variables";
    }
    return titleNumber >= 1 && titleNumber <= 4 ? kTimeTitles[titleNumber - 1] : "";
}

std::string CTimeValuesForm::GroupText() const
{
    return prompt ? "" : "Default values:";
}

// field indexes the label tables directly and so must be 0..2.
std::string CTimeValuesForm::Label(int field) const
{
    static const char* const kDefaults[] = {"T&1 := ", "T&2 := ", "T&3 := "};
    static const char* const kPrompt[] = {"Min", "Max", "Quantity"};
    return (prompt ? kPrompt : kDefaults)[field];
}

bool CTimeValuesForm::Enabled(int field) const
{
    return used[field] != 0;
}

// Parses into a copy, so that one bad field leaves all stored values as they were. Disabled fields
// are not parsed and keep their preset, which is how a locked quantity passes through. On failure
// focusField names the first field refused.
int CTimeValuesForm::Accept(const char*& message, int& focusField)
{
    std::array<double, 3> read = values;
    for (int k = 0; k < 3; ++k) {
        if (!Enabled(k)) {
            continue;
        }
        if (!ParseNumberField(text[static_cast<std::size_t>(k)], read[static_cast<std::size_t>(k)],
                              message)) {
            focusField = k;
            return 0;
        }
    }
    values = read;
    return 1;
}

// For values that came through Accept the narrowing stays in range, since ParseNumberField refuses
// magnitudes above FLT_MAX.
void CTimeValuesForm::Store(CModel& model) const
{
    model.defaultT1 = static_cast<float>(values[0]);
    model.defaultT2 = static_cast<float>(values[1]);
    model.defaultT3 = static_cast<float>(values[2]);
}

// --- Dialog 138 ----------------------------------------------------------------------------

CTimePointForm::CTimePointForm(bool insertMode, const int usedFlags[3], int rowCount,
                               int indexValue)
    : insert(insertMode),
      used{usedFlags[0], usedFlags[1], usedFlags[2]},
      rows(rowCount),
      index(indexValue)
{
    // The form has no mode argument: it becomes a group form exactly when no time variable is
    // flagged as used. Field 0 is then switched on to carry G. Only the form's own copy of the
    // flags changes, not the caller's array.
    m_group = used[0] == 0 && used[1] == 0 && used[2] == 0;
    if (m_group) {
        used[0] = 1;
    }
    indexText = Format("%d", index);
    for (auto& t : valueText) {
        t = FormatValue3(0.0);
    }
}

std::string CTimePointForm::Caption() const
{
    return insert ? "Insertion Dialog" : "Modification Dialog";
}

std::string CTimePointForm::ValueLabel(int field) const
{
    static const char* const kLabels[] = {"T1:=", "T2:=", "T3:="};
    return m_group ? "G:=" : kLabels[field];
}

// Gives the value field to focus, or -1 for the index field; Accept reports its focusField with
// the same code.
int CTimePointForm::FirstFocus() const
{
    if (IndexEnabled()) {
        return -1;
    }
    for (int k = 0; k < 3; ++k) {
        if (ValueEnabled(k) && ValueVisible(k)) {
            return k;
        }
    }
    return -1;
}

// Checks in a fixed order: the index must be a number, then each enabled value, and only then is
// the index tested against its range. A mistyped value is therefore reported before an index that
// is out of range.
int CTimePointForm::Accept(std::string& message, int& focusField)
{
    const char* fieldMessage = nullptr;
    int readIndex = index;
    if (!ParseIntegerField(indexText, readIndex, fieldMessage)) {
        message = fieldMessage;
        focusField = -1;
        return 0;
    }
    std::array<double, 3> read = values;
    for (int k = 0; k < 3; ++k) {
        if (!ValueEnabled(k)) {
            continue;
        }
        if (!ParseNumberField(valueText[static_cast<std::size_t>(k)],
                              read[static_cast<std::size_t>(k)], fieldMessage)) {
            message = fieldMessage;
            focusField = k;
            return 0;
        }
        // Every time and group value is evaluated in single precision: keep what will be used.
        read[static_cast<std::size_t>(k)] = static_cast<float>(read[static_cast<std::size_t>(k)]);
    }
    values = read;
    // One past the last row is allowed because it means append: with 3 rows, 1..4 are accepted.
    if (readIndex < 1 || readIndex > rows + 1) {
        message = Format("Index must be in range 1..%d", rows + 1);
        focusField = -1;
        return 0;
    }
    index = readIndex;
    return 1;
}

// --- Dialog 137 ----------------------------------------------------------------------------

CTimeCurveEditor::CTimeCurveEditor(CModel& model, CTimeCurve& curve, int mode, Messenger& messenger,
                                   ITimeCurveDialogs& dialogs)
    : m_model(model), m_curve(curve), m_mode(mode), m_msg(messenger), m_dialogs(dialogs)
{
    model.UsedTimeVariables(m_used[0], m_used[1], m_used[2]);
    if (m_mode == 1) {
        for (int k = 1; k <= curve.Count(); ++k) {
            // The row keeps a raw pointer to a point that the curve owns, so the row has to go
            // whenever its point is deleted.
            m_rows.push_back(MakeRow(k, curve.PointAt(k), 0.0));
        }
    } else if (std::vector<double>* values = GroupValues()) {
        for (std::size_t k = 0; k < values->size(); ++k) {
            m_rows.push_back(MakeRow(static_cast<int>(k) + 1, nullptr, (*values)[k]));
        }
    }
}

// Null when the model has no object, so callers test the result. It points into the model itself,
// and edits through it take effect at once.
std::vector<double>* CTimeCurveEditor::GroupValues() const
{
    CModelObject* first = m_model.FirstObject();
    return first != nullptr ? &first->groupValues : nullptr;
}

std::string CTimeCurveEditor::Caption() const
{
    return m_mode == 1 ? "Time curve" : "Group Define";
}

std::string CTimeCurveEditor::ListLabel() const
{
    return m_mode == 1 ? "Time curve points:" : "Group vars values:";
}

std::vector<std::string> CTimeCurveEditor::Columns() const
{
    if (m_mode == 1) {
        return {"Index", "T1", "T2", "T3"};
    }
    return {"Index", "G"};
}

// index is the 1-based number to display. In mode 1 point must not be null and groupValue is
// ignored; otherwise point is ignored and the row's pointer is left at its default.
CTimeCurveEditor::Row CTimeCurveEditor::MakeRow(int index, TimePoint* point,
                                                double groupValue) const
{
    Row row;
    row.text[0] = FormatIndex(index);
    if (m_mode == 1) {
        row.point = point;
        const double t[3] = {point->t1, point->t2, point->t3};
        for (int k = 0; k < 3; ++k) {
            // An unused variable leaves its cell blank but keeps its column, so T3 is in text[3]
            // even when T1 and T2 are unused. Modify relies on this fixed place.
            if (m_used[k]) {
                row.text[static_cast<std::size_t>(k) + 1] = FormatValue3(t[k]);
            }
        }
    } else {
        row.text[1] = FormatValue3(groupValue);
    }
    return row;
}

CTimeCurveEditor::Buttons CTimeCurveEditor::ButtonStates() const
{
    Buttons b;
    int selected = 0;
    for (const Row& row : m_rows) {
        selected += row.selected ? 1 : 0;
    }
    b.remove = selected >= 1;
    b.modify = selected == 1;
    b.clearAll = !m_rows.empty();
    const CModelObject* first = m_model.FirstObject();
    b.estimateVisible =
        m_mode == 0 && first != nullptr && first->valueAssign.KindAt(0) == AssignGroup;
    return b;
}

void CTimeCurveEditor::SetSelected(int row, bool selected)
{
    if (row >= 0 && row < static_cast<int>(m_rows.size())) {
        m_rows[static_cast<std::size_t>(row)].selected = selected;
    }
}

void CTimeCurveEditor::ClearSelection()
{
    for (Row& row : m_rows) {
        row.selected = false;
    }
}

// Proposes the place just after the last selected row, or the end when none is selected. The loop
// index k is 0-based, so that row has position k + 1 and the next is k + 2: with rows 2 and 4 of
// five selected, the proposal is 5.
int CTimeCurveEditor::ProposedPosition() const
{
    for (int k = static_cast<int>(m_rows.size()) - 1; k >= 0; --k) {
        if (m_rows[static_cast<std::size_t>(k)].selected) {
            return k + 2;
        }
    }
    return static_cast<int>(m_rows.size()) + 1;
}

// An insertion or removal leaves the rows behind it with their old numbers, so the index column is
// rewritten from the row order.
void CTimeCurveEditor::Renumber()
{
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        m_rows[k].text[0] = FormatIndex(static_cast<int>(k) + 1);
    }
}

// Proposes a position, lets the dialog change it, and inserts the new element in the data and then
// in the rows. Does nothing when the dialog is cancelled.
void CTimeCurveEditor::Insert()
{
    CTimePointForm form(true, m_used, static_cast<int>(m_rows.size()), ProposedPosition());
    if (!m_dialogs.RunTimePoint(form)) {
        return;
    }
    const int index = form.index;
    if (m_mode == 1) {
        auto point = std::make_unique<TimePoint>();
        point->t1 = m_used[0] ? form.values[0] : 0.0;
        point->t2 = m_used[1] ? form.values[1] : 0.0;
        point->t3 = m_used[2] ? form.values[2] : 0.0;
        // The curve goes first because it can refuse. Returning on null leaves the rows matching
        // the unchanged curve.
        TimePoint* put = m_curve.InsertAt(index, std::move(point));
        if (put == nullptr) {
            return;  // a full curve
        }
        m_rows.insert(m_rows.begin() + (index - 1), MakeRow(index, put, 0.0));
    } else {
        std::vector<double>* values = GroupValues();
        // form.index is 1-based and the group list 0-based, hence the - 1; in a group form the
        // value sits in field 0.
        if (values == nullptr || !InsertGroupValue(*values, index - 1, form.values[0])) {
            return;
        }
        m_rows.insert(m_rows.begin() + (index - 1), MakeRow(index, nullptr, form.values[0]));
    }
    Renumber();
}

void CTimeCurveEditor::Modify()
{
    int selectedRow = -1;
    int selectedCount = 0;
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        if (m_rows[k].selected) {
            selectedRow = static_cast<int>(k);
            ++selectedCount;
        }
    }
    if (selectedCount != 1) {
        return;
    }
    // A reference into m_rows, valid below because nothing here inserts or erases rows; the row is
    // only overwritten in place.
    Row& row = m_rows[static_cast<std::size_t>(selectedRow)];
    CTimePointForm form(false, m_used, static_cast<int>(m_rows.size()), selectedRow + 1);
    // The edits start from the row's text, read back and rounded to single precision: what the
    // user sees is what Modify keeps, even when only OK is pressed.
    for (int k = 0; k < 3; ++k) {
        if (!form.ValueEnabled(k)) {
            continue;
        }
        // A stored 0.12345 is shown as 0.123, so pressing OK alone stores the float nearest to
        // 0.123. The + 1 skips the index column.
        const double shown = static_cast<float>(std::strtod(row.text[k + 1].c_str(), nullptr));
        form.values[static_cast<std::size_t>(k)] = shown;
        form.valueText[static_cast<std::size_t>(k)] = row.text[static_cast<std::size_t>(k) + 1];
    }
    if (!m_dialogs.RunTimePoint(form)) {
        return;
    }
    if (m_mode == 1) {
        TimePoint* point = row.point;
        if (m_used[0]) {
            point->t1 = form.values[0];
        }
        if (m_used[1]) {
            point->t2 = form.values[1];
        }
        if (m_used[2]) {
            point->t3 = form.values[2];
        }
        row = MakeRow(selectedRow + 1, point, 0.0);
    } else {
        std::vector<double>* values = GroupValues();
        if (values == nullptr || !ModifyGroupValue(*values, selectedRow, form.values[0])) {
            return;
        }
        row = MakeRow(selectedRow + 1, nullptr, form.values[0]);
    }
    // MakeRow built a fresh row, so the selection is set again and the user can go on editing the
    // same element.
    row.selected = true;
    Renumber();
}

void CTimeCurveEditor::Remove()
{
    if (m_msg.Ask(kMsgDeleteSelected, MsgIcon::kQuestion, MsgButtons::kYesNo) != kAnswerYes) {
        return;
    }
    std::vector<double>* values = GroupValues();
    // k advances only past rows that stay. After an erase the next row slides into place k: with
    // rows 1 and 2 (0-based) selected, both are removed at k = 1. The data shrinks in step, so k
    // stays the right index for the group list too.
    for (std::size_t k = 0; k < m_rows.size();) {
        if (!m_rows[k].selected) {
            ++k;
            continue;
        }
        if (m_mode == 1) {
            // Also clears the curve's selected point when it is this one, and deletes the job that
            // keeps its frame.
            m_curve.DeletePoint(m_rows[k].point);
        } else if (values != nullptr) {
            RemoveGroupValue(*values, static_cast<int>(k));
        }
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(k));
    }
    Renumber();
}

void CTimeCurveEditor::ClearAll()
{
    const bool yes = m_msg.Ask(kMsgDeleteAll, MsgIcon::kQuestion, MsgButtons::kYesNo) == kAnswerYes;
    if (m_mode == 1) {
        if (yes) {
            m_curve.DeleteAll();
        }
        // DeleteAll leaves the selected pointer as it was, so after a yes it would still hold the
        // address of a deleted point.
        m_curve.SetSelected(nullptr);  // whatever the answer
    } else if (yes) {
        if (std::vector<double>* values = GroupValues()) {
            values->clear();
        }
    }
    if (yes) {
        // The rows go with the data: in mode 1 they hold pointers to the points just deleted.
        m_rows.clear();
    }
}

// Asks for a range per used variable (or once for G), computes all values, and inserts them as one
// block after the selection. In mode 1 with no variable used there is no prompt at all, the
// quantity stays 0 and the message below appears.
void CTimeCurveEditor::Linear()
{
    double range[3][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    double quantity = 0.0;
    const int prompts = m_mode == 1 ? 3 : 1;
    for (int k = 0; k < prompts; ++k) {
        if (m_mode == 1 && !m_used[k]) {
            continue;
        }
        // quantity carries the count from one prompt to the next. It starts at 0, so the first
        // prompt lets the user type it; once it is not 0, later prompts show it locked.
        CTimeValuesForm form = CTimeValuesForm::Prompt(m_mode == 1 ? k + 1 : 4, quantity);
        // Whatever button closes the prompt, its values are taken (Cancel leaves the presets).
        m_dialogs.RunTimeValues(form);
        range[k][0] = form.values[0];
        range[k][1] = form.values[1];
        quantity = form.values[2];
    }
    if (!(quantity >= 2.0)) {
        // Nothing is generated; the values entered for earlier variables are dropped.
        m_msg.AskCaptioned(kMsgQuantityCaption, kMsgQuantityTooSmall, MsgIcon::kError,
                           MsgButtons::kOk);
        return;
    }
    // The 0-based row where the block starts. With five rows, the third selected and a quantity of
    // 2, r is 3: the new elements take positions 4 and 5, and the old ones there move to 6 and 7.
    const int r = ProposedPosition() - 1;
    const int existing = static_cast<int>(m_rows.size());
    std::vector<double> steps[3];
    for (int k = 0; k < prompts; ++k) {
        if (m_mode == 1 && !m_used[k]) {
            continue;
        }
        const char* message = nullptr;
        // All variables are computed before the first insertion, so a refusal here leaves the
        // curve, the group list and the rows untouched.
        if (!LinearValues(range[k][0], range[k][1], quantity, existing, steps[k], message)) {
            m_msg.AskCaptioned(kMsgQuantityCaption, message, MsgIcon::kError, MsgButtons::kOk);
            return;
        }
    }
    // The same count that LinearValues produced for each variable, so indexing steps by k below
    // stays in bounds. It fits an int because LinearValues has checked it against kMaxTimePoints.
    const int n = static_cast<int>(std::ceil(quantity));
    std::vector<double>* values = GroupValues();
    for (int k = 0; k < n; ++k) {
        const int row = r + k;
        if (m_mode == 1) {
            auto point = std::make_unique<TimePoint>();
            point->t1 = m_used[0] ? steps[0][static_cast<std::size_t>(k)] : 0.0;
            point->t2 = m_used[1] ? steps[1][static_cast<std::size_t>(k)] : 0.0;
            point->t3 = m_used[2] ? steps[2][static_cast<std::size_t>(k)] : 0.0;
            TimePoint* put = m_curve.InsertAt(row + 1, std::move(point));
            if (put == nullptr) {
                // Elements inserted so far stay, each with its row, and Renumber still runs after
                // the loop.
                break;
            }
            m_rows.insert(m_rows.begin() + row, MakeRow(row + 1, put, 0.0));
        } else {
            const double v = steps[0][static_cast<std::size_t>(k)];
            if (values == nullptr || !InsertGroupValue(*values, row, v)) {
                break;
            }
            m_rows.insert(m_rows.begin() + row, MakeRow(row + 1, nullptr, v));
        }
    }
    Renumber();
}

void CTimeCurveEditor::EstimateF()
{
    double fmin = 0.0;
    double fmax = 0.0;
    // The returned status and the two numbers are not needed: m_estimate receives either the range
    // or the reason there is none.
    EstimateFunctionRange(m_model, &m_curve, fmin, fmax, m_estimate);
}

// --- Dialog 142 ----------------------------------------------------------------------------

CFrameSelectForm::CFrameSelectForm(const CTimeCurve& curve)
    : count(curve.Count()), single(curve.AllFrames() == 0)
{
    // Only addresses are compared here, and the selected point is not read. With no selection, or
    // one no longer in the curve, the position is 0 and frame 1 is proposed.
    const int position = curve.PositionOf(curve.Selected());
    chosen = position > 0 ? position : 1;
    frameText = Format("%d", chosen);
}

std::string CFrameSelectForm::OfLabel() const
{
    return Format("of %d", count);
}

// The frame number matters only for a single frame, so with all frames chosen its text is not even
// read. chosen changes only when the number is in 1..count.
int CFrameSelectForm::Accept(std::string& message)
{
    if (!single) {
        return 1;
    }
    const int n = TextToInt(frameText);
    if (n < 1 || n > count) {
        message = Format("Frame number must be in range 1..%d", count);
        return 0;
    }
    chosen = n;
    return 1;
}

void CFrameSelectForm::Apply(CTimeCurve& curve) const
{
    // Choosing all frames leaves the curve's selected point alone, so the earlier single frame is
    // proposed again next time while it is still in the curve.
    curve.SetAllFrames(single ? 0 : 1);
    if (single) {
        curve.SetSelected(curve.PointAt(chosen));
    }
}

}  // namespace quarvel
