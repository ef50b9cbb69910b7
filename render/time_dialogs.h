// The logic of the time dialogs, without widgets: Time Variables (122, also the Min/Max/Quantity
// prompt of Linear), the time point dialog (138), the time curve dialog (137, in its time-curve
// and group modes) and the frame selection (142). The Qt dialogs of render/ui bind their controls
// to these classes; tests drive them directly.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/model.h"
#include "render/time_curve.h"
#include "sources/messenger.h"

namespace quarvel {

inline constexpr char kMsgEnterNumber[] = "Please enter a number.";
inline constexpr char kMsgEnterInteger[] = "Please enter an integer.";
inline constexpr char kMsgNumberTooLarge[] =
    "Please enter a number between -3.402823e+38 and 3.402823e+38.";
inline constexpr char kMsgQuantityTooSmall[] = "Quantity must be at least 2!";
inline constexpr char kMsgQuantityCaption[] = "Input error";
inline constexpr char kMsgQuantityTooLarge[] =
    "Quantity must be at most 100000, together with the points already defined.";
inline constexpr char kMsgDeleteSelected[] = "Delete selected item(s)";
inline constexpr char kMsgDeleteAll[] = "Delete all items?";

// Reads a typed number as the dialogs' data exchange does: the whole text (blanks around it
// allowed) must be one number in the current locale's decimal separator, so letters, an empty
// field or the other locale's separator are refused with kMsgEnterNumber. Values beyond single
// precision are refused with kMsgNumberTooLarge, since every value ends up in a float. Returns 0
// with the message set on refusal.
int ParseNumberField(const std::string& text, double& value, const char*& message);
// The same with an explicit decimal separator, whatever the current locale.
int ParseNumberField(const std::string& text, char decimalSeparator, double& value,
                     const char*& message);
// The same for an integer field (kMsgEnterInteger; values beyond int refused the same way).
int ParseIntegerField(const std::string& text, int& value, const char*& message);
// "%.3f" and "%d" as the dialogs show them (in the current locale).
std::string FormatValue3(double value);
std::string FormatIndex(int index);  // "% 10d"

// Linear's values: count = ceil(quantity) values min + k (max - min) / (quantity - 1). Returns 0
// with message kMsgQuantityTooSmall for a quantity below 2 (or not a number), and
// kMsgQuantityTooLarge when existing + the count would pass kMaxTimePoints, before anything is
// allocated.
int LinearValues(double min, double max, double quantity, int existing, std::vector<double>& out,
                 const char*& message);

// Group value list operations on the first object's groupValues (0-based index).
// Inserts at index (index == size appends); 0 for an index outside 0..size or a full list.
int InsertGroupValue(std::vector<double>& values, int index, double value);
// Replaces the value at index, growing the list to index + 1 values first when shorter.
int ModifyGroupValue(std::vector<double>& values, int index, double value);
// Removes the value at index; 0 when there is none.
int RemoveGroupValue(std::vector<double>& values, int index);

// Estimate F: samples the first object over the plane its coordinates leave free, through
// EvaluateSurfacePoint at frame 1, and writes "Fmin=%g ; Fmax=%g" into text. Returns 0 with a
// message in text when the model has no object or every axis is mapped (no plane is left).
int EstimateFunctionRange(CModel& model, const ITimeSource* times, double& fmin, double& fmax,
                          std::string& text);
inline constexpr char kMsgEstimateNoPlane[] =
    "Fmin and Fmax can be estimated for a function of two axes only";

// Dialog 122, "Time Variables", and the prompt form of Linear.
class CTimeValuesForm
{
public:
    // The default time values of model.
    static CTimeValuesForm Defaults(const CModel& model);
    // Linear's prompt for variable title (1 "T1", 2 "T2", 3 "T3", 4 "G") with Min 0, Max 0 and
    // Quantity quantity; the quantity field is disabled when quantity is not 0.
    static CTimeValuesForm Prompt(int title, double quantity);

    std::string Caption() const;    // "Time Variables" or "T1" .. "G"
    std::string GroupText() const;  // "Default values:" or empty
    std::string Label(int field) const;
    bool Enabled(int field) const;

    // The edits' texts, in the order 1088, 1090, 1092.
    std::array<std::string, 3> text;

    // OK: reads the enabled fields into values. 0 with message and the field to focus when one
    // is refused (the dialog stays open).
    int Accept(const char*& message, int& focusField);
    // Defaults only: stores the values back into model as floats.
    void Store(CModel& model) const;

