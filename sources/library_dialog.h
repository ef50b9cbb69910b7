// The "Library Properties" dialog (Options > "&Library"): the user enables a function library and
// picks its file; the list shows the library's functions or why there are none.
//
// CLibraryDlg holds the dialog's state and rules and is driven by tests without widgets; the
// QDialog (LibraryDialogWidget, sources/ui) binds its controls to it. RunLibraryCommand is the
// command.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sources/compiled_source.h"
#include "sources/messenger.h"

namespace quarvel {

class SourceCache;

inline constexpr const char* kLibraryBrowseTitle = "Select file with source text ...";
inline constexpr const char* kLibraryFilterName = "Quarvel Files (*.QV)";
inline constexpr const char* kLibraryFilterPattern = "*.QV";
inline constexpr const char* kLibraryNotSet = "Library was not set.";
inline constexpr const char* kLibraryNotValid = "Library is not valid.";
inline constexpr const char* kLibraryNoFunctions = "No functions in library.";

struct LibraryListColumn
{
    std::string heading;
    int width;  // pixels
};

// What list 1250 shows after a refresh.
struct LibraryListState
{
    bool controlsEnabled = false;  // list, edit, both labels, "&Browse" and "&Show file path"
    std::vector<LibraryListColumn> columns;
    std::vector<std::vector<std::string>> rows;  // name, X dim, A dim
};

class CLibraryDlg
{
public:
    int enabled = 0;
    CompiledSourcePtr library;  // the dialog's working copy
    int showPath = 0;

    // Opening: reloads a library whose file changed since it was loaded, and sets enabled
    // when there is a library.
    void Open();
    void ToggleEnabled() { enabled = !enabled; }
    void ToggleShowPath() { showPath = !showPath; }

    // The text of edit 1251: empty unless a library is set and enabled.
    std::string EditText() const;

    // "&Browse" chose path: loads it as the new library (replacing the old one even when it has
    // errors) and reports a first error through messenger.
    void Browse(const std::string& path, Messenger& messenger);

    // The list's columns and rows for a client area of clientWidth pixels.
    LibraryListState Refresh(int clientWidth) const;
};

// Options > "&Library": runs the dialog modally on a clone of the cache's library. runModal
// returns true for OK. On OK the cache's library is removed and, when the dialog's library is
// enabled, replaced by a clone of the dialog's library.
void RunLibraryCommand(SourceCache& cache, const std::function<bool(CLibraryDlg&)>& runModal);

}  // namespace quarvel
