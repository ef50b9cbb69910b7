/*
 * Runs the main window: it makes one action per entry of the command table and shares those
 * actions between two sets of menus and the toolbar. Actions and shortcuts lead to Dispatch, which
 * works out the command's state afresh, runs its handler and then refreshes the window; recent
 * files go straight to OnOpenRecent. UpdateCommandUI takes a snapshot of the program's state and
 * derives from it what is enabled, checked and shown, including which menu set is up. Modules add
 * handlers and state rules by command id, and must be uninstalled before the frame's widgets go.
 */
#include "app/ui/main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/compile_command.h"
#include "app/mdi_layout.h"
#include "app/process.h"
#include "app/ui/about_dlg.h"
#include "app/ui/modeller_app.h"
#include "app/ui/qvl_doc.h"
#include "app/ui/qvl_view.h"
#include "app/ui/tab_stops_dlg.h"
#include "app/ui/tool_icons.h"
#include "sources/file_chooser.h"
#include "sources/library_dialog.h"
#include "sources/messenger.h"
#include "sources/ui/builtin_reference_dlg.h"
#include "sources/ui/library_dialog_widget.h"

namespace quarvel {

namespace {

// Shown at the start and put back whenever the status bar's message is cleared.
constexpr const char* kReady = "Ready";

// The Compile command's view of a frame document.
class FrameCompileDocument : public CompileDocument
{
public:
    // Keeps a reference and a plain pointer and owns neither, so it is meant to live on the stack
    // for one command while the document stays open.
    FrameCompileDocument(CModellerApp& app, CQvlDoc* doc) : m_app(app), m_doc(doc) {}
    bool IsModified() const override { return m_doc->IsModified(); }
    std::string Path() const override { return QFile::encodeName(m_doc->Path()).toStdString(); }
    // false asks for a plain save, as File > Save does; Save As passes true.
    bool Save() override { return m_app.SaveDocument(m_doc, false); }
    void ShowPosition(int line, int column) override
    {
        if (m_doc->View() != nullptr) {
            m_doc->View()->GoToLineColumn(line, column);
        }
    }

private:
    CModellerApp& m_app;
    CQvlDoc* m_doc;
};

// Turns a menu text into a plain label: "&Open\tCtrl+O" becomes "Open". The key after the tab goes
// first, then each ampersand.
QString PlainText(const char* menuText)
{
    QString s = QString::fromLatin1(menuText);
    s = s.left(s.indexOf(QLatin1Char('\t')) < 0 ? s.size() : s.indexOf(QLatin1Char('\t')));
    s.remove(QLatin1Char('&'));
    return s;
}

}  // namespace

CMainFrame::CMainFrame(CModellerApp& app) : m_app(app)
{
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    m_mdi = new QMdiArea(this);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    resize(900, 650);

    // The actions must exist first, since menus and toolbar look them up with at(), which throws
    // for a missing id. Installing handlers already calls UpdateCommandUI, which does nothing
    // until both the menus and the toolbar are there.
    BuildActions();
    InstallBuiltinCommands();
    m_menuBars[kMenuNoDocument] = BuildMenuBar(kMenuNoDocument);
    m_menuBars[kMenuDocument] = BuildMenuBar(kMenuDocument);
    // The toolbar comes first; the status bar only when the toolbar could be made (with Qt it
    // always can).
    BuildToolBar();
    BuildStatusBar();
    BuildAccelerators();

    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] {
        UpdateCommandUI();
        UpdateTitle();
    });
    connect(&m_app, &CModellerApp::documentsChanged, this, [this] {
        UpdateCommandUI();
        UpdateTitle();
    });
    // The clipboard is asked once per change, not at every update: on X11 each question is a
    // round trip to the clipboard's owner.
    m_clipboardHasText = !QApplication::clipboard()->text().isEmpty();
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        m_clipboardHasText = !QApplication::clipboard()->text().isEmpty();
        UpdateCommandUI();
    });
    // Installed on the application, the filter sees the events of every widget; the lock-key
    // indicators and the refusal of toolbar tooltips depend on that.
    qApp->installEventFilter(this);
    // The first update that takes effect; it also fills the still empty menu bar.
    UpdateCommandUI();
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    // Cut off first, so that document changes reported during the teardown do not start an update
    // of a frame that is coming apart.
    disconnect(&m_app, nullptr, this, nullptr);
    // The documents' windows go first, while the frame is still whole.
    const auto subs = m_mdi->subWindowList();
    // The loop walks a copy of the list, because each delete takes a window out of the MDI area's
    // own.
    for (QMdiSubWindow* sub : subs) {
        delete sub;
    }
    // Then the modules, last installed first, while their windows still exist.
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) {
        (*it)->Uninstall();
    }
    // The dialog deletes itself when closed, so the pointer may already be null here.
    if (m_findDlg) {
        delete m_findDlg.data();
    }
}

