// The built-in functions page of the user's guide, made from the hand-written entries
// (docs/builtins/entries.md) and the built-in table, so that every row is documented and every
// entry names a row with the row's argument count and kinds. Toolkit-free.
//
// Entries text: Markdown. Text before the first "## " heading is the page's introduction. Each
// "## Family" heading opens a family; each "### name(arg, arg, ...)" heading inside one opens the
// entry of the built-in `name`, whose body runs to the next heading of level 2 or 3 and holds at
// least one example (a fenced block whose info string starts with "qv").
//
// The page: "# Built-in functions", the introduction, an index by family linking every entry,
// then the families and their entries. An entry's heading is the bare name (so its anchor is the
// name); below it a code line gives the call with each argument's kind from the table:
// `qvsphere(x: A, c: A, r: R)`.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

// Makes the page from entriesText. Returns 1 and fills page when every row of the built-in
// table has exactly one entry and every entry is sound; otherwise returns 0 with one line per
// fault in problems (page then unspecified).
int MakeBuiltinsPage(const std::string& entriesText, std::string& page,
                     std::vector<std::string>& problems);

}  // namespace quarvel
