/*
 * Works out what the library dialog shows and which library the cache ends up with.
 * RunLibraryCommand hands the dialog a clone to edit; Open and Browse change that working copy,
 * while Refresh and EditText only read it. The cache is written after runModal returns true, so a
 * cancelled dialog leaves it as it was.
 */
#include "sources/library_dialog.h"

#include "sources/source_cache.h"

namespace quarvel {

void CLibraryDlg::Open()
{
    if (!library) {
        return;
    }
    if (!library->IsCurrent(nullptr)) {
        // A failed reload leaves an empty source: the list then says "No functions in library.".
        const std::string path = library->path;
        // Load gets a copy of the path because the original is a member of the very object being
        // reloaded.
        library->Load(path, nullptr);
    }
    enabled = 1;
}

std::string CLibraryDlg::EditText() const
{
    if (!library || !enabled) {
        return {};
    }
    return library->DisplayName(showPath != 0);
}

void CLibraryDlg::Browse(const std::string& path, Messenger& messenger)
{
    auto source = std::make_unique<CompiledSource>();
    source->Load(path, nullptr);
    if (source->firstErrorMessage != nullptr) {
        messenger.Ask(source->FormatError(), MsgIcon::kError, MsgButtons::kOk);
    }
    library = std::move(source);
}

LibraryListState CLibraryDlg::Refresh(int clientWidth) const
{
    LibraryListState state;
    state.controlsEnabled = enabled != 0;
    if (!enabled) {
        return state;
    }
    // An error is tested before an empty object list, so a library with both is reported as not
    // valid.
    const char* heading = nullptr;
    if (!library) {
        heading = kLibraryNotSet;
    } else if (library->firstErrorMessage != nullptr) {
        heading = kLibraryNotValid;
    } else if (library->objects.empty()) {
        heading = kLibraryNoFunctions;
    }
    if (heading != nullptr) {
        state.columns.push_back({heading, clientWidth});
        return state;
    }
    // The name column takes what the two 60-pixel columns leave: a clientWidth of 298 gives 178.
    state.columns.push_back({"Name", clientWidth - 120});
    state.columns.push_back({"X dim", 60});
    state.columns.push_back({"A dim", 60});
    for (const CompiledObjectPtr& object : library->objects) {
        state.rows.push_back(
            {object->name, std::to_string(object->xDim), std::to_string(object->aDim)});
    }
    return state;
}

void RunLibraryCommand(SourceCache& cache, const std::function<bool(CLibraryDlg&)>& runModal)
{
    CLibraryDlg dialog;
    if (cache.Library() != nullptr) {
        dialog.library = cache.Library()->Clone();
    }
    if (!runModal(dialog)) {
        return;
    }
    // Stays null when the dialog is disabled or has no library, and SetLibrary then removes the
    // cache's library.
    CompiledSourcePtr chosen;
    if (dialog.enabled && dialog.library) {
        chosen = dialog.library->Clone();
    }
    cache.SetLibrary(std::move(chosen));
}

}  // namespace quarvel