// ---- Building -----------------------------------------------------------------------------------

void CMainFrame::BuildActions()
{
    for (const CommandInfo& info : CommandTable()) {
        auto* action = new QAction(QString::fromLatin1(info.text), this);
        action->setStatusTip(QString::fromLatin1(info.prompt));
        action->setIconText(PlainText(info.text));
        action->setData(info.id);
        const int id = info.id;
        // The first recent-file slot is an entry of the command table and so also stands in
        // m_actions. It is wired to OnOpenRecent directly instead of through Dispatch, like the
        // further slots below.
        if (id == kCmdFileMru1) {
            m_recentActions[0] = action;
            connect(action, &QAction::triggered, this, [this] { OnOpenRecent(0); });
        } else {
            connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
        }
        m_actions[id] = action;
    }
    // These slots have no command id and are not in m_actions, so UpdateRecentItems alone sets
    // their text and state.
    for (int i = 1; i < kRecentFileCount; ++i) {
        auto* action = new QAction(this);
        action->setStatusTip(QStringLiteral("Open this document"));
        connect(action, &QAction::triggered, this, [this, i] { OnOpenRecent(i); });
        m_recentActions[i] = action;
    }
}

QMenu* CMainFrame::BuildPopup(const MenuNode& node, bool topLevel)
{
    auto* menu = new QMenu(QString::fromStdString(node.text), this);
    for (const MenuNode& child : node.children) {
        switch (child.kind) {
            case MenuNode::kCommand:
                // Both menu sets add the same action object, so one change of its state shows in
                // each of them. An id that the command table lacks throws here, while the frame is
                // being built.
                menu->addAction(m_actions.at(child.id));
                break;
            case MenuNode::kSeparator:
                menu->addSeparator();
                break;
            case MenuNode::kPopup:
                menu->addMenu(BuildPopup(child, false));
                break;
            case MenuNode::kRecentFiles:
                for (QAction* a : m_recentActions) {
                    menu->addAction(a);
                }
                break;
            case MenuNode::kWindowList:
                // The popup is only noted here; its window entries are made anew each time it
                // opens.
                m_windowMenus.push_back(menu);
                break;
        }
    }
    // The address of the node is kept for later updates, so the menu tree must stay in place as
    // long as the popup does.
    m_popups.push_back({menu, &node, topLevel});
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnInitMenuPopup(menu); });
    return menu;
}

std::vector<QMenu*> CMainFrame::BuildMenuBar(int resource)
{
    std::vector<QMenu*> menus;
    for (const MenuNode& node : MenuBar(resource)) {
        menus.push_back(BuildPopup(node, true));
    }
    return menus;
}

void CMainFrame::BuildToolBar()
{
    // The framework's default style: along the top, no tooltips, no docking.
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("ToolbarStandard"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setIconSize(QSize(16, 16));
    for (int id : ToolbarButtons()) {
        // An id of 0 in the button list stands for a gap between groups.
        if (id == 0) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = m_actions.at(id);
        action->setIcon(ToolbarIcon(id));
        m_toolbar->addAction(action);
    }
    m_toolbar->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // Keeps the main window's own context menu, which would offer to hide the toolbar, from
    // appearing.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        m_indicators[i] = new QLabel(bar);
        m_indicators[i]->setAlignment(Qt::AlignCenter);
        // The labels start empty. Reserving room for the name plus 12 pixels keeps the bar from
        // shifting when an indicator lights up.
        m_indicators[i]->setMinimumWidth(
            m_indicators[i]->fontMetrics().horizontalAdvance(QString::fromLatin1(names[i])) + 12);
        m_indicators[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addPermanentWidget(m_indicators[i]);
    }
    // Qt clears the message when a status tip ends. Showing the ready text fires this signal
    // again, but with a text that is not empty, so it stops there.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& text) {
        if (text.isEmpty()) {
            bar->showMessage(QString::fromLatin1(kReady));
        }
    });
    bar->showMessage(QString::fromLatin1(kReady));
}

void CMainFrame::BuildAccelerators()
{
    for (const Accelerator& a : Accelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(a.key)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = a.id;
        // Keys take the same way as menu items, so the key of a disabled command does nothing.
        connect(shortcut, &QShortcut::activated, this, [this, id] { Dispatch(id); });
    }
    // The next and the previous document window, beside the MDI area's own Ctrl+Tab.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, m_mdi, &QMdiArea::activateNextSubWindow);
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), this);
    previous->setContext(Qt::WindowShortcut);
    connect(previous, &QShortcut::activated, m_mdi, &QMdiArea::activatePreviousSubWindow);
}

