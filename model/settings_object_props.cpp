/*
 * Edits rendering settings on clones of the model's objects, one property page at a time. The
 * constructor clones the objects and sorts their names, and Load copies the open page of the
 * selected clone into the public fields. The caller changes those fields, and SelectObject,
 * SelectPage or Finish runs Save to check them and write them back before anything else is loaded.
 * Selection takes two steps: m_row is a row of the sorted names, and m_rowClone turns it into an
 * index in m_clones, which keeps the model's order. Finish changes just the clone, so Apply has to
 * follow it for the model to see the edits.
 */
#include "model/settings_object_props.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "model/settings_edit.h"

namespace quarvel {

namespace {

// Indexed by the RenderPropsPage values, so the order must follow that enum. A page added there
// without a text here would leave a null pointer at the end of the table.
constexpr const char* kPageTexts[kRenderPropsPages] = {
    "Bounding Box",         "Polygonization Grids",    "Polygonization Axes/Box",
    "Polygonization Color", "Raytracing Max Gradient", "Raytracing Accuracy",
    "Raytracing Color",
};

// Folds the letters A to Z and passes other bytes through, so the order of names does not depend
// on the locale.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The order of a sorted list box: letters compared without case, then byte for byte, so that
// "ball" and "Ball" (distinct names) keep one order.
bool NameBefore(const std::string& a, const std::string& b)
{
    const bool less = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) < Lower(y); });
    const bool greater = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return Lower(x) < Lower(y); });
    // When neither name comes first without case, they differ at most in case and the bytes
    // decide: "Ball" goes before "ball" because 'B' is 66 and 'b' is 98.
    if (less || greater) {
        return less;
    }
    return a < b;
}

// The three minima come first, then the three maxima. Save reads the edits back by the same
// positions, so both must change together.
void BoxToTexts(const CSpaceBox& box, char separator, std::array<std::string, 6>& text)
{
    const float values[6] = {box.xmin, box.ymin, box.zmin, box.xmax, box.ymax, box.zmax};
    for (int i = 0; i < 6; ++i) {
        text[i] = FloatToText(values[i], separator);
    }
}

// The texts run name, format, long step, short step, while CPlotAxis is built with the format
// last. Save therefore takes the steps from positions 2 and 3 and the format from position 1.
void AxisToTexts(const CPlotAxis& axis, char separator, std::array<std::string, 4>& text)
{
    text = {axis.name, axis.format, FloatToText(axis.longStep, separator),
            FloatToText(axis.shortStep, separator)};
}

}  // namespace

const char* RenderPropsPageText(int page)
{
    return page >= 0 && page < kRenderPropsPages ? kPageTexts[page] : "";
}

CObjectRenderPropsEditor::CObjectRenderPropsEditor(const CModel& model, int page, char separator)
    : m_defaultSpace(model.defaultSpace),
      m_separator(separator),
      m_page(page >= 0 && page < kRenderPropsPages ? page : kPageBoundingBox)
{
    try {
        int current = 0;
        for (const CModelObjectPtr& object : model.objects) {
            CModelObjectPtr clone = object->Clone();
            // One failed clone gives up the whole set, so the editor never works on part of the
            // model. Names and rows are still empty here, and Load is skipped, so the fields keep
            // their defaults.
            if (!clone) {
                m_clones.clear();
                return;
            }
            // This is a position in m_clones, not yet a row; the row is known once the names are
            // sorted.
            if (object.get() == model.currentObject) {
                current = static_cast<int>(m_clones.size());
            }
            m_clones.push_back(std::move(clone));
        }
        m_rowClone.resize(m_clones.size());
        for (size_t i = 0; i < m_clones.size(); ++i) {
            m_rowClone[i] = static_cast<int>(i);
        }
        // Indices are sorted instead of the clones, so Apply hands the objects over in the model's
        // order. Equal names keep that order too, as the sort is stable.
        std::stable_sort(m_rowClone.begin(), m_rowClone.end(), [this](int a, int b) {
            return NameBefore(m_clones[a]->name, m_clones[b]->name);
        });
        for (int index : m_rowClone) {
            m_names.push_back(m_clones[index]->name);
        }
        // Finds the row that shows the current object's clone. With objects "cone", "Ball", "axis"
        // and "cone" current, m_rowClone is {2, 1, 0}, current is 0 and m_row becomes 2. Without a
        // current object m_row stays 0, the first name.
        if (model.currentObject != nullptr) {
            m_row = static_cast<int>(std::find(m_rowClone.begin(), m_rowClone.end(), current) -
                                     m_rowClone.begin());
        }
    } catch (const std::bad_alloc&) {
        // Memory can run out halfway through, so all three lists are emptied together; the empty
        // m_clones is what makes Valid() false.
        m_clones.clear();
        m_names.clear();
        m_rowClone.clear();
        return;
    }
    Load();
}

