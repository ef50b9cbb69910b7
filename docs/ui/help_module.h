// The help module: Help > "&Contents" and F1 open the user's guide in the help window;
// Shift+F1 (context help) opens the entry of the built-in function whose name is under the text
// cursor of the focused editor, or the contents when there is none.
//
// The guide is looked for, first found wins: the installed copy beside the program
// (<bin>/../share/quarvel/guide), a "guide" folder beside the program, and the source tree's
// docs/guide (a build run from its build folder).
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "app/ui/module/module.h"
#include "docs/ui/help_window.h"

class QShortcut;

namespace quarvel {

class CHelpModule : public QObject, public IModule
{
    Q_OBJECT

public:
    // The default folders to look for the guide in, in order.
    static QStringList DefaultGuideDirs();

    explicit CHelpModule(QStringList guideDirs = DefaultGuideDirs());
    ~CHelpModule() override;

    void Install(ModuleHost& host) override;
    void Uninstall() override;

    // Commands (also for tests).
    void OnContents();
    void OnContextHelp();

    // The first folder of the list that holds index.md; empty when none does.
    QString GuideDir() const;
    // The help window, null before the first command.
    CHelpWindow* Window() const { return m_window; }

private:
    CHelpWindow& EnsureWindow();

    ModuleHost* m_host = nullptr;
    QStringList m_guideDirs;
    QPointer<CHelpWindow> m_window;
    QPointer<QShortcut> m_f1;
};

}  // namespace quarvel