void CMainFrame::InstallBuiltinCommands()
{
    // Looks the view up when a command runs, not when it is installed. The edit handlers use the
    // result without a null test: they rely on Dispatch to run them just when their command is
    // enabled, so their state rules must require an active view.
    auto view = [this] { return ActiveView(); };
    SetCommandHandler(kCmdFileNew, [this] { m_app.NewDocument(); });
    SetCommandHandler(kCmdFileOpen, [this] { OnFileOpen(); });
    SetCommandHandler(kCmdFileClose, [this] {
        if (CQvlDoc* doc = ActiveDocument()) {
            m_app.CloseDocument(doc);
        }
    });
    SetCommandHandler(kCmdFileSave, [this] {
        if (CQvlDoc* doc = ActiveDocument()) {
            m_app.SaveDocument(doc, false);
        }
    });
    SetCommandHandler(kCmdFileSaveAs, [this] {
        if (CQvlDoc* doc = ActiveDocument()) {
            m_app.SaveDocument(doc, true);
        }
    });
    SetCommandHandler(kCmdFilePrint, [this] { OnFilePrint(); });
    SetCommandHandler(kCmdFilePrintSetup, [this] { OnFilePrintSetup(); });
    SetCommandHandler(kCmdFileMru1, [this] { OnOpenRecent(0); });
    // Goes through closeEvent, so modules can refuse and modified documents are asked about.
    SetCommandHandler(kCmdAppExit, [this] { close(); });
    SetCommandHandler(kCmdAppAbout, [this] { OnAbout(); });
    SetCommandHandler(kCmdEditUndo, [view] { view()->undo(); });
    SetCommandHandler(kCmdEditCut, [view] { view()->cut(); });
    SetCommandHandler(kCmdEditCopy, [view] { view()->copy(); });
    SetCommandHandler(kCmdEditPaste, [view] { view()->paste(); });
    SetCommandHandler(kCmdEditClear, [view] { view()->textCursor().removeSelectedText(); });
    SetCommandHandler(kCmdEditFind, [this] { OnFind(false); });
    SetCommandHandler(kCmdEditRepeat, [this] { OnFindNext(); });
    SetCommandHandler(kCmdEditReplace, [this] { OnFind(true); });
    SetCommandHandler(kCmdEditSelectAll, [view] { view()->selectAll(); });
    // isHidden() tells whether the bar itself was switched off; isVisible() would also be false
    // while the frame as a whole is not shown.
    SetCommandHandler(kCmdViewToolbar, [this] { m_toolbar->setVisible(m_toolbar->isHidden()); });
    SetCommandHandler(kCmdViewStatusBar,
                      [this] { statusBar()->setVisible(statusBar()->isHidden()); });
    SetCommandHandler(kCmdViewBuiltins, [this] {
        if (m_app.ReferenceWindow() != nullptr) {
            m_app.ReferenceWindow()->Toggle();
        }
    });
    SetCommandHandler(kCmdRunCompile, [this] { OnCompile(); });
    SetCommandHandler(kCmdOptionsLibrary, [this] { OnLibrary(); });
    SetCommandHandler(kCmdEditorFont, [this] { OnEditorFont(); });
    SetCommandHandler(kCmdEditorTabWidth, [this] { OnTabWidth(); });
    SetCommandHandler(kCmdWindowCascade, [this] { CascadeWindows(); });
    SetCommandHandler(kCmdWindowTile, [this] { TileWindows(); });
    SetCommandHandler(kCmdWindowArrange, [this] { ArrangeIcons(); });
}

// ---- Commands and their update ------------------------------------------------------------------

void CMainFrame::SetCommandHandler(int id, std::function<void()> handler)
{
    // An empty handler removes the command's entry, which is how a command can be taken back. The
    // update that follows lets the menus and the toolbar show the change at once.
    if (handler) {
        m_handlers[id] = std::move(handler);
    } else {
        m_handlers.erase(id);
    }
    UpdateCommandUI();
}

void CMainFrame::SetCommandUpdate(int id, CommandUpdate update)
{
    // An empty function removes the special rule, and the command falls back to the general one in
    // UpdateCommand.
    if (update) {
        m_updates[id] = std::move(update);
    } else {
        m_updates.erase(id);
    }
    UpdateCommandUI();
}

void CMainFrame::SetObjectsWindowOpen(std::function<bool()> open)
{
    // The function is asked each time a state snapshot is taken, so it should be quick and must be
    // replaced before what it refers to is gone. An empty one counts as "not open".
    m_objectsWindowOpen = std::move(open);
    UpdateCommandUI();
}

Messenger& CMainFrame::Msg()
{
    return m_app.Msg();
}

FileChooser& CMainFrame::Chooser()
{
    return m_app.Chooser();
}

