// The seam through which a subsystem joins the modeller's shell.
//
// A subsystem (the mesh view, render runs, the graph and plot windows, the model dialogs, the
// output dialogs) brings one IModule in its ui library. main.cpp makes every module and hands it
// to the application; when the main frame exists the application installs the modules in the
// order they were added, and each one registers with the ModuleHost the frame gives it:
//
//   - its commands: SetCommandHandler(id, fn) for each command id of app/command_ids.h it runs.
//     A command without a handler stays grayed; the menu texts, prompts, menus, toolbar and
//     accelerators are the shell's table (app/command_table.h) and never change here.
//   - its update rules: a command whose state depends on the module (View > Frame enabled while
//     the module has a frame, checked while its window shows) gets SetCommandUpdate(id, rule). The
//     rule is a closure over the module's own state and reads the shell's facts from UiState;
//     UiState holds the shell's facts only and never grows a field for a module. When the
//     module's state changes outside a command (a window closed, a run ended) it calls
//     host.UpdateCommandUI() so the items follow.
//   - its windows: made with host.Frame() as parent, so they go with the frame; the module keeps
//     them in QPointers.
//   - its exit veto: CanClose() is asked, module by module, before the user is asked to save the
//     modified documents; a module that refuses says why itself (the render module: "The exit
//     function is disallowed when the rendering proccess active").
//
// Commands and rules are looked up by id at the time they run, so one module may replace a
// command of another installed before it; nothing does so today. A module's Install runs once;
// Uninstall runs when the frame is being destroyed, before the frame's windows go.
#pragma once

#include <functional>

#include "app/command_table.h"

class QWidget;

namespace quarvel {

class FileChooser;
class Messenger;
struct QuarvelProcess;

// The item state of a command as its owner decides it, from the shell's facts.
using CommandUpdate = std::function<CommandState(const UiState&)>;

// What the main frame offers a module. Every call is made on the user-interface thread.
class ModuleHost
{
public:
    // Runs handler when the command is chosen and its update rule enables it; an empty function
    // removes the command's handler (its items gray).
    virtual void SetCommandHandler(int id, std::function<void()> handler) = 0;
    // The command's update rule, replacing the table's while the command has a handler; an empty
    // function restores the table's rule.
    virtual void SetCommandUpdate(int id, CommandUpdate update) = 0;
    // The Model menu's first item is "&Objects" while the model holds an object or open() says
    // the Model objects window is open, else "&Add Object". The model module, which owns that
    // window, supplies open(); without one the window counts as closed.
    virtual void SetObjectsWindowOpen(std::function<bool()> open) = 0;
    // Updates every item from the rules: a module calls it when its state changed by itself.
    virtual void UpdateCommandUI() = 0;

    // The main frame: the parent of the module's windows and dialogs.
    virtual QWidget* Frame() = 0;
    // Message boxes and file dialogs (scripted in tests).
    virtual Messenger& Msg() = 0;
    virtual FileChooser& Chooser() = 0;
    // The process-wide objects: the model, the source cache and what joins them.
    virtual QuarvelProcess& Process() = 0;

protected:
    ~ModuleHost() = default;
};

class IModule
{
public:
    virtual ~IModule();
    // Registers the module's commands, rules and windows with host, which outlives every
    // handler set here.
    virtual void Install(ModuleHost& host) = 0;
    // Asked when the program is to end (File > Exit, the close box). false keeps it running; the
    // module has shown its reason. Asked before any save question.
    virtual bool CanClose() { return true; }
    // The frame is being destroyed: stop work that could still reach the host or a window. The
    // handlers go with the frame; windows parented to the frame go right after this call.
    virtual void Uninstall() {}
};

}  // namespace quarvel
