#include "app/ui/modeller_app.h"

#include <clocale>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStyle>
#include <QTimer>

#include "app/instance_socket.h"
#include "app/process.h"
#include "app/ui/app_icon.h"
#include "app/ui/main_frame.h"
#include "app/ui/qvl_doc.h"
#include "app/ui/qvl_view.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "sources/ui/builtin_reference_dlg.h"

namespace quarvel {

namespace {

constexpr const char* kRecentGroup = "Recent File List";
constexpr const char* kReferenceGeometry = "Reference Window/Geometry";
constexpr const char* kQvFilter = "Quarvel Files (*.QV)";
constexpr const char* kQvPattern = "*.QV";

// The application's private settings file: an INI file in the user's configuration folder.
QSettings PrivateProfile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quarvel"),
                     QStringLiteral("quarvel"));
}

QString NormalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

CModellerApp::CModellerApp(QuarvelProcess& process, Messenger& messenger, FileChooser& chooser,
                           AppOptions options)
    : m_process(process), m_messenger(messenger), m_chooser(chooser), m_options(std::move(options))
{
}

CModellerApp::~CModellerApp()
{
    ExitInstance();
}

void CModellerApp::AddModule(std::unique_ptr<IModule> module)
{
    m_modules.push_back(std::move(module));
}

bool CModellerApp::InitInstance(const QStringList& files)
{
    // 1. The user's locale for every C library category: number texts in dialogs then use the
    // user's decimal separator.
    std::setlocale(LC_ALL, "");
    // 2. The standard profile settings: the recent-file list of four entries.
    LoadRecent();
    // 3. The document template is this object (CQvlDoc, an MDI child, CQvlView).
    // 4. The main frame with every module's commands, shown. Every window of the program
    // carries the application's icon.
    QApplication::setWindowIcon(ApplicationIcon());
    m_frame = new CMainFrame(*this);
    for (const std::unique_ptr<IModule>& module : m_modules) {
        m_frame->InstallModule(*module);
    }
    m_frame->show();
    // 5. The Model objects window starts closed: it belongs to the model module.
    // 6. The single-frame render job and its window belong to the render module.
    // 7. The built-in functions reference window, modeless and hidden: a tool window of the
    // frame, so it stays above it. The application destroys it in ExitInstance. It comes back
    // where the user last had it.
    m_reference = new CBuiltinReferenceDlg(m_frame);
    {
        QSettings settings = PrivateProfile();
        const QByteArray geometry =
            settings.value(QString::fromLatin1(kReferenceGeometry)).toByteArray();
        if (!geometry.isEmpty()) {
            m_reference->restoreGeometry(geometry);
        }
    }
    connect(m_reference, &CBuiltinReferenceDlg::visibilityChanged, m_frame, [this](bool visible) {
        if (!visible) {
            SaveReferenceGeometry();
        }
        m_frame->UpdateCommandUI();
    });
    // 8. Dropped files and the shell's open requests.
    m_frame->setAcceptDrops(true);
    StartInstanceServer();
    // 9. The command line.
    if (files.isEmpty()) {
        return NewDocument() != nullptr;
    }
    return OpenDocumentFile(files.front()) != nullptr;
}

