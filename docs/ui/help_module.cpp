/*
 * Connects the help commands and F1 to one help window, which is built on first use and then kept.
 * Both commands go through EnsureWindow, which hands the window the guide folder found at that
 * moment. Context help first takes the word from the focused editor and picks the page by whether
 * the built-in table knows it.
 */
#include "docs/ui/help_module.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include "app/command_ids.h"
#include "docs/ui/help_window.h"
#include "lang/builtin_table.h"

namespace quarvel {

namespace {

// The word under the text cursor of the focused editor, or empty.
QString WordUnderCursor()
{
    QWidget* focus = QApplication::focusWidget();
    QTextCursor cursor;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        // textCursor() returns a copy, so selecting the word below leaves the editor's own
        // selection alone.
        cursor = plain->textCursor();
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        cursor = rich->textCursor();
    } else {
        return QString();
    }
    cursor.clearSelection();
    cursor.select(QTextCursor::WordUnderCursor);
    return cursor.selectedText();
}

}  // namespace

// Needs the application object to exist, since applicationDirPath() depends on it; this also holds
// for constructing the module with its default argument.
QStringList CHelpModule::DefaultGuideDirs()
{
    const QString bin = QCoreApplication::applicationDirPath();
    QStringList dirs = {
        QDir::cleanPath(bin + QStringLiteral("/../" QUARVEL_INSTALL_DATADIR "/quarvel/guide")),
        bin + QStringLiteral("/guide")};
#ifdef QUARVEL_GUIDE_SOURCE_DIR
    dirs << QStringLiteral(QUARVEL_GUIDE_SOURCE_DIR);
#endif
    return dirs;
}

CHelpModule::CHelpModule(QStringList guideDirs) : m_guideDirs(std::move(guideDirs)) {}

CHelpModule::~CHelpModule() = default;

QString CHelpModule::GuideDir() const
{
    for (const QString& dir : m_guideDirs) {
        if (QFileInfo(dir + QStringLiteral("/index.md")).isFile()) {
            return QDir(dir).absolutePath();
        }
    }
    return QString();
}

// The handlers capture this, so the module has to outlive any call the host makes to them.
void CHelpModule::Install(ModuleHost& host)
{
    m_host = &host;
    auto enabled = [](const UiState&) {
        CommandState state;
        state.enabled = true;
        return state;
    };
    host.SetCommandHandler(kCmdHelpContents, [this] { OnContents(); });
    host.SetCommandUpdate(kCmdHelpContents, enabled);
    host.SetCommandHandler(kCmdHelpContext, [this] { OnContextHelp(); });
    host.SetCommandUpdate(kCmdHelpContext, enabled);
    // F1 opens the contents from any window of the frame; the menu item itself shows no key.
    m_f1 = new QShortcut(QKeySequence(Qt::Key_F1), host.Frame());
    // The help window is a window of its own; the application-wide context lets F1 work there too.
    m_f1->setContext(Qt::ApplicationShortcut);
    connect(m_f1, &QShortcut::activated, this, [this] { OnContents(); });
}

// Both pointers are QPointers: if the frame has already destroyed its children they read null, and
// the deletes do nothing.
void CHelpModule::Uninstall()
{
    delete m_f1;
    delete m_window;
    m_host = nullptr;
}

CHelpWindow& CHelpModule::EnsureWindow()
{
    if (m_window == nullptr) {
        QWidget* parent = m_host != nullptr ? m_host->Frame() : nullptr;
        m_window = new CHelpWindow(GuideDir(), m_guideDirs, parent);
    }
    return *m_window;
}

void CHelpModule::OnContents()
{
    EnsureWindow().ShowContents();
}

void CHelpModule::OnContextHelp()
{
    // Read before the help window takes the focus.
    const QString word = WordUnderCursor().toLower();
    CHelpWindow& window = EnsureWindow();
    // The page's headings are the built-in names and their anchors are lower case, so the lowered
    // word serves as the fragment: "QvSphere" under the cursor opens builtins.md#qvsphere.
    if (!word.isEmpty() && FindBuiltin(word.toLatin1().constData()) >= 0) {
        window.ShowPage(QStringLiteral("builtins.md"), word);
    } else {
        window.ShowContents();
    }
}

}  // namespace quarvel