CModelObject* CObjectRenderPropsEditor::SelectedClone()
{
    // The empty test must come first, since m_row is 0 even when there is no row to look up.
    // Otherwise m_row is in range, because SelectObject ignores rows outside the list.
    return m_clones.empty() ? nullptr : m_clones[m_rowClone[m_row]].get();
}

const CModelObject* CObjectRenderPropsEditor::Selected() const
{
    return m_clones.empty() ? nullptr : m_clones[m_rowClone[m_row]].get();
}

int CObjectRenderPropsEditor::SelectObject(int row, std::string& message)
{
    // Save must run before m_row changes, or the typed values would land in the newly selected
    // object. Load then overwrites the fields even if the save failed or the row is out of range,
    // so refused input is replaced by stored values.
    const int ok = Save(message);
    if (row >= 0 && row < static_cast<int>(m_names.size())) {
        m_row = row;
    }
    Load();
    return ok;
}

int CObjectRenderPropsEditor::SelectPage(int page, std::string& message)
{
    // The result and message concern the page being left, not the one opened. m_page must still
    // name the old page here, as Save uses it to decide which fields to read.
    const int ok = Save(message);
    if (page >= 0 && page < kRenderPropsPages) {
        m_page = page;
    }
    Load();
    return ok;
}

int CObjectRenderPropsEditor::Finish(std::string& message)
{
    return Save(message);
}

int CObjectRenderPropsEditor::Apply(CModel& model) const
{
    // Selected() points into m_clones, which is how ReplaceObjects can tell which of the passed
    // objects is to be current. An editor without clones returns 0 and leaves the model alone.
    return Valid() ? model.ReplaceObjects(m_clones, Selected()) : 0;
}

void CObjectRenderPropsEditor::ShowDefaultSpace()
{
    BoxToTexts(m_defaultSpace, m_separator, fields.box);
}

// Changes the fields alone; the clone keeps its choice and its box until the next Save. Numbers
// typed into the edits before the click are replaced.
void CObjectRenderPropsEditor::ClickBoxChoice(bool custom)
{
    fields.custom = custom;
    ShowDefaultSpace();
}

// Fills the fields of the open page and leaves the others as they were, so those may still hold
// values of an earlier page or object.
void CObjectRenderPropsEditor::Load()
{
    const CModelObject* object = Selected();
    if (object == nullptr) {
        return;
    }
    const char sep = m_separator;
    switch (static_cast<RenderPropsPage>(m_page)) {
        case kPageBoundingBox:
            fields.custom = object->useOwnSpace != 0;
            // An object on the default space shows that space, while its own box stays in the
            // clone unseen.
            BoxToTexts(fields.custom ? object->ownSpace : m_defaultSpace, sep, fields.box);
            break;
        case kPageGrids:
            for (int i = 0; i < 3; ++i) {
                fields.grid[i] = IntToText(object->gridLines[i]);
            }
            fields.prune = object->prunePolygonize != 0;
            break;
        case kPageAxesBox:
            AxisToTexts(object->horizontalAxis, sep, fields.horizontal);
            AxisToTexts(object->verticalAxis, sep, fields.vertical);
            fields.showGrid = object->showGrid != 0;
            fields.showAxes = object->showAxes != 0;
            fields.showLabels = object->showLabels != 0;
            break;
        case kPagePolygonizeColor:
            fields.color = object->polygonizeColor;
            // The check box comes from the editor, not from the object, so its state carries over
            // between objects and between the two colour pages.
            fields.applyToOther = sharedColorFlag;
            break;
        case kPageMaxGradient:
            fields.autoGradient = object->autoMaxGradient != 0;
            fields.gradient = FloatToText(object->maxGradient, sep);
            break;
        case kPageAccuracy:
            fields.accuracy = FloatToText(object->accuracy, sep);
            break;
        case kPageRaytraceColor:
            fields.color = object->raytraceColor;
            fields.applyToOther = sharedColorFlag;
            break;
        case kRenderPropsPages:
            break;
    }
}