QuarvelProcess& CMainFrame::Process()
{
    return m_app.Process();
}

void CMainFrame::InstallModule(IModule& module)
{
    // The list holds plain pointers: the module must outlive the frame. Its order matters, as
    // closing asks the modules from first to last and the destructor uninstalls them from last to
    // first.
    m_modules.push_back(&module);
    module.Install(*this);
    UpdateCommandUI();
}

CommandState CMainFrame::CommandStateOf(int id, const UiState& state) const
{
    auto it = m_updates.find(id);
    // A module's own rule counts just while the command also has a handler. Without one the
    // general rule decides and is told that the handler is missing.
    if (it == m_updates.end() || !HasHandler(id)) {
        return UpdateCommand(id, state, HasHandler(id));
    }
    return it->second(state);
}

bool CMainFrame::Dispatch(int id)
{
    // The state is worked out anew instead of read from the action, because some of it, such as
    // whether the text is empty, may have changed since the last update.
    const CommandState state = CommandStateOf(id, CurrentState());
    if (!state.enabled) {
        return false;
    }
    // Copy the handler: it may replace itself or close the frame.
    const std::function<void()> handler = m_handlers.at(id);
    handler();
    // Commands change what others depend on, such as the selection or the number of objects. After
    // an exit command the frame is still here, since closeEvent queues the end of the program.
    UpdateCommandUI();
    return true;
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    // An unknown id gives null here, while the lookups with at() throw.
    return it == m_actions.end() ? nullptr : it->second;
}

// Searches the menu set now shown. The text must equal the title exactly, ampersand included, and
// the result is null before the first menu bar is set or when no title matches.
QMenu* CMainFrame::TopMenu(const QString& text) const
{
    auto it = m_menuBars.find(m_menuResource);
    if (it == m_menuBars.end()) {
        return nullptr;
    }
    for (QMenu* menu : it->second) {
        if (menu->title() == text) {
            return menu;
        }
    }
    return nullptr;
}

CQvlDoc* CMainFrame::ActiveDocument() const
{
    // The current child stays the active one while another top-level window (a dialog, the
    // reference window) has the focus.
    QMdiSubWindow* sub = m_mdi->currentSubWindow();
    // Null when no child window is current; ActiveView passes that on, so callers test one
    // pointer.
    return sub ? m_app.DocumentOfView(sub) : nullptr;
}

CQvlView* CMainFrame::ActiveView() const
{
    CQvlDoc* doc = ActiveDocument();
    return doc ? doc->View() : nullptr;
}

UiState CMainFrame::CurrentState() const
{
    UiState s;
    s.activeDocument = ActiveDocument() != nullptr;
    s.objectCount = m_app.Process().model.Count();
    s.objectsWindowOpen = m_objectsWindowOpen && m_objectsWindowOpen();
    s.recentFiles = !m_app.Recent().Entries().empty();
    // Without an active view the fields about text, selection, undo and the search string keep
    // their defaults.
    if (CQvlView* v = ActiveView()) {
        s.canUndo = v->document()->isUndoAvailable();
        s.hasSelection = v->textCursor().hasSelection();
        s.hasText = !v->document()->isEmpty();
        s.findStringSet = !m_find.what.isEmpty();
    }
    s.clipboardHasText = m_clipboardHasText;
    s.toolbarVisible = m_toolbar != nullptr && !m_toolbar->isHidden();
    s.statusBarVisible = !statusBar()->isHidden();
    s.referenceVisible = m_app.ReferenceWindow() != nullptr && m_app.ReferenceWindow()->isVisible();
    return s;
}

void CMainFrame::UpdateCommandUI()
{
    if (m_menuBars.empty() || m_toolbar == nullptr) {
        return;  // still being built
    }
    const UiState s = CurrentState();
    for (auto& [id, action] : m_actions) {
        const CommandState c = CommandStateOf(id, s);
        action->setEnabled(c.enabled);
        // Must come before setChecked, which Qt ignores on an action that is not checkable.
        // Setting the mark does not emit triggered, so no command runs from here.
        action->setCheckable(c.checkable);
        if (c.checkable) {
            action->setChecked(c.checked);
        }
    }
    for (const PopupBinding& p : m_popups) {
        // Titles in the menu bar are left enabled; submenus are greyed as a whole when
        // PopupEnabled says so.
        if (!p.topLevel) {
            p.menu->setEnabled(PopupEnabled(*p.node, s));
        }
    }
    // Has to follow the loop over the actions: the first recent-file action is among them, and its
    // final state is decided here.
    UpdateRecentItems();
    SetMenuBar(s.activeDocument ? kMenuDocument : kMenuNoDocument);
}

