#include "app/ui/qvl_doc.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/ui/qvl_view.h"
#include "sources/messenger.h"

namespace quarvel {

namespace {

std::string Local(const QString& s)
{
    return s.toLocal8Bit().toStdString();
}

}  // namespace

CQvlDoc::CQvlDoc(QObject* parent) : QObject(parent) {}

void CQvlDoc::SetView(CQvlView* view)
{
    m_view = view;
}

void CQvlDoc::SetTitle(const QString& title)
{
    m_title = title;
    emit titleChanged();
}

void CQvlDoc::SetPath(const QString& path)
{
    m_path = path;
    SetTitle(QString::fromStdString(FileTitleOfPath(path.toStdString())));
}

bool CQvlDoc::IsModified() const
{
    return m_view && m_view->document()->isModified();
}

void CQvlDoc::SetModified(bool modified)
{
    if (m_view) {
        m_view->document()->setModified(modified);
    }
}

bool CQvlDoc::OnOpenDocument(const QString& path, Messenger& messenger)
{
    // A folder, device or pipe is refused before opening it: opening a pipe would wait for a
    // writer, and a device could be read forever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        messenger.Ask("The file " + Local(path) + " is not a regular file.", MsgIcon::kError,
                      MsgButtons::kOk);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        messenger.Ask("Cannot open the file " + Local(path) + ":\n" + Local(file.errorString()),
                      MsgIcon::kError, MsgButtons::kOk);
        return false;
    }
    // The size is checked before the whole file is read.
    if (file.size() > kMaxEditorFileBytes) {
        messenger.Ask("The file " + Local(path) + " is too large to edit (more than " +
                          std::to_string(kMaxEditorFileBytes / (1024 * 1024)) + " MB).",
                      MsgIcon::kError, MsgButtons::kOk);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        messenger.Ask("Cannot read the file " + Local(path) + ":\n" + Local(file.errorString()),
                      MsgIcon::kError, MsgButtons::kOk);
        return false;
    }
    EditorText text;
    switch (DecodeFileBytes(bytes.toStdString(), text)) {
        case DecodeResult::kOk:
            break;
        case DecodeResult::kBinary:
            messenger.Ask("The file " + Local(path) + " is not a text file.", MsgIcon::kError,
                          MsgButtons::kOk);
            return false;
        case DecodeResult::kTooLarge:
            messenger.Ask("The file " + Local(path) + " is too large to edit.", MsgIcon::kError,
                          MsgButtons::kOk);
            return false;
    }
    SerializeIn(text);
    SetPath(path);
    if (text.strayCarriageReturns > 0) {
        // The compiler refuses such files; the editor shows each as a line end, and the
        // document counts as changed so that saving (and Compile) writes clean line ends.
        SetModified(true);
        messenger.Ask("The file " + Local(path) +
                          " contains carriage returns that do not end a line.\nThey are shown "
                          "as line ends and will be saved as such.",
                      MsgIcon::kWarning, MsgButtons::kOk);
    }
    return true;
}

bool CQvlDoc::OnSaveDocument(const QString& path, Messenger& messenger)
{
    // Source files are 8-bit text: a character beyond Latin-1 (pasted from elsewhere) cannot be
    // written as it is, so the user decides before it becomes '?'.
    if (m_view) {
        const QString text = m_view->toPlainText();
        const bool wide =
            std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
        if (wide && messenger.Ask("The text contains characters that an 8-bit source file cannot "
                                  "hold.\nThey will be saved as '?'.",
                                  MsgIcon::kWarning, MsgButtons::kOkCancel) != kAnswerOk) {
            return false;
        }
    }
    const QByteArray bytes = SerializeOut();
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        ok = file.write(bytes) == bytes.size();
    }
    if (ok) {
        ok = file.commit();
    } else {
        file.cancelWriting();
    }
    if (!ok) {
        messenger.Ask("Cannot save the file " + Local(path) + ":\n" + Local(file.errorString()),
                      MsgIcon::kError, MsgButtons::kOk);
        return false;
    }
    SetPath(path);
    SetModified(false);
    return true;
}

QByteArray CQvlDoc::SerializeOut() const
{
    if (!m_view) {
        return {};
    }
    // Latin-1 maps every character of an 8-bit text back to its byte.
    const std::string text = m_view->toPlainText().toLatin1().toStdString();
    const std::string bytes = EncodeFileText(text, m_lineEnds);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void CQvlDoc::SerializeIn(const EditorText& text)
{
    m_lineEnds = text.lineEnds;
    if (!m_view) {
        return;
    }
    m_view->SetHighlighting(static_cast<qsizetype>(text.text.size()) <= kHighlightLimitBytes);
    m_view->setPlainText(
        QString::fromLatin1(text.text.data(), static_cast<qsizetype>(text.text.size())));
    m_view->document()->setModified(false);
}

DocumentInfo CQvlDoc::Info() const
{
    return {m_title.toStdString(), !m_path.isEmpty(), IsModified()};
}

}  // namespace quarvel
