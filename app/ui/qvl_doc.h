// CQvlDoc: one source document. Its text lives in its single CQvlView; the document reads and
// writes the file's bytes with no header, keeping the file's line ends and its encoding: UTF-8
// when the file is well-formed UTF-8 (a byte order mark kept as found), raw 8-bit otherwise, so
// that saving an unchanged text writes the same bytes.
#pragma once

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/editor_rules.h"

namespace quarvel {

class CQvlView;
class Messenger;

class CQvlDoc : public QObject
{
    Q_OBJECT
public:
    explicit CQvlDoc(QObject* parent = nullptr);

    CQvlView* View() const { return m_view; }
    void SetView(CQvlView* view);
    QMdiSubWindow* SubWindow() const { return m_subWindow; }
    void SetSubWindow(QMdiSubWindow* w) { m_subWindow = w; }

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);
    const QString& Path() const { return m_path; }  // empty for a document never saved
    void SetPath(const QString& path);
    LineEnds FileLineEnds() const { return m_lineEnds; }
    // New documents are UTF-8: ASCII text until a character beyond it is typed.
    TextEncoding Encoding() const { return m_encoding; }

    bool IsModified() const;
    void SetModified(bool modified);

    // Reads path into the view. On failure reports through messenger and returns false; the
    // view is then untouched.
    bool OnOpenDocument(const QString& path, Messenger& messenger);
    // Writes the view's text to path (to a temporary file beside it, renamed into place). On
    // success the document takes path and title and is no longer modified; on failure reports
    // and returns false, leaving the document as it was.
    bool OnSaveDocument(const QString& path, Messenger& messenger);

    // The file bytes of the current text, and the text from file bytes. SerializeIn returns how
    // many characters the editor could only take as line ends (see OnOpenDocument).
    QByteArray SerializeOut() const;
    int SerializeIn(const EditorText& text);
    // The view's text with its lines joined by line feeds, every other character as it is.
    QString Text() const;

    DocumentInfo Info() const;

signals:
    void titleChanged();

private:
    QPointer<CQvlView> m_view;
    QPointer<QMdiSubWindow> m_subWindow;
    QString m_title;
    QString m_path;
    LineEnds m_lineEnds = LineEnds::kLf;  // new files get line feeds
    TextEncoding m_encoding = TextEncoding::kUtf8;
    bool m_byteOrderMark = false;
};

// Large texts open without colouring, so that loading stays quick.
inline constexpr qsizetype kHighlightLimitBytes = 256 * 1024;

}  // namespace quarvel
