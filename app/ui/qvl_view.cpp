/*
 * Extends the plain text edit with settings, cursor jumps, optional colouring, search and replace.
 * The tab stop distance depends on both the font and the tab width, so both setters end by
 * recomputing it. Search works through the widget's own cursor: the selection is at once the last
 * match and the start of the next search, and single replacement relies on that. Replacing
 * everything works on the document instead and never selects the matches.
 */
#include "app/ui/qvl_view.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTextBlock>

#include "app/editor_rules.h"
#include "app/ui/highlighter.h"

namespace quarvel {

CQvlView::CQvlView(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The edit control's own default font: a fixed-pitch one suits source text.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SetHighlighting(true);
}

void CQvlView::ApplyEditorSettings(const QFont* font, unsigned tabWidth)
{
    // Each setter recomputes the tab stops, so the second call leaves them right for the new font
    // and the new width together.
    SetEditorFont(font);
    SetTabWidth(tabWidth);
}

void CQvlView::SetEditorFont(const QFont* font)
{
    setFont(font != nullptr ? *font : QFontDatabase::systemFont(QFontDatabase::FixedFont));
    UpdateTabStops();
}

void CQvlView::SetTabWidth(unsigned tabWidth)
{
    m_tabWidth = tabWidth;
    m_tabStopUnits = quarvel::TabStopDialogUnits(tabWidth);
    UpdateTabStops();
}

void CQvlView::UpdateTabStops()
{
    // A horizontal dialog unit is a quarter of the font's average character width.
    const QFontMetricsF metrics(font());
    // Width 4 with 16 units gives 16 / 4 = 4 average characters.
    setTabStopDistance(metrics.averageCharWidth() * m_tabStopUnits / 4.0);
}

bool CQvlView::canInsertFromMimeData(const QMimeData* source) const
{
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        // One local file among the URLs is enough to refuse the whole drag; links that are not
        // local files go on to the base class.
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
            return false;
        }
    }
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void CQvlView::GoToLineColumn(int line, int column)
{
    QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) {
        block = document()->lastBlock();
    }
    QTextCursor cursor(block);
    // A block's length includes its line separator, hence the minus 1: "abc" has length 4, so
    // column 9 gives offset 3, just after the c.
    const int offset = std::clamp(column - 1, 0, std::max(0, block.length() - 1));
    cursor.setPosition(block.position() + offset);
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus();
}

void CQvlView::SetHighlighting(bool on)
{
    if (on && m_highlighter == nullptr) {
        m_highlighter = new QvlHighlighter(document());
    } else if (!on && m_highlighter != nullptr) {
        delete m_highlighter;
        // Highlighting() and the next switch-on both test this pointer, so it must not outlive the
        // object.
        m_highlighter = nullptr;
    }
}

bool CQvlView::FindText(const QString& what, bool matchCase, bool wholeWord, bool forward)
{
    if (what.isEmpty()) {
        return false;
    }
    QTextDocument::FindFlags flags;
    if (matchCase) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (wholeWord) {
        flags |= QTextDocument::FindWholeWords;
    }
    if (!forward) {
        flags |= QTextDocument::FindBackward;
    }
    if (find(what, flags)) {
        return true;
    }
    // The retry starts from the far end of the text; the saved cursor restores the user's
    // selection and position if that fails too.
    const QTextCursor keep = textCursor();
    QTextCursor wrap(document());
    wrap.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
    setTextCursor(wrap);
    if (find(what, flags)) {
        return true;
    }
    setTextCursor(keep);
    return false;
}

bool CQvlView::ReplaceSelection(const QString& what, const QString& with, bool matchCase,
                                bool wholeWord)
{
    QTextCursor cursor = textCursor();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cursor.hasSelection() && cursor.selectedText().compare(what, cs) == 0) {
        cursor.insertText(with);
        // textCursor() returned a copy. Setting it back puts the widget's cursor behind the
        // inserted text, so the search below does not start inside the replacement.
        setTextCursor(cursor);
    }
    return FindText(what, matchCase, wholeWord, true);
}

int CQvlView::ReplaceAll(const QString& what, const QString& with, bool matchCase, bool wholeWord)
{
    if (what.isEmpty()) {
        return 0;
    }
    QTextDocument::FindFlags flags;
    if (matchCase) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (wholeWord) {
        flags |= QTextDocument::FindWholeWords;
    }
    int count = 0;
    QTextCursor edit(document());
    // The edit block belongs to the document, so it also groups the insertions made through the
    // other cursor.
    edit.beginEditBlock();
    QTextCursor found = document()->find(what, 0, flags);
    while (!found.isNull()) {
        found.insertText(with);
        ++count;
        // Going on from behind the inserted text keeps the loop finite when the replacement
        // contains the search text, as with "a" replaced by "aa".
        found = document()->find(what, found.position(), flags);
    }
    edit.endEditBlock();
    return count;
}

}  // namespace quarvel