void CMainFrame::OnInitMenuPopup(QMenu* menu)
{
    // Brings the items up to date just before they are seen, which covers changes that trigger no
    // update of their own, such as typing.
    UpdateCommandUI();
    // The Model menu's first item says "&Objects" once there is something to list.
    const QList<QAction*> items = menu->actions();
    // The Model menu is recognised by the command id of its first item. Other first items,
    // separators included, carry a different id or none, which reads as 0.
    if (!items.isEmpty()) {
        const int first = items.front()->data().toInt();
        if (first == kCmdModelAddObject || first == kCmdModelObjects) {
            const int wanted = ModelMenuFirstCommand(CurrentState());
            if (wanted != first) {
                menu->removeAction(items.front());
                // The wanted action goes before what is now the first item. In a menu left empty,
                // value(0) is null and the action is appended.
                menu->insertAction(menu->actions().value(0), m_actions.at(wanted));
            }
        }
    }
    if (std::find(m_windowMenus.begin(), m_windowMenus.end(), menu) != m_windowMenus.end()) {
        UpdateWindowList(menu);
    }
}

void CMainFrame::SetMenuBar(int resource)
{
    // This runs at every update, so an unchanged choice must not tear the bar down and build it
    // again.
    if (resource == m_menuResource) {
        return;
    }
    m_menuResource = resource;
    QMenuBar* bar = menuBar();
    // Takes the popups off the bar without deleting them: they belong to the frame and come back
    // when the other set is left.
    bar->clear();
    for (QMenu* menu : m_menuBars.at(resource)) {
        bar->addMenu(menu);
    }
}

void CMainFrame::UpdateRecentItems()
{
    const RecentFileList& recent = m_app.Recent();
    const int count = static_cast<int>(recent.Entries().size());
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* a = m_recentActions[i];
        // With no recent files the first slot stays as a grey placeholder and the others are
        // hidden. With two files, slots 0 and 1 are shown and the rest hidden.
        if (i == 0 && count == 0) {
            a->setText(QStringLiteral("Recent File"));
            a->setEnabled(false);
            a->setVisible(true);
            continue;
        }
        a->setVisible(i < count);
        if (i < count) {
            a->setText(QString::fromStdString(recent.MenuText(i)));
            a->setEnabled(true);
        }
    }
}

void CMainFrame::UpdateWindowList(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        // The property marks the entries made below, so the menu's fixed commands survive the
        // clearing. Removing an action does not delete it, hence deleteLater; without it entries
        // would pile up at each opening.
        if (a->property("windowListEntry").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    }
    const auto subs = m_mdi->subWindowList();
    if (subs.isEmpty()) {
        return;
    }
    QAction* sep = menu->addSeparator();
    sep->setProperty("windowListEntry", true);
    // With no current window indexOf gives -1, which WindowMenuEntries takes as "none active".
    const WindowMenuList list = WindowMenuEntries(
        static_cast<int>(subs.size()), static_cast<int>(subs.indexOf(m_mdi->currentSubWindow())));
    int n = 1;
    for (int index : list.listed) {
        QMdiSubWindow* sub = subs[index];
        QString title = sub->windowTitle();
        // A single ampersand would be taken for a shortcut mark, so "A&B" is written as "A&&B".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The number runs from 1 to 9 at most, so one digit is enough for the shortcut. The title
        // is filled in last; a "%1" inside it is therefore left alone.
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(title));
        a->setProperty("windowListEntry", true);
        a->setStatusTip(QStringLiteral("Activate this window"));
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->currentSubWindow());
        // The window may be closed between the building of the menu and the click; the guarded
        // pointer is then null and the click does nothing.
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) {
                m_mdi->setActiveSubWindow(target);
            }
        });
    }
    if (list.more) {
        QAction* more = menu->addAction(QString::fromLatin1(kMoreWindowsText));
        more->setProperty("windowListEntry", true);
        more->setStatusTip(QStringLiteral("Activate one of the windows"));
        connect(more, &QAction::triggered, this, [this] { OnMoreWindows(); });
    }
}

void CMainFrame::OnMoreWindows()
{
    const auto subs = m_mdi->subWindowList();
    if (subs.isEmpty()) {
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Select Window"));
    auto* list = new QListWidget(&dialog);
    for (QMdiSubWindow* sub : subs) {
        list->addItem(sub->windowTitle());
    }
    // Without a current window the index is -1, and the first row is selected instead.
    list->setCurrentRow(std::max(0, static_cast<int>(subs.indexOf(m_mdi->currentSubWindow()))));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Select &window:"), &dialog));
    layout->addWidget(list);
    layout->addWidget(buttons);
    // The windows may change while the list is open (a file handed over): keep them by pointer.
    std::vector<QPointer<QMdiSubWindow>> targets(subs.begin(), subs.end());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Rows and targets were filled from the same list, so the row is the index. It is -1 when no
    // row is current, and the target is null when its window has gone meanwhile.
    const int row = list->currentRow();
    if (row >= 0 && row < static_cast<int>(targets.size()) && targets[row]) {
        m_mdi->setActiveSubWindow(targets[row]);
    }
}

int CMainFrame::CascadeStep() const
{
    QStyleOptionTitleBar option;
    option.initFrom(m_mdi);
    option.titleBarFlags = Qt::SubWindow;
    // Kept at 1 or more, so the windows stay offset even if the style reports no title bar height.
    return std::max(1, style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, m_mdi));
}

