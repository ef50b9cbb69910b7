// The help window: the user's guide (Markdown pages in one folder, index.md first) in a
// QTextBrowser with links, Back and Forward, the contents page, and a search of the shown page.
//
// Pages are found in the guide folder given at construction. A page that is not there shows a
// "Page not found" page naming it, and a window without a guide folder says where it looked; the
// window never fails. Headings get anchors (their text in lower case, blanks as '-', other
// punctuation dropped), so "builtins.md#qvsphere" opens at the heading "qvsphere".
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTextBrowser>

class QAction;
class QLabel;
class QLineEdit;

namespace quarvel {

// The browser of the help window: Markdown pages from the local guide folder.
class CHelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit CHelpBrowser(QWidget* parent = nullptr);

    // The anchor a heading's text gets: "Set operators, Eps and Alpha" ->
    // "set-operators-eps-and-alpha".
    static QString AnchorOf(const QString& heading);

protected:
    // A page or picture of the guide; a page that does not exist gives the "Page not found" page.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void AddHeadingAnchors();
};

class CHelpWindow : public QMainWindow
{
    Q_OBJECT

public:
    // guideDir: the folder holding index.md, or empty when none was found; searched lists the
    // folders looked in, for the message shown then.
    CHelpWindow(const QString& guideDir, const QStringList& searched, QWidget* parent = nullptr);

    // Shows page (a file name in the guide folder, e.g. "builtins.md") at anchor (may be empty)
    // and raises the window.
    void ShowPage(const QString& page, const QString& anchor = QString());
    void ShowContents() { ShowPage(QStringLiteral("index.md")); }

    // Finds text in the shown page from the cursor on (backward: towards the start), wrapping
    // once; false when the page does not hold it.
    bool FindInPage(const QString& text, bool backward = false);

    CHelpBrowser* Browser() const { return m_browser; }
    QLineEdit* SearchField() const { return m_search; }
    bool HasGuide() const { return !m_guideDir.isEmpty(); }

private:
    void ShowMissingGuide();

    QString m_guideDir;
    QStringList m_searched;
    CHelpBrowser* m_browser = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_searchState = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
};

}  // namespace quarvel