void CModellerApp::ExitInstance()
{
    // The reference window goes before the frame that parents it, while the frame is whole.
    if (m_reference) {
        SaveReferenceGeometry();
        disconnect(m_reference, nullptr, nullptr, nullptr);
        delete m_reference.data();
    }
    if (m_frame) {
        delete m_frame.data();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_documents.clear();
}

CQvlDoc* CModellerApp::CreateDocument()
{
    auto* doc = new CQvlDoc(this);
    auto* view = new CQvlView;
    view->ApplyEditorSettings(EditorFont(), m_tabWidth);
    doc->SetView(view);
    return doc;
}

void CModellerApp::ShowDocument(CQvlDoc* doc)
{
    QMdiSubWindow* sub = m_frame->MdiArea()->addSubWindow(doc->View());
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(doc->Title());
    sub->setWindowIcon(sub->style()->standardIcon(QStyle::SP_FileIcon));
    m_frame->PlaceNewWindow(sub);
    sub->installEventFilter(this);
    doc->SetSubWindow(sub);
    connect(doc, &CQvlDoc::titleChanged, sub, [this, doc, sub] {
        sub->setWindowTitle(doc->Title());
        m_frame->UpdateTitle();
    });
    connect(sub, &QObject::destroyed, this, [this, doc] { ForgetDocument(doc); });
    m_documents.push_back(doc);
    m_frame->AttachView(doc->View());
    sub->show();
    m_frame->MdiArea()->setActiveSubWindow(sub);
    doc->View()->setFocus();
    emit documentsChanged();
}

void CModellerApp::ForgetDocument(CQvlDoc* doc)
{
    auto it = std::find(m_documents.begin(), m_documents.end(), doc);
    if (it == m_documents.end()) {
        return;
    }
    m_documents.erase(it);
    doc->deleteLater();
    emit documentsChanged();
}

CQvlDoc* CModellerApp::NewDocument()
{
    CQvlDoc* doc = CreateDocument();
    doc->SetTitle(QString::fromStdString(m_namer.Next()));
    ShowDocument(doc);
    return doc;
}

CQvlDoc* CModellerApp::OpenDocumentFile(const QString& path)
{
    const QString full = NormalPath(path);
    for (CQvlDoc* doc : m_documents) {
        if (doc->Path() == full) {
            m_frame->MdiArea()->setActiveSubWindow(doc->SubWindow());
            return doc;
        }
    }
    CQvlDoc* doc = CreateDocument();
    if (!doc->OnOpenDocument(full, m_messenger)) {
        delete doc->View();
        delete doc;
        RemoveRecent(full);
        return nullptr;
    }
    // A program started without a file loses its untouched first document.
    std::vector<DocumentInfo> infos;
    for (CQvlDoc* d : m_documents) {
        infos.push_back(d->Info());
    }
    const int untitled = UntitledDocumentToClose(infos);
    if (untitled >= 0) {
        CloseDocument(m_documents[static_cast<std::size_t>(untitled)]);
    }
    ShowDocument(doc);
    AddRecent(full);
    return doc;
}

bool CModellerApp::SaveDocument(CQvlDoc* doc, bool saveAs)
{
    QString path = doc->Path();
    if (path.isEmpty() || saveAs) {
        const QString suggested = path.isEmpty() ? doc->Title() + QStringLiteral(".qv") : path;
        const std::string chosen =
            m_chooser.SaveFile("Save As", suggested.toStdString(), kQvFilter, kQvPattern);
        if (chosen.empty()) {
            return false;
        }
        path = NormalPath(QFile::decodeName(chosen.c_str()));
    }
    if (!doc->OnSaveDocument(path, m_messenger)) {
        return false;
    }
    AddRecent(path);
    return true;
}

bool CModellerApp::SaveModified(CQvlDoc* doc)
{
    if (!doc->IsModified()) {
        return true;
    }
    const std::string text = "Save changes to " +
                             (doc->Path().isEmpty() ? doc->Title() : doc->Path()).toStdString() +
                             "?";
    switch (m_messenger.Ask(text, MsgIcon::kQuestion, MsgButtons::kYesNoCancel)) {
        case kAnswerYes:
            return SaveDocument(doc, false);
        case kAnswerNo:
            return true;
        default:
            return false;
    }
}

bool CModellerApp::SaveAllModified()
{
    const std::vector<CQvlDoc*> docs = m_documents;
    for (CQvlDoc* doc : docs) {
        if (!SaveModified(doc)) {
            return false;
        }
    }
    return true;
}

bool CModellerApp::CloseDocument(CQvlDoc* doc)
{
    if (doc->SubWindow() == nullptr) {
        return true;
    }
    return doc->SubWindow()->close();
}

bool CModellerApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        for (CQvlDoc* doc : m_documents) {
            if (doc->SubWindow() == watched) {
                if (!SaveModified(doc)) {
                    event->ignore();
                    return true;
                }
                // Gone from the list at once; the window itself is deleted later.
                ForgetDocument(doc);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

CQvlDoc* CModellerApp::DocumentOfView(const QWidget* view) const
{
    for (CQvlDoc* doc : m_documents) {
        if (doc->View() == view || doc->SubWindow() == view) {
            return doc;
        }
    }
    return nullptr;
}

void CModellerApp::SetEditorFont(const QFont& font)
{
    m_font = font;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CQvlDoc* doc : m_documents) {
        doc->View()->SetEditorFont(EditorFont());
    }
    QApplication::restoreOverrideCursor();
}

void CModellerApp::SetTabWidth(unsigned width)
{
    m_tabWidth = width;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CQvlDoc* doc : m_documents) {
        doc->View()->SetTabWidth(width);
    }
    QApplication::restoreOverrideCursor();
}

void CModellerApp::SaveReferenceGeometry()
{
    // A window never shown has no place of the user's to keep.
    if (m_reference && m_reference->WasShown()) {
        PrivateProfile().setValue(QString::fromLatin1(kReferenceGeometry),
                                  m_reference->saveGeometry());
    }
}

void CModellerApp::LoadRecent()
{
    QSettings settings = PrivateProfile();
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    std::vector<std::string> paths;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        paths.push_back(settings.value(QStringLiteral("File%1").arg(i)).toString().toStdString());
    }
    m_recent.Assign(paths);
}

