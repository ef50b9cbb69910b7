#include "sources/builtin_reference.h"

#include <algorithm>

#include "lang/builtin_table.h"

namespace quarvel {

std::string BuiltinEntryText(int row)
{
    const BuiltinRow& r = BuiltinTable[row];
    std::string text = r.name;
    text += '(';
    for (int i = 0; i < r.argCount; ++i) {
        if (i > 0) {
            text += ", ";
        }
        switch (r.argKinds[i]) {
            case kArgString:
                text += 'S';
                break;
            case kArgArray:
                text += 'A';
                break;
            default:
                text += 'R';
                break;
        }
    }
    text += ')';
    return text;
}

std::vector<std::string> BuiltinReferenceEntries()
{
    std::vector<std::string> entries;
    for (int row = 0; row < kBuiltinRowCount && BuiltinTable[row].name != nullptr; ++row) {
        entries.push_back(BuiltinEntryText(row));
    }
    // The names are lower case, so a byte-wise order is the list's alphabetical order; "atan("
    // sorts before "atan2(" because '(' precedes the digits.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace quarvel
