// CModellerApp: the application. It runs the start-up steps in their fixed order, plays the
// document template (creating, opening, saving and closing source documents), holds the editor
// settings and the recent-file list, owns the built-in functions reference window and hands a
// file given to a second start of the program to the running one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/editor_rules.h"
#include "app/ui/main_frame.h"
#include "sources/ui/builtin_reference_dlg.h"

class QLocalServer;
class QSettings;
class QTimer;

namespace quarvel {

struct QuarvelProcess;
class CQvlDoc;
class FileChooser;
class Messenger;

struct AppOptions
{
    // Name of the local socket that makes the program single-instance; empty: no server.
    QString instanceServerName;
};

class CModellerApp : public QObject
{
    Q_OBJECT
public:
    CModellerApp(QuarvelProcess& process, Messenger& messenger, FileChooser& chooser,
                 AppOptions options = {});
    ~CModellerApp() override;

    // The start-up steps; files holds the command line's file (at most one is used). Returns
    // false when the command line could not be processed: the program then ends.
    bool InitInstance(const QStringList& files);
    // Destroys the reference window and the main frame (if still there); the reference window's
    // size and place are kept in the private profile for the next start.
    void ExitInstance();

    QuarvelProcess& Process() { return m_process; }
    Messenger& Msg() { return m_messenger; }
    FileChooser& Chooser() { return m_chooser; }
    CMainFrame* MainFrame() const { return m_frame; }
    CBuiltinReferenceDlg* ReferenceWindow() const { return m_reference; }

    // ---- Documents ---------------------------------------------------------------------------
    const std::vector<CQvlDoc*>& Documents() const { return m_documents; }
    // A new empty document "UntitledN" in its own MDI child.
    CQvlDoc* NewDocument();
    // Opens path, or activates the document that has it open already. After a successful open
    // the untouched "Untitled1" (no path, not modified) is closed. nullptr on failure (reported).
    CQvlDoc* OpenDocumentFile(const QString& path);
    // The framework's save: asks for a name when the document has none (or saveAs). false when
    // cancelled or failed.
    bool SaveDocument(CQvlDoc* doc, bool saveAs);
    // Asks "Save changes to ...?" for a modified document. false when the user cancels or the
    // save fails.
    bool SaveModified(CQvlDoc* doc);
    bool SaveAllModified();
    // Closes the document's window, asking to save it when modified. false when kept open.
    bool CloseDocument(CQvlDoc* doc);
    CQvlDoc* DocumentOfView(const QWidget* view) const;

    // ---- Editor settings ---------------------------------------------------------------------
    const QFont* EditorFont() const { return m_font ? &*m_font : nullptr; }
    void SetEditorFont(const QFont& font);  // applied to every open view
    unsigned TabWidth() const { return m_tabWidth; }
    void SetTabWidth(unsigned width);  // 1 .. 20; applied to every open view

    // ---- Recent files ------------------------------------------------------------------------
    const RecentFileList& Recent() const { return m_recent; }
    void AddRecent(const QString& path);
    void RemoveRecent(const QString& path);

    // ---- Modules -------------------------------------------------------------------------------
    // Adds a subsystem's module before InitInstance; the modules are installed into the main
    // frame in this order and live as long as the application.
    void AddModule(std::unique_ptr<IModule> module);

    // Hands files to the program already running under serverName. true when it took them.
    static bool SendToRunningInstance(const QString& serverName, const QStringList& files);

signals:
    void documentsChanged();

private:
    CQvlDoc* CreateDocument();
    void ShowDocument(CQvlDoc* doc);
    void ForgetDocument(CQvlDoc* doc);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void SaveReferenceGeometry();
    void LoadRecent();
    void SaveRecent();
    void StartInstanceServer();
    void OnInstanceConnection();
    // Opens the files handed over by later starts, once no modal dialog is open.
    void OpenHandedFiles();

    QuarvelProcess& m_process;
    Messenger& m_messenger;
    FileChooser& m_chooser;
    AppOptions m_options;
    QPointer<CMainFrame> m_frame;
    QPointer<CBuiltinReferenceDlg> m_reference;
    std::vector<CQvlDoc*> m_documents;
    UntitledNamer m_namer;
    std::optional<QFont> m_font;
    unsigned m_tabWidth = kDefaultTabWidth;
    RecentFileList m_recent;
    QLocalServer* m_server = nullptr;
    std::vector<QString> m_handedFiles;
    QTimer* m_handOffTimer = nullptr;
    // Destroyed after the frame (ExitInstance runs in the destructor's body).
    std::vector<std::unique_ptr<IModule>> m_modules;
};

}  // namespace quarvel