void CModellerApp::SaveRecent()
{
    QSettings settings = PrivateProfile();
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    settings.remove(QString());
    const auto& entries = m_recent.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        settings.setValue(QStringLiteral("File%1").arg(i + 1), QString::fromStdString(entries[i]));
    }
}

void CModellerApp::AddRecent(const QString& path)
{
    m_recent.Add(path.toStdString());
    SaveRecent();
}

void CModellerApp::RemoveRecent(const QString& path)
{
    m_recent.Remove(path.toStdString());
    SaveRecent();
}

// ---- Single instance --------------------------------------------------------------------------
// A second start with a file connects to the first one's local socket, writes the file's full
// path as one line and ends; the first opens it and comes to the front.

bool CModellerApp::SendToRunningInstance(const QString& serverName, const QStringList& files)
{
    if (serverName.isEmpty() || files.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(500)) {
        return false;
    }
    // File names go only to a program of the same user.
    if (!SocketPeerIsUser(socket.socketDescriptor(), static_cast<unsigned>(::getuid()))) {
        socket.abort();
        return false;
    }
    QByteArray message;
    for (const QString& f : files) {
        message += QFileInfo(f).absoluteFilePath().toUtf8() + '\n';
    }
    socket.write(message);
    const bool sent = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(1000);
    }
    return sent;
}

void CModellerApp::StartInstanceServer()
{
    if (m_options.instanceServerName.isEmpty()) {
        return;
    }
    // A program that answers keeps its socket: a second start without a file runs on its own,
    // without a server. The check comes before listening, because listening with access
    // options replaces an existing socket file without failing.
    {
        QLocalSocket probe;
        probe.connectToServer(m_options.instanceServerName);
        const bool alive = probe.waitForConnected(500);
        probe.abort();
        if (alive) {
            return;
        }
    }
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_options.instanceServerName)) {
        // Nobody answered, so a leftover socket is stale.
        QLocalServer::removeServer(m_options.instanceServerName);
        if (!m_server->listen(m_options.instanceServerName)) {
            delete m_server;
            m_server = nullptr;
            return;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &CModellerApp::OnInstanceConnection);
}

void CModellerApp::OnInstanceConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SocketPeerIsUser(socket->socketDescriptor(), static_cast<unsigned>(::getuid()))) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto consume = [this, socket, buffer] {
            *buffer += socket->readAll();
            // A request is tiny; refuse to keep more than a few paths' worth.
            if (buffer->size() > 64 * 1024) {
                socket->abort();
                return;
            }
            int nl;
            while ((nl = static_cast<int>(buffer->indexOf('\n'))) >= 0) {
                const QString path = QString::fromUtf8(buffer->left(nl));
                buffer->remove(0, nl + 1);
                if (!path.isEmpty()) {
                    m_handedFiles.push_back(path);
                }
            }
            OpenHandedFiles();
        };
        connect(socket, &QLocalSocket::readyRead, this, consume);
        if (socket->bytesAvailable() > 0) {
            consume();
        }
    }
}

void CModellerApp::OpenHandedFiles()
{
    if (m_handedFiles.empty() || !m_frame) {
        return;
    }
    // While a modal dialog or message box is open the files wait: they open, and the window
    // comes to the front, once it has closed.
    if (QApplication::activeModalWidget() != nullptr) {
        if (m_handOffTimer == nullptr) {
            m_handOffTimer = new QTimer(this);
            m_handOffTimer->setInterval(100);
            m_handOffTimer->setSingleShot(true);
            connect(m_handOffTimer, &QTimer::timeout, this, &CModellerApp::OpenHandedFiles);
        }
        m_handOffTimer->start();
        return;
    }
    const std::vector<QString> files = std::move(m_handedFiles);
    m_handedFiles.clear();
    for (const QString& path : files) {
        OpenDocumentFile(path);
        if (!m_frame) {
            return;
        }
    }
    if (m_frame->isMinimized()) {
        m_frame->showNormal();
    }
    m_frame->raise();
    m_frame->activateWindow();
}

}  // namespace quarvel
