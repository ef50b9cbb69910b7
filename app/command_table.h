// The main frame's command table: every command's menu text, status-bar prompt and update rule,
// the two menu bars (no document open / a source document active), the toolbar buttons and the
// accelerator table. Pure data and rules, so the Qt frame only binds them to actions and tests
// check them without a window.
#pragma once

#include <string>
#include <vector>

#include "app/command_ids.h"

namespace quarvel {

// How a command decides whether its item is enabled.
enum class UpdateRule {
    kFramework,       // the framework's own rule for its standard commands (see UpdateCommand)
    kAlways,          // enabled whenever a handler exists
    kObjects,         // enabled while the model holds at least one object (and a handler exists)
    kActiveDocument,  // enabled while an MDI child with a document is active
    kNone,            // nothing handles the command: always grayed
};

struct CommandInfo
{
    int id;
    const char* text;    // menu text with mnemonic and, after a tab, the shortcut text
    const char* prompt;  // status-bar prompt; "" for none
    UpdateRule rule;
};

// The row of id, or nullptr for an id the table does not list.
const CommandInfo* FindCommand(int id);
// All rows, in menu order.
const std::vector<CommandInfo>& CommandTable();

// One entry of a menu bar.
struct MenuNode
{
    enum Kind { kCommand, kSeparator, kPopup, kRecentFiles, kWindowList };
    Kind kind = kCommand;
    int id = 0;                      // kCommand and kRecentFiles: the command id
    std::string text;                // kPopup: the popup's title
    bool grayedInResource = false;   // kPopup: starts grayed (see PopupEnabled)
    std::vector<MenuNode> children;  // kPopup
};

inline constexpr int kMenuNoDocument = 128;
inline constexpr int kMenuDocument = 129;

// The top-level popups of menu 128 (no document open) or 129 (a source document active).
const std::vector<MenuNode>& MenuBar(int resource);

// Toolbar buttons in order; 0 is a separator.
const std::vector<int>& ToolbarButtons();

struct Accelerator
{
    const char* key;  // in the portable key-sequence notation ("Ctrl+C", "Shift+F6")
    int id;
};
const std::vector<Accelerator>& Accelerators();

// What the update rules look at: the shell's own facts. A subsystem's state stays in its module,
// whose update rules read it (app/ui/module/module.h); no field is added here for one.
struct UiState
{
    bool activeDocument = false;     // an MDI child with a document is active
    int objectCount = 0;             // objects in the model
    bool objectsWindowOpen = false;  // as the model module reports it (SetObjectsWindowOpen)
    bool recentFiles = false;        // the recent-file list has an entry
    // The active editor (all false without one).
    bool canUndo = false;
    bool hasSelection = false;
    bool clipboardHasText = false;
    bool hasText = false;
    bool findStringSet = false;
    // Check marks.
    bool toolbarVisible = true;
    bool statusBarVisible = true;
    bool referenceVisible = false;
};

struct CommandState
{
    bool enabled = false;
    bool checked = false;
    bool checkable = false;
};

// The item state of command id. hasHandler says whether some part of the program handles the
// command; an unhandled command is grayed, as the framework does.
CommandState UpdateCommand(int id, const UiState& state, bool hasHandler);

// The enabled state of a popup item: the framework updates a popup by its first item when that
// item has an update rule of its own (here: kObjects); otherwise the popup keeps its resource
// state.
bool PopupEnabled(const MenuNode& popup, const UiState& state);

// The Model menu's first item: "&Objects" (kCmdModelObjects) while the model holds an object or
// the Model objects window is open, otherwise "&Add Object" (kCmdModelAddObject).
int ModelMenuFirstCommand(const UiState& state);

}  // namespace quarvel
