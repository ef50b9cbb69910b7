// CQvlView: the plain-text edit view of one source document.
#pragma once

#include <QPlainTextEdit>

namespace quarvel {

class QvlHighlighter;

class CQvlView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CQvlView(QWidget* parent = nullptr);

    // The editor settings: font (nullptr: the edit control's default) and tab width in
    // characters; tab stops are 4 x width dialog units.
    void ApplyEditorSettings(const QFont* font, unsigned tabWidth);
    void SetEditorFont(const QFont* font);
    void SetTabWidth(unsigned tabWidth);
    unsigned TabStopDialogUnits() const { return m_tabStopUnits; }

    // Cursor to a 1-based line and column (clamped to the text), made visible.
    void GoToLineColumn(int line, int column);

    // Colouring is switched off for very large texts so that loading them stays quick.
    void SetHighlighting(bool on);
    bool Highlighting() const { return m_highlighter != nullptr; }

    // Searches from the selection, wrapping once around the text. Returns whether found (the
    // match is selected).
    bool FindText(const QString& what, bool matchCase, bool wholeWord, bool forward);
    // Replaces the selection when it matches what, then finds the next match.
    bool ReplaceSelection(const QString& what, const QString& with, bool matchCase, bool wholeWord);
    // Replaces every match in one undo step; returns the count.
    int ReplaceAll(const QString& what, const QString& with, bool matchCase, bool wholeWord);

protected:
    // Dropped files are opened by the main frame, not pasted as text: a drag that carries a
    // local file is left to the frame.
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    void UpdateTabStops();

    unsigned m_tabWidth = 4;
    unsigned m_tabStopUnits = 16;
    QvlHighlighter* m_highlighter = nullptr;
};

}  // namespace quarvel
