// Run > "&Compile": saves the active document when needed, compiles it through the source cache,
// reports the first error (and moves the editor to it) or success, and can put the program's
// first object into the model. Toolkit-free: the frame hands in the document through
// CompileDocument and the messages go through a Messenger.
//
// The outcomes other than kRebound leave the model as it was; kRebindFailed (the file changed
// again between the compile and the rebinding, or memory ran out) shows nothing.
#pragma once

#include <string>

#include "sources/messenger.h"

namespace quarvel {

class CModel;
class SourceCache;

inline constexpr const char* kCompileSuccessText = "Compilation successfull";
inline constexpr const char* kCompileAddText = "Compilation successfull. Add/replace model?";
// Shown when the saved file cannot be read back (unreadable, too large, a stray carriage return):
// "Cannot read the file PATH.".
std::string CompileUnreadableText(const std::string& path);
// Shown when Yes is chosen for a program that defines no function.
inline constexpr const char* kCompileNoObjectText =
    "The program defines no functions; the model is unchanged.";

// The active editor document as the command sees it.
class CompileDocument
{
public:
    virtual ~CompileDocument() = default;
    virtual bool IsModified() const = 0;
    virtual std::string Path() const = 0;  // empty for a document never saved
    // The framework's save: asks for a file name when the document has none. false when the
    // user cancelled or the save failed (the failure has been reported already).
    virtual bool Save() = 0;
    // Puts the cursor at a 1-based line and column of the text.
    virtual void ShowPosition(int line, int column) = 0;
};

enum class CompileOutcome {
    kNotSaved,      // the save was cancelled or failed; nothing shown
    kUnreadable,    // the cache could not read the saved file
    kErrors,        // the first compile error was shown
    kSucceeded,     // "Compilation successfull" (Auto Add Model off)
    kDeclined,      // the user answered No
    kNoObject,      // Yes for a program without functions
    kRebound,       // the first object was added or replaced in the model
    kRebindFailed,  // the model could not make the object; the model is unchanged
};

CompileOutcome RunCompileCommand(CompileDocument& document, SourceCache& cache, CModel& model,
                                 Messenger& messenger);

}  // namespace quarvel
