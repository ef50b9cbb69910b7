/*
 * Edits and reads a list of assignment entries together with three separate axis indices. Setup
 * and the setters check the position before they write, and report a refusal as 0. The text and
 * value readers first ask KindAt for the kind; its -1 for a position outside the list matches no
 * case, so they fall to their defaults without touching the entries.
 */
#include "model/assign.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace quarvel {

int CAssignList::Init(int n)
{
    entries.clear();
    xAxisIndex = yAxisIndex = zAxisIndex = -1;
    try {
        // A negative n is raised to 0 before the cast; cast directly, -1 would become a huge size
        // and throw std::length_error, which the handler below does not catch.
        entries.assign(static_cast<size_t>(std::max(n, 0)), CAssignEntry{});
    } catch (const std::bad_alloc&) {
        entries.clear();
        return 0;
    }
    return 1;
}

void CAssignList::DefaultAxes()
{
    xAxisIndex = yAxisIndex = zAxisIndex = -1;
    if (Count() > 0) {
        AssignAxis(AssignXAxis, 0);
    }
    if (Count() > 1) {
        AssignAxis(AssignYAxis, 1);
    }
    if (Count() > 2) {
        AssignAxis(AssignZAxis, 2);
    }
}

int CAssignList::AssignAxis(int axis, int i)
{
    if (i < 0 || i >= Count()) {
        return 0;
    }
    switch (axis) {
        case AssignXAxis:
            xAxisIndex = i;
            break;
        case AssignYAxis:
            yAxisIndex = i;
            break;
        case AssignZAxis:
            zAxisIndex = i;
            break;
        default:
            return 0;
    }
    // Reached only for a known axis. After DefaultAxes on three entries, giving X to entry 2
    // leaves both the X and Z indices at 2, and entry 0 still has the X kind.
    entries[static_cast<size_t>(i)].kind = axis;
    return 1;
}

int CAssignList::SetKind(int i, int kind)
{
    if (i < 0 || i >= Count()) {
        return 0;
    }
    entries[static_cast<size_t>(i)].kind = kind;
    return 1;
}

int CAssignList::SetValue(int i, float v)
{
    if (i < 0 || i >= Count()) {
        return 0;
    }
    entries[static_cast<size_t>(i)].value = v;
    return 1;
}

int CAssignList::CopyInto(CAssignList& destination) const
{
    // std::copy must not be given a destination that starts inside its own source range.
    if (&destination == this) {
        return 1;
    }
    if (destination.entries.empty()) {
        try {
            destination.entries = entries;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    } else {
        const size_t n = std::min(entries.size(), destination.entries.size());
        std::copy(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n),
                  destination.entries.begin());
    }
    // Indices are not fitted to a shorter destination: copying 5 entries into 3 can leave an index
    // of 4, so the caller must check them, as RestoreAssignments does.
    destination.xAxisIndex = xAxisIndex;
    destination.yAxisIndex = yAxisIndex;
    destination.zAxisIndex = zAxisIndex;
    return 1;
}

std::string CAssignList::EntryText(int i) const
{
    switch (KindAt(i)) {
        case AssignXAxis:
            return "X axis";
        case AssignYAxis:
            return "Y axis";
        case AssignZAxis:
            return "Z axis";
        case AssignConstant: {
            // The longest finite float needs 45 characters here: sign, 39 digits, point, 3
            // decimals and the terminator.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.3f",
                          static_cast<double>(entries[static_cast<size_t>(i)].value));
            return buf;
        }
        case AssignGroup:
            return "Group";
        case AssignT1:
            return "T1 time";
        case AssignT2:
            return "T2 time";
        case AssignT3:
            return "T3 time";
        default:
            return std::string();
    }
}

float CAssignList::EntryValue(int i) const
{
    const int kind = KindAt(i);
    // Relies on kinds 1 to 5 being consecutive in the enum.
    if (kind >= AssignXAxis && kind <= AssignGroup) {
        return entries[static_cast<size_t>(i)].value;
    }
    switch (kind) {
        case AssignT1:
            return t1;
        case AssignT2:
            return t2;
        case AssignT3:
            return t3;
        default:
            return 0.0f;
    }
}

int CAssignList::AxisIndexOfKind(int kind) const
{
    switch (kind) {
        case AssignXAxis:
            return xAxisIndex;
        case AssignYAxis:
            return yAxisIndex;
        case AssignZAxis:
            return zAxisIndex;
        default:
            return -1;
    }
}

int CAssignList::KindAt(int index) const
{
    if (index < 0 || index >= Count()) {
        return -1;
    }
    return entries[static_cast<size_t>(index)].kind;
}

}  // namespace quarvel