namespace {

AreaSize AreaOf(const QMdiArea* mdi)
{
    // The viewport is the part inside the frame and scroll bars, and child positions are relative
    // to it.
    const QSize size = mdi->viewport()->size();
    return {size.width(), size.height()};
}

void Apply(QMdiSubWindow* sub, const WindowRect& r)
{
    sub->setGeometry(r.x, r.y, r.width, r.height);
}

}  // namespace

void CMainFrame::PlaceNewWindow(QMdiSubWindow* sub)
{
    WindowRect last;
    // A minimised or maximised window does not show its normal place, so the new window then
    // starts at the corner. The same happens for the first window.
    const bool haveLast = m_lastPlaced && m_lastPlaced != sub && !m_lastPlaced->isMinimized() &&
                          !m_lastPlaced->isMaximized();
    if (haveLast) {
        // Taken from where the window is now: if the user has moved it, the next one follows it
        // there.
        const QRect g = m_lastPlaced->geometry();
        last = {g.x(), g.y(), g.width(), g.height()};
    }
    Apply(sub, NewWindowRect(haveLast ? &last : nullptr, AreaOf(m_mdi), CascadeStep()));
    m_lastPlaced = sub;
}

// Collects the windows to be arranged, leaving out minimised and hidden ones, and restores
// maximised ones on the way, so that the caller's rectangles take effect. The active window goes
// to the end the caller names; the rest keep the MDI area's order.
std::vector<QMdiSubWindow*> CMainFrame::NormalWindows(bool activeFirst)
{
    std::vector<QMdiSubWindow*> windows;
    QMdiSubWindow* active = m_mdi->currentSubWindow();
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->isMinimized() || sub->isHidden()) {
            continue;
        }
        if (sub->isMaximized()) {
            sub->showNormal();
        }
        if (sub != active) {
            windows.push_back(sub);
        }
    }
    if (active != nullptr && !active->isMinimized() && !active->isHidden()) {
        windows.insert(activeFirst ? windows.begin() : windows.end(), active);
    }
    return windows;
}

void CMainFrame::CascadeWindows()
{
    // The active window ends in front, at the bottom right of its run.
    QMdiSubWindow* active = m_mdi->currentSubWindow();
    const std::vector<QMdiSubWindow*> windows = NormalWindows(false);
    const std::vector<WindowRect> rects =
        CascadeRects(static_cast<int>(windows.size()), AreaOf(m_mdi), CascadeStep());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Apply(windows[i], rects[i]);
        // Raising in list order puts each window over the one before, so the title bars of a run
        // stay visible.
        windows[i]->raise();
    }
    if (!windows.empty()) {
        // The next new window continues the diagonal from the front window.
        m_lastPlaced = windows.back();
    }
    // The active window was noted before others were restored and raised, and is made active again
    // here.
    if (active != nullptr) {
        m_mdi->setActiveSubWindow(active);
    }
}

void CMainFrame::TileWindows()
{
    QMdiSubWindow* active = m_mdi->currentSubWindow();
    // The icons are lined up first, because the free height below is read from their positions.
    ArrangeIcons();
    // The strips leave the row of minimised windows along the bottom free.
    AreaSize area = AreaOf(m_mdi);
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->isMinimized() && !sub->isHidden()) {
            // Ends at the top of the highest icon row: in an area 600 high, one row of icons 30
            // high starts at y 570 and leaves 570 for the tiles.
            area.height = std::min(area.height, sub->y());
        }
    }
    if (area.height < AreaOf(m_mdi).height / 2) {
        area = AreaOf(m_mdi);  // so many icons that the windows go over them
    }
    // The active window comes first and so gets the tile at the top left.
    const std::vector<QMdiSubWindow*> windows = NormalWindows(true);
    const std::vector<WindowRect> rects = TileRects(static_cast<int>(windows.size()), area);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Apply(windows[i], rects[i]);
    }
    if (active != nullptr) {
        m_mdi->setActiveSubWindow(active);
    }
}

