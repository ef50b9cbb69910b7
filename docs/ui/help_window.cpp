/*
 * Shows the guide's Markdown pages in a browser that gives headings their anchors after each load
 * and puts a readable page in place of a missing one. ShowPage builds a file address with an
 * optional fragment; the browser loads it through loadResource, then sourceChanged adds the
 * anchors and scrolls. The window adds history buttons and a wrapping search around it. Without a
 * guide folder the constructor fills the browser with a message, and ShowPage leaves that in
 * place.
 */
#include "docs/ui/help_window.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>

namespace quarvel {

namespace {

// The link is relative, so it is resolved against the address of the page that was asked for.
QString NotFoundPage(const QString& name)
{
    return QStringLiteral(
               "# Page not found\n\nThe guide has no page \"%1\".\n\n"
               "[Back to the contents](index.md)\n")
        .arg(name);
}

}  // namespace

CHelpBrowser::CHelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenExternalLinks(true);
    // Anchors are added on every load, history steps included; the view then goes to the
    // fragment again, which the browser tried before the anchors existed.
    connect(this, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        AddHeadingAnchors();
        if (url.hasFragment()) {
            scrollToAnchor(url.fragment());
        }
    });
}

// Characters are mapped one by one and runs of blanks are not merged: "A & B" loses the '&' but
// keeps both blanks, giving "a--b". Headings with equal text get equal anchors.
QString CHelpBrowser::AnchorOf(const QString& heading)
{
    QString anchor;
    for (QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) {
            anchor += c;
        } else if (c == QLatin1Char(' ')) {
            anchor += QLatin1Char('-');
        }
    }
    return anchor;
}

// Links and history steps load their pages through here as well, so a dead link inside the guide
// also ends on the substitute page. Pictures and addresses that are not local files go straight to
// the base class.
QVariant CHelpBrowser::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::MarkdownResource || type == QTextDocument::HtmlResource) {
        const QString path = name.toLocalFile();
        if (name.isLocalFile() && !QFileInfo(path).isFile()) {
            return NotFoundPage(QFileInfo(path).fileName());
        }
    }
    return QTextBrowser::loadResource(type, name);
}

void CHelpBrowser::AddHeadingAnchors()
{
    QTextCursor cursor(document());
    // Groups the changes made through the other cursors below into one edit, so the document is
    // not updated anew for each heading.
    cursor.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Level 0 is ordinary text. An empty heading has no characters to carry the anchor.
        if (block.blockFormat().headingLevel() == 0 || block.text().isEmpty()) {
            continue;
        }
        QTextCursor c(block);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorNames({AnchorOf(block.text())});
        // Merging adds the anchor and keeps the heading's font and any link in it; setting the
        // format would replace them.
        c.mergeCharFormat(f);
    }
    cursor.endEditBlock();
    document()->setModified(false);
}

CHelpWindow::CHelpWindow(const QString& guideDir, const QStringList& searched, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_guideDir(guideDir), m_searched(searched)
{
    setWindowTitle(QStringLiteral("Quarvel Help"));
    setObjectName(QStringLiteral("helpWindow"));
    resize(760, 640);
    m_browser = new CHelpBrowser(this);
    setCentralWidget(m_browser);
    if (HasGuide()) {
        // Lets names given relative to the guide folder be found there.
        m_browser->setSearchPaths({m_guideDir});
    }

    QToolBar* bar = addToolBar(QStringLiteral("Help"));
    bar->setMovable(false);
    m_back = bar->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
    m_back->setShortcut(QKeySequence::Back);
    m_forward = bar->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
    m_forward->setShortcut(QKeySequence::Forward);
    bar->addAction(QStringLiteral("Contents"), this, [this] { ShowContents(); });
    // The history is empty at first; from here on the two signals keep the buttons in step with
    // it.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);

    bar->addSeparator();
    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(QStringLiteral("Find in page"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(240);
    bar->addWidget(m_search);
    QAction* previous = bar->addAction(QStringLiteral("Previous"), this,
                                       [this] { FindInPage(m_search->text(), true); });
    QAction* next =
        bar->addAction(QStringLiteral("Next"), this, [this] { FindInPage(m_search->text()); });
    previous->setShortcut(QKeySequence::FindPrevious);
    next->setShortcut(QKeySequence::FindNext);
    m_searchState = new QLabel(bar);
    bar->addWidget(m_searchState);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { FindInPage(m_search->text()); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });

    // Comes after the browser exists, and once is enough: ShowPage loads nothing without a guide,
    // so the message stays.
    if (!HasGuide()) {
        ShowMissingGuide();
    }
}

void CHelpWindow::ShowPage(const QString& page, const QString& anchor)
{
    if (HasGuide()) {
        QUrl url = QUrl::fromLocalFile(m_guideDir + QLatin1Char('/') + page);
        if (!anchor.isEmpty()) {
            url.setFragment(anchor);
        }
        m_browser->setSource(url);
    }
    // Shown before being raised and activated, since a hidden window cannot become the active one.
    show();
    raise();
    activateWindow();
}

bool CHelpWindow::FindInPage(const QString& text, bool backward)
{
    // Removes the "Not found" of an earlier search, whatever this one gives.
    m_searchState->clear();
    if (text.isEmpty()) {
        return false;
    }
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // A match becomes the selection, so calling again with the same text moves on to the next one.
    // Case is ignored, as no flag asks for it.
    if (m_browser->find(text, flags)) {
        return true;
    }
    // Wrap once: from the other end of the page.
    QTextCursor c = m_browser->textCursor();
    c.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    // With the only match above the cursor, the forward search fails, the cursor goes to the start
    // and the second search finds it. If that fails too, the cursor stays at this end of the page.
    m_browser->setTextCursor(c);
    if (m_browser->find(text, flags)) {
        return true;
    }
    m_searchState->setText(QStringLiteral(" Not found"));
    return false;
}

void CHelpWindow::ShowMissingGuide()
{
    QString text = QStringLiteral(
        "# The user's guide is missing\n\n"
        "Quarvel could not find its guide (a folder holding index.md). It looked in:\n\n");
    for (const QString& dir : m_searched) {
        text += QStringLiteral("- %1\n").arg(dir);
    }
    text += QStringLiteral("\nReinstall Quarvel to restore the guide.\n");
    // Sets the text directly, without a source, so the message does not enter the Back and Forward
    // history.
    m_browser->setMarkdown(text);
}

}  // namespace quarvel
