// What the model object dialogs work on: the live model, the source cache the Add Object dialog
// lists and compiles through, and the seams for message boxes and file dialogs (scripted in
// tests). Every reference outlives the dialogs made with it.
#pragma once

namespace quarvel {

class CModel;
class FileChooser;
class Messenger;
class SourceCache;

struct ObjectDialogContext
{
    CModel& model;
    SourceCache& cache;
    Messenger& messenger;
    FileChooser& chooser;
};

}  // namespace quarvel
