// The entries of the built-in functions reference window: one per row of the built-in table,
// "name(R, A, S)" with one letter per argument (R real, A array, S string), sorted the way the
// window's list sorts them. Toolkit-free.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

// The text of one row: "qvsphere(A, A, R)".
std::string BuiltinEntryText(int row);

// Every row's text, in alphabetical order.
std::vector<std::string> BuiltinReferenceEntries();

}  // namespace quarvel