void CMainFrame::ArrangeIcons()
{
    // Filled in step with sizes, so the rectangle at an index belongs to the icon at the same
    // index.
    std::vector<QMdiSubWindow*> icons;
    std::vector<AreaSize> sizes;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->isMinimized() && !sub->isHidden()) {
            icons.push_back(sub);
            sizes.push_back({sub->width(), sub->height()});
        }
    }
    const std::vector<WindowRect> rects = IconRects(sizes, AreaOf(m_mdi));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        icons[i]->move(rects[i].x, rects[i].y);
    }
}

void CMainFrame::UpdateTitle()
{
    const QString app = QString::fromLatin1(kApplicationTitle);
    CQvlDoc* doc = ActiveDocument();
    // Stored before the title is set: setting it triggers changeEvent, which would put an older
    // caption back if m_caption still held one.
    m_caption = doc ? app + QStringLiteral(" - ") + doc->Title() : app;
    setWindowTitle(m_caption);
}

void CMainFrame::AttachView(CQvlView* view)
{
    auto update = [this] { UpdateCommandUI(); };
    // Copy and undo can become available without any command having run, so the view's signals
    // start the update.
    connect(view, &QPlainTextEdit::copyAvailable, this, update);
    connect(view, &QPlainTextEdit::undoAvailable, this, update);
    // Items that depend on the text itself (Find, Select All) are updated when their menu
    // opens and before a command runs, so typing does not update every item.
}

// ---- Events -------------------------------------------------------------------------------------

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A maximised MDI child writes " - [its title]" after the frame's caption whenever either
    // changes. The caption already names the document, so it is put back at once. The MDI area
    // ignores title changes made while it sets its own, so this does not go back and forth.
    if (event->type() == QEvent::WindowTitleChange && !m_caption.isEmpty() &&
        windowTitle() != m_caption) {
        // Fires another change event, in which title and caption agree, and that ends the
        // exchange.
        setWindowTitle(m_caption);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A module that refuses (a render still running) has said why; nothing is asked then.
    for (IModule* module : m_modules) {
        if (!module->CanClose()) {
            event->ignore();
            return;
        }
    }
    // Modified documents are dealt with before the close is accepted; a false result keeps the
    // window open.
    if (!m_app.SaveAllModified()) {
        event->ignore();
        return;
    }
    // The exit call that follows is queued, so this close and the command that may have caused it
    // finish before the event loop ends.
    event->accept();
    // The application ends with the frame explicitly. exit() rather than quit(): quit() would
    // first try to close the other top-level windows, and the reference window refuses (it only
    // hides), which would cancel the exit.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // A drag usually starts in another program, whose window would otherwise stay in front.
    activateWindow();
    for (const QUrl& url : event->mimeData()->urls()) {
        // Accepting the drag checked merely that there are URLs; those that are not local files
        // are skipped here.
        if (url.isLocalFile()) {
            m_app.OpenDocumentFile(url.toLocalFile());
        }
    }
    event->acceptProposedAction();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The toolbar has no tooltips. The question goes to the button under the mouse, so the
    // bar's children are refused as well as the bar.
    if (event->type() == QEvent::ToolTip && m_toolbar != nullptr &&
        (watched == m_toolbar || watched->parent() == m_toolbar)) {
        // Returning true ends the event here, so no tooltip is made.
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Qt gives no lock-key state; the indicators follow the presses seen by the program.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int index = key == Qt::Key_CapsLock     ? 0
                          : key == Qt::Key_NumLock    ? 1
                          : key == Qt::Key_ScrollLock ? 2
                                                      : -1;
        // One press can pass this filter several times as it moves from the focus widget up
        // through its parents, and each pass would flip the state again. Counting it at the focus
        // widget alone, and ignoring repeats of a held key, gives one flip per press.
        if (index >= 0 && !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
            static_cast<QWidget*>(watched)->window() == QApplication::activeWindow() &&
            static_cast<QWidget*>(watched) == QApplication::focusWidget()) {
            static const char* names[3] = {"CAP", "NUM", "SCRL"};
            // Flips the recorded state, so a lock key pressed while another program has the focus
            // goes unnoticed.
            m_lockState[index] = !m_lockState[index];
            m_indicators[index]->setText(m_lockState[index] ? QString::fromLatin1(names[index])
                                                            : QString());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Handlers -----------------------------------------------------------------------------------

void CMainFrame::OnFileOpen()
{
    const std::string path = m_app.Chooser().OpenFile("Open", "Quarvel Files (*.QV)", "*.QV");
    // An empty path means that no file was chosen. A path is turned from the file system's
    // encoding into Qt text.
    if (!path.empty()) {
        m_app.OpenDocumentFile(QFile::decodeName(path.c_str()));
    }
}

void CMainFrame::OnOpenRecent(int index)
{
    const auto& entries = m_app.Recent().Entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return;
    }
    // Copied before opening, since opening a document can change the list that entries refers to.
    const QString path = QString::fromStdString(entries[static_cast<std::size_t>(index)]);
    m_app.OpenDocumentFile(path);  // a failure reports and drops the entry
    // Needed because a click on a recent file does not pass through Dispatch, which would do this.
    UpdateCommandUI();
}

void CMainFrame::OnFilePrint()
{
    CQvlView* view = ActiveView();
    if (view == nullptr) {
        return;
    }
    // Made at first use and then kept, so the choices from Print Setup hold for later printing in
    // this session.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>();
    }
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() == QDialog::Accepted) {
        view->print(m_printer.get());
    }
}

