#include "app/compile_command.h"

#include <cstdio>

#include "model/model.h"
#include "sources/source_cache.h"

namespace quarvel {

std::string CompileUnreadableText(const std::string& path)
{
    return "Cannot read the file " + path + ".";
}

CompileOutcome RunCompileCommand(CompileDocument& document, SourceCache& cache, CModel& model,
                                 Messenger& messenger)
{
    if (document.IsModified() || document.Path().empty()) {
        if (!document.Save()) {
            return CompileOutcome::kNotSaved;
        }
    }
    const std::string path = document.Path();
    CompiledSource* source = cache.GetCompiled(path);
    if (source == nullptr) {
        // The editor never writes a stray carriage return, so this is a file that vanished,
        // became unreadable or outgrew the loader's limit between the save and the read.
        messenger.Ask(CompileUnreadableText(path), MsgIcon::kError, MsgButtons::kOk);
        return CompileOutcome::kUnreadable;
    }
    if (source->firstErrorMessage != nullptr) {
        messenger.Ask(source->FormatError(), MsgIcon::kError, MsgButtons::kOk);
        document.ShowPosition(source->firstErrorLine, source->firstErrorColumn);
        return CompileOutcome::kErrors;
    }
    if (!model.autoAddModel) {
        messenger.Ask(kCompileSuccessText, MsgIcon::kNone, MsgButtons::kOk);
        return CompileOutcome::kSucceeded;
    }
    if (messenger.Ask(kCompileAddText, MsgIcon::kQuestion, MsgButtons::kYesNo) != kAnswerYes) {
        return CompileOutcome::kDeclined;
    }
    if (source->objects.empty()) {
        messenger.Ask(kCompileNoObjectText, MsgIcon::kInformation, MsgButtons::kOk);
        return CompileOutcome::kNoObject;
    }
    // Copy the name: rebinding asks the cache again, which may replace the source.
    const std::string name = source->objects.front()->name;
    if (model.RebindObject(cache, name, path) == nullptr) {
        return CompileOutcome::kRebindFailed;
    }
    return CompileOutcome::kRebound;
}

}  // namespace quarvel