    bool prompt = false;
    int titleNumber = 0;
    int used[3] = {0, 0, 0};
    // The values: after construction the presets, after a successful Accept what was typed.
    std::array<double, 3> values{0.0, 0.0, 0.0};
};

// Dialog 138: "Insertion Dialog" or "Modification Dialog".
class CTimePointForm
{
public:
    CTimePointForm(bool insert, const int used[3], int rows, int index);

    std::string Caption() const;
    // No variable used: the group form (one value "G:=").
    bool GroupForm() const { return m_group; }
    std::string ValueLabel(int field) const;  // "T1:=", "T2:=", "T3:=" or "G:="
    bool ValueVisible(int field) const { return !m_group || field == 0; }
    bool ValueEnabled(int field) const { return used[field] != 0; }
    bool IndexEnabled() const { return insert; }
    // The first enabled edit of index, T1, T2, T3: -1 for the index, else 0..2.
    int FirstFocus() const;

    std::array<std::string, 3> valueText;
    std::string indexText;

    // OK: reads the fields, then checks the index against 1..rows + 1 ("Index must be in range
    // 1..%d"). 0 with message and the field to focus (-1 the index) when refused.
    int Accept(std::string& message, int& focusField);

    bool insert;
    int used[3];
    int rows;
    std::array<double, 3> values{0.0, 0.0, 0.0};
    int index;

private:
    bool m_group;
};

// How the time curve dialog runs the dialogs it opens: each returns true for OK (the form then
// holds what was accepted) and false for Cancel. Tests script them.
class ITimeCurveDialogs
{
public:
    virtual ~ITimeCurveDialogs() = default;
    virtual bool RunTimePoint(CTimePointForm& form) = 0;
    virtual bool RunTimeValues(CTimeValuesForm& form) = 0;
};

// Dialog 137, "Time curve" (mode 1) or "Group Define" (mode 0): the list's rows and every
// operation on them, applied to the curve or to the first object's group values at once.
class CTimeCurveEditor
{
public:
    struct Row
    {
        std::array<std::string, 4> text;  // index, then T1..T3 (or G)
        TimePoint* point = nullptr;       // time-curve mode
        bool selected = false;
    };
    struct Buttons
    {
        bool remove = false;
        bool modify = false;
        bool clearAll = false;
        bool estimateVisible = false;
    };

    // mode 1: the time curve; mode 0: the group values of model's first object (which must have
    // one). The used flags come from model.
    CTimeCurveEditor(CModel& model, CTimeCurve& curve, int mode, Messenger& messenger,
                     ITimeCurveDialogs& dialogs);

    int Mode() const { return m_mode; }
    std::string Caption() const;    // "Time curve" or "Group Define"
    std::string ListLabel() const;  // label 1260
    std::vector<std::string> Columns() const;
    const std::vector<Row>& Rows() const { return m_rows; }
    Buttons ButtonStates() const;
    const std::string& EstimateText() const { return m_estimate; }
    bool Used(int variable) const { return m_used[variable] != 0; }

    void SetSelected(int row, bool selected);
    void ClearSelection();

    void Insert();
    void Modify();
    void Remove();
    void ClearAll();
    void Linear();
    void EstimateF();

private:
    int ProposedPosition() const;  // 1-based
    Row MakeRow(int index, TimePoint* point, double groupValue) const;
    void Renumber();
    std::vector<double>* GroupValues() const;

    CModel& m_model;
    CTimeCurve& m_curve;
    int m_mode;
    Messenger& m_msg;
    ITimeCurveDialogs& m_dialogs;
    int m_used[3] = {0, 0, 0};
    std::vector<Row> m_rows;
    std::string m_estimate;
};

// Dialog 142, "Anination Frames Selection".
class CFrameSelectForm
{
public:
    explicit CFrameSelectForm(const CTimeCurve& curve);
    std::string OfLabel() const;  // "of %d"
    bool EditEnabled() const { return single; }

    // OK: with a single frame, reads frameText (atoi) and refuses a number outside 1..count
    // ("Frame number must be in range 1..%d"). 0 with message when refused.
    int Accept(std::string& message);
    // After OK: the curve's all-frames flag and selected point.
    void Apply(CTimeCurve& curve) const;

    int count = 0;
    int chosen = 1;
    bool single = true;
    std::string frameText;
};

}  // namespace quarvel
