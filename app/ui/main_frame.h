// CMainFrame: the MDI main window with the menu bar (menu 128 while no document is active, 129
// while one is), the toolbar, the status bar and the accelerators. Every command goes through
// Dispatch, which runs its handler when its update rule enables it. The frame supplies the
// framework's and the editor's commands, Compile, the library and the reference window; the
// other subsystems are modules (app/ui/module/module.h) that the frame hosts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>

#include "app/command_table.h"
#include "app/editor_rules.h"
#include "app/ui/find_dlg.h"
#include "app/ui/module/module.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace quarvel {

class CModellerApp;
class CQvlDoc;
class CQvlView;

class CMainFrame : public QMainWindow, public ModuleHost
{
    Q_OBJECT
public:
    explicit CMainFrame(CModellerApp& app);
    ~CMainFrame() override;

    QMdiArea* MdiArea() const { return m_mdi; }
    // The document of the active MDI child, or nullptr.
    CQvlDoc* ActiveDocument() const;
    CQvlView* ActiveView() const;

    // ---- ModuleHost -----------------------------------------------------------------------
    void SetCommandHandler(int id, std::function<void()> handler) override;
    // The update rule of a command whose owner decides it (View > Frame, View > Animation):
    // replaces the table's rule while the command has a handler. An empty function restores the
    // table's rule.
    void SetCommandUpdate(int id, CommandUpdate update) override;
    void SetObjectsWindowOpen(std::function<bool()> open) override;
    // Enables, grays and checks every item and popup, and picks the menu bar.
    void UpdateCommandUI() override;
    QWidget* Frame() override { return this; }
    Messenger& Msg() override;
    FileChooser& Chooser() override;
    QuarvelProcess& Process() override;

    // Installs module: it registers its commands with this frame, is asked before the program
    // ends and is told when the frame goes. module outlives the frame.
    void InstallModule(IModule& module);

    bool HasHandler(int id) const { return m_handlers.count(id) != 0; }
    // The item state of id as the frame shows it: the owner's rule when one is set, else the
    // table's.
    CommandState CommandStateOf(int id, const UiState& state) const;
    // Runs command id when its update rule enables it; returns whether it ran.
    bool Dispatch(int id);

    QAction* Action(int id) const;
    // The current menu bar: kMenuNoDocument or kMenuDocument.
    int MenuResource() const { return m_menuResource; }
    // The top-level popup titled text ("&Model") of the current menu bar, or nullptr.
    QMenu* TopMenu(const QString& text) const;
    QToolBar* ToolBar() const { return m_toolbar; }
    QLabel* Indicator(int index) const { return m_indicators[index]; }  // 0 CAP, 1 NUM, 2 SCRL

    // Gathers the state the update rules look at.
    UiState CurrentState() const;
    // What happens each time a popup opens: the update, and the Model menu's first item.
    void OnInitMenuPopup(QMenu* menu);
    // The caption: the application title, and " - " with the active document's title. It stays
    // so while a document is maximised (the MDI area would add " - [title]" again).
    void UpdateTitle();
    // Connects a new view's signals to the update of the items.
    void AttachView(CQvlView* view);

    // ---- Document windows ------------------------------------------------------------------
    // Gives a new document window its place before it is shown: inside the workspace, one cascade
    // step from the window placed before it.
    void PlaceNewWindow(QMdiSubWindow* sub);
    // The cascade step in pixels: the height of a document window's title bar.
    int CascadeStep() const;
    // Window > Cascade, Tile and Arrange Icons.
    void CascadeWindows();
    void TileWindows();
    void ArrangeIcons();
    // "&More Windows...": a list of every document window; the one chosen is activated.
    void OnMoreWindows();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PopupBinding
    {
        QMenu* menu;
        const MenuNode* node;
        bool topLevel;
    };

    void BuildActions();
    std::vector<QMenu*> BuildMenuBar(int resource);
    QMenu* BuildPopup(const MenuNode& node, bool topLevel);
    void BuildToolBar();
    void BuildStatusBar();
    void BuildAccelerators();
    // The frame's own commands: files, editor, windows, Compile, Library and the reference
    // window. Every other command comes from a module.
    void InstallBuiltinCommands();
    void SetMenuBar(int resource);
    void UpdateRecentItems();
    void UpdateWindowList(QMenu* menu);
    // The document windows that are not minimised, in creation order, the active one put
    // first or last; maximised ones are restored.
    std::vector<QMdiSubWindow*> NormalWindows(bool activeFirst);

    // Command handlers of the frame.
    void OnFileOpen();
    void OnFilePrint();
    void OnFilePrintSetup();
    void OnOpenRecent(int index);
    void OnFind(bool replace);
    void OnFindNext();
    void DoFind(const FindState& state);
    void OnEditorFont();
    void OnTabWidth();
    void OnCompile();
    void OnLibrary();
    void OnAbout();

    CModellerApp& m_app;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_indicators[3] = {nullptr, nullptr, nullptr};
    bool m_lockState[3] = {false, false, false};
    bool m_clipboardHasText = false;
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    std::map<int, CommandUpdate> m_updates;
    std::function<bool()> m_objectsWindowOpen;
    std::vector<IModule*> m_modules;  // in installation order; owned by the application
    QAction* m_recentActions[kRecentFileCount] = {};
    std::map<int, std::vector<QMenu*>> m_menuBars;  // resource -> its top-level popups
    std::vector<PopupBinding> m_popups;
    std::vector<QMenu*> m_windowMenus;
    int m_menuResource = 0;
    FindState m_find;
    QPointer<CFindDlg> m_findDlg;
    std::unique_ptr<QPrinter> m_printer;
    QString m_caption;
    QPointer<QMdiSubWindow> m_lastPlaced;
};

}  // namespace quarvel
