// Assignments: where each element of a function's x[], each element of its a[] and its value f
// take their values from.
//
// The three axis indices of a list are kept apart from the entries' kinds and may disagree with
// them: assigning an axis moves the index and sets the new entry's kind, but the entry that held
// the axis before keeps its axis kind. The evaluators write coordinates through the indices; the
// classification tests read the kinds found at the indices.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

enum AssignKind : int {
    AssignXAxis = 1,
    AssignYAxis = 2,
    AssignZAxis = 3,
    AssignConstant = 4,
    AssignGroup = 5,
    AssignT1 = 6,
    AssignT2 = 7,
    AssignT3 = 8,
};

struct CAssignEntry
{
    int kind = AssignConstant;
    // The constant of a constant entry; for a Group entry the group value the last 2D evaluation
    // put there; unused by the other kinds.
    float value = 0.0f;
};

class CAssignList
{
public:
    std::vector<CAssignEntry> entries;  // one per array element, in element order
    float t1 = 0.0f;                    // time values stored by the last PrepareEvaluation
    float t2 = 0.0f;
    float t3 = 0.0f;
    int xAxisIndex = -1;  // entry most recently assigned to the model X axis; -1 when none
    int yAxisIndex = -1;
    int zAxisIndex = -1;

    int Count() const { return static_cast<int>(entries.size()); }

    // n new constant entries of 0.0 (replacing any old ones) and no axis indices. Returns 0 when
    // memory runs out (the list is then empty).
    int Init(int n);

    // Entry 0 becomes "X axis", 1 "Y axis", 2 "Z axis", as far as the entries exist; the axis
    // indices follow, those without an entry are -1.
    void DefaultAxes();

    // The axis index of axis (AssignXAxis, AssignYAxis or AssignZAxis) becomes i and entry i gets
    // that kind; nothing else changes. Returns 0 (nothing changed) for another axis or an i that
    // names no entry.
    int AssignAxis(int axis, int i);

    // Entry i gets kind (meant for the kinds 4 to 8); the axis indices stay as they are.
    // Returns 0 when i names no entry.
    int SetKind(int i, int kind);
    // Entry i's value becomes v. Returns 0 when i names no entry.
    int SetValue(int i, float v);

    // Copies this list into destination: an empty destination gets all entries and this count;
    // otherwise it keeps its count and receives the first min(counts) entries. Either way it
    // takes the three axis indices as they are (not the time values). Returns 0 when memory runs
    // out (destination unchanged).
    int CopyInto(CAssignList& destination) const;

    // The text shown in lists: "X axis", "Y axis", "Z axis", the value as "%.3f", "Group",
    // "T1 time", "T2 time", "T3 time", or "" for another kind or an i that names no entry.
    std::string EntryText(int i) const;

    // The value of entry i: the stored value for kinds 1 to 5, t1/t2/t3 for kinds 6 to 8, 0
    // otherwise (also when i names no entry).
    float EntryValue(int i) const;

    // The axis index for kind 1, 2 or 3; -1 for any other kind.
    int AxisIndexOfKind(int kind) const;
    // The kind of the entry at index, or -1 when index names no entry (for example -1).
    int KindAt(int index) const;
};

}  // namespace quarvel
