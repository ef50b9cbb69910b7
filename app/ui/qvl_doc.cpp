#include "app/ui/qvl_doc.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "app/ui/qvl_view.h"
#include "sources/messenger.h"

namespace quarvel {

namespace {

std::string Local(const QString& s)
{
    return s.toLocal8Bit().toStdString();
}

// Characters the editor's document takes as the end of a line wherever they stand: the
// paragraph separator and the two characters it keeps for frames. A file holding one cannot
// come back byte for byte.
bool EndsALineInTheEditor(QChar c)
{
    return c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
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
        std::string reason = Local(file.errorString());
        if (!info.exists() && path.contains(QChar::ReplacementCharacter)) {
            // A name that is not UTF-8 reaches the program with its odd bytes replaced, so the
            // file cannot be found under it.
            reason = "The file name is not valid UTF-8 text; rename the file to open it.";
        }
        messenger.Ask("Cannot open the file " + Local(path) + ":\n" + reason, MsgIcon::kError,
                      MsgButtons::kOk);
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
    const int separators = SerializeIn(text);
    SetPath(path);
    if (separators > 0) {
        SetModified(true);
        messenger.Ask("The file " + Local(path) +
                          " contains paragraph separators (U+2029) or other characters that end "
                          "a line in the editor.\nThey are shown as line ends and will be saved "
                          "as such.",
                      MsgIcon::kWarning, MsgButtons::kOk);
    }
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
    // An 8-bit file cannot hold a character beyond Latin-1 (pasted from elsewhere), so the user
    // decides before it becomes '?'. A UTF-8 file holds every character.
    if (m_view && m_encoding == TextEncoding::kEightBit) {
        const QString text = Text();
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
    // Latin-1 maps every character of an 8-bit text back to its byte; UTF-8 gives back the bytes
    // it was read from.
    const QString text = Text();
    const QByteArray encoded = m_encoding == TextEncoding::kUtf8 ? text.toUtf8() : text.toLatin1();
    const std::string bytes = EncodeFileText(encoded.toStdString(), m_lineEnds,
                                             m_encoding == TextEncoding::kUtf8 && m_byteOrderMark);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString CQvlDoc::Text() const
{
    if (!m_view) {
        return {};
    }
    // The raw text, not toPlainText(): that one also turns no-break spaces into spaces and line
    // separators into line feeds, which would change the file.
    QString text = m_view->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

int CQvlDoc::SerializeIn(const EditorText& text)
{
    m_lineEnds = text.lineEnds;
    m_encoding = text.encoding;
    m_byteOrderMark = text.byteOrderMark;
    if (!m_view) {
        return 0;
    }
    QString decoded;
    if (text.encoding == TextEncoding::kUtf8) {
        // The file's own mark is off already; a second one is a character of the text.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        decoded = utf8(QByteArrayView(text.text.data(), static_cast<qsizetype>(text.text.size())));
    } else {
        decoded = QString::fromLatin1(text.text.data(), static_cast<qsizetype>(text.text.size()));
    }
    const int separators =
        static_cast<int>(std::count_if(decoded.begin(), decoded.end(), EndsALineInTheEditor));
    m_view->SetHighlighting(static_cast<qsizetype>(text.text.size()) <= kHighlightLimitBytes);
    m_view->setPlainText(decoded);
    m_view->document()->setModified(false);
    return separators;
}

DocumentInfo CQvlDoc::Info() const
{
    return {m_title.toStdString(), !m_path.isEmpty(), IsModified()};
}

}  // namespace quarvel