void CMainFrame::OnFilePrintSetup()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>();
    }
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

void CMainFrame::OnFind(bool replace)
{
    if (CQvlView* view = ActiveView()) {
        const QString selected = view->textCursor().selectedText();
        // Qt puts a paragraph separator where a selection crosses lines. Such a selection is not
        // taken over as the search text; the previous one stays.
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
            m_find.what = selected;
        }
    }
    if (m_findDlg) {
        // A dialog of the wanted form is brought to the front with its fields as they are. One of
        // the other form is closed and replaced by a new one that starts from m_find.
        if (m_findDlg->IsReplace() == replace) {
            m_findDlg->raise();
            m_findDlg->activateWindow();
            return;
        }
        m_findDlg->close();
    }
    m_findDlg = new CFindDlg(replace, m_find, this);
    connect(m_findDlg, &CFindDlg::findNext, this, [this](const FindState& s) {
        // Remembered for Find Next and for the next dialog; the two replace signals do the same.
        m_find = s;
        DoFind(s);
    });
    connect(m_findDlg, &CFindDlg::replaceOne, this, [this](const FindState& s) {
        m_find = s;
        if (CQvlView* view = ActiveView()) {
            // A false result means nothing was replaced, and the button then searches for the text
            // instead.
            if (!view->ReplaceSelection(s.what, s.with, s.matchCase, s.wholeWord)) {
                DoFind(s);
            }
        }
    });
    connect(m_findDlg, &CFindDlg::replaceAll, this, [this](const FindState& s) {
        m_find = s;
        if (CQvlView* view = ActiveView()) {
            // With nothing replaced, the search runs and shows the "Cannot find" message if it has
            // no success either.
            if (view->ReplaceAll(s.what, s.with, s.matchCase, s.wholeWord) == 0) {
                DoFind(s);
            }
        }
    });
    m_findDlg->show();
}

void CMainFrame::OnFindNext()
{
    // Without a remembered text there is nothing to repeat, so the dialog is opened to ask for
    // one.
    if (m_find.what.isEmpty()) {
        OnFind(false);
        return;
    }
    DoFind(m_find);
}

void CMainFrame::DoFind(const FindState& s)
{
    CQvlView* view = ActiveView();
    if (view == nullptr || s.what.isEmpty()) {
        return;
    }
    if (!view->FindText(s.what, s.matchCase, s.wholeWord, s.forward)) {
        m_app.Msg().Ask("Cannot find the string '" + s.what.toStdString() + "'.",
                        MsgIcon::kInformation, MsgButtons::kOk);
    }
}

void CMainFrame::OnEditorFont()
{
    bool ok = false;
    // Until a font has been chosen, the dialog starts from the system's fixed-width font.
    const QFont initial = m_app.EditorFont() ? *m_app.EditorFont()
                                             : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont font = QFontDialog::getFont(&ok, initial, this);
    // Cancelling also returns a font; storing it would turn the default into a fixed choice.
    if (ok) {
        m_app.SetEditorFont(font);
    }
}

void CMainFrame::OnTabWidth()
{
    CTabStopsDlg dialog(m_app.TabWidth(), m_app.Msg(), this);
    if (dialog.exec() == QDialog::Accepted) {
        m_app.SetTabWidth(dialog.Width());
    }
}

void CMainFrame::OnCompile()
{
    CQvlDoc* doc = ActiveDocument();
    if (doc == nullptr) {
        return;
    }
    // The compile command reaches the document through this adapter, to save it or to move the
    // cursor to a position. It works on the process-wide cache and model.
    FrameCompileDocument target(m_app, doc);
    QuarvelProcess& p = m_app.Process();
    RunCompileCommand(target, p.cache, p.model, m_app.Msg());
}

void CMainFrame::OnLibrary()
{
    // The command owns the dialog's logic and calls back to have it shown. The answer is true just
    // when the user accepted, which tells it whether the changes are wanted.
    RunLibraryCommand(m_app.Process().cache, [this](CLibraryDlg& logic) {
        LibraryDialogWidget dialog(logic, m_app.Chooser(), m_app.Msg(), this);
        return dialog.exec() == QDialog::Accepted;
    });
}

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

}  // namespace quarvel