// Checks the fields of the open page and writes them into the selected clone. Values are parsed
// into locals first, so a refused entry leaves the stored numbers as they were. The message is set
// just on failure, and with no clone there is nothing to save, which counts as success.
int CObjectRenderPropsEditor::Save(std::string& message)
{
    CModelObject* object = SelectedClone();
    if (object == nullptr) {
        return 1;
    }
    const char sep = m_separator;
    switch (static_cast<RenderPropsPage>(m_page)) {
        case kPageBoundingBox: {
            // The choice is stored before the box is checked: a refused custom box leaves the
            // object on its own box with the old values.
            object->useOwnSpace = fields.custom ? 1 : 0;
            // With the default choice the edits are not read, so the object's own box survives for
            // a later return to "Custom".
            if (!fields.custom) {
                return 1;
            }
            float v[6];
            for (int i = 0; i < 6; ++i) {
                if (!ReadSettingNumber(fields.box[i], sep, v[i])) {
                    message = kMsgNotFinite;
                    return 0;
                }
            }
            // Each minimum is compared with its own maximum, three positions further on. Equal
            // bounds pass: Xmin 2 with Xmax 2 is stored.
            if (v[0] > v[3] || v[1] > v[4] || v[2] > v[5]) {
                message = kMsgBadBoundingBox;
                return 0;
            }
            object->ownSpace = CSpaceBox{v[0], v[1], v[2], v[3], v[4], v[5]};
            return 1;
        }
        case kPageGrids: {
            int counts[3];
            for (int i = 0; i < 3; ++i) {
                // TextToInt clamps what atoi would overflow: 300 digits are too many lines.
                counts[i] = TextToInt(fields.grid[i]);
                if (counts[i] < 2) {
                    message = kMsgGridTooFew;
                    return 0;
                }
                if (counts[i] > kMaxGridLines) {
                    message = kMsgGridTooMany;
                    return 0;
                }
            }
            // Stored after all three counts have passed: with 50, 50 and 1 typed, the third is
            // refused and the first two are not stored either.
            for (int i = 0; i < 3; ++i) {
                object->gridLines[i] = counts[i];
            }
            object->prunePolygonize = fields.prune ? 1 : 0;
            return 1;
        }
        case kPageAxesBox: {
            float steps[4];
            const std::string* texts[4] = {&fields.horizontal[2], &fields.horizontal[3],
                                           &fields.vertical[2], &fields.vertical[3]};
            for (int i = 0; i < 4; ++i) {
                if (!ReadSettingNumber(*texts[i], sep, steps[i])) {
                    message = kMsgNotFinite;
                    return 0;
                }
            }
            // Steps 0 and 1 belong to the horizontal axis, 2 and 3 to the vertical one. Formats
            // are stored as typed; FormatTickLabel uses the default for one that IsSafeTickFormat
            // refuses.
            object->horizontalAxis =
                CPlotAxis{fields.horizontal[0], steps[0], steps[1], fields.horizontal[1]};
            object->verticalAxis =
                CPlotAxis{fields.vertical[0], steps[2], steps[3], fields.vertical[1]};
            object->showGrid = fields.showGrid ? 1 : 0;
            object->showAxes = fields.showAxes ? 1 : 0;
            object->showLabels = fields.showLabels ? 1 : 0;
            return 1;
        }
        case kPagePolygonizeColor:
        case kPageRaytraceColor: {
            const bool poly = m_page == kPagePolygonizeColor;
            const CRgbColor& c = fields.color;
            // Kept in the editor so that Load can show the same choice on the next colour page.
            sharedColorFlag = fields.applyToOther;
            CRgbColor& own = poly ? object->polygonizeColor : object->raytraceColor;
            CRgbColor& other = poly ? object->raytraceColor : object->polygonizeColor;
            own.Set(c.red, c.green, c.blue);
            if (fields.applyToOther) {
                other.Set(c.red, c.green, c.blue);
            }
            return 1;
        }
        case kPageMaxGradient: {
            // The edit is ignored while the box is ticked, and maxGradient keeps its last stored
            // value.
            if (fields.autoGradient) {
                object->autoMaxGradient = 1;
                return 1;
            }
            const float v = TextToFloat(fields.gradient, sep);
            if (!(v >= 0.1f)) {  // NaN too
                message = kMsgMaxGradient;
                return 0;
            }
            // Positive infinity passes the lower limit and is stopped here, with its own message.
            if (!std::isfinite(v)) {
                message = kMsgNotFinite;
                return 0;
            }
            object->maxGradient = v;
            object->autoMaxGradient = 0;
            return 1;
        }
        case kPageAccuracy: {
            // Compared in single precision: "1e-6" reads as the float nearest 1e-6, which lies
            // below the double 1e-6 and must pass.
            const float v = TextToFloat(fields.accuracy, sep);
            if (!(v >= 1e-6f && v <= 0.1f)) {  // NaN and infinities too
                message = kMsgAccuracy;
                return 0;
            }
            object->accuracy = v;
            return 1;
        }
        // Not a page: the constructor and SelectPage keep m_page in 0..6.
        case kRenderPropsPages:
            break;
    }
    return 1;
}

}  // namespace quarvel
