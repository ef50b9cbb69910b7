#include "sources/ui/qt_messenger.h"

#include <QMessageBox>

#include "sources/source_text.h"

namespace quarvel {

namespace {

// Message texts are bytes: fixed English texts, file names, and pieces of a source file (a
// compile error's text). They are read as the editor reads a file: UTF-8 when well-formed, one
// character per byte otherwise, so a string a program holds shows as it does in the editor.
QString DecodeMessageText(const std::string& bytes)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    return IsValidUtf8(bytes.data(), bytes.size()) ? QString::fromUtf8(bytes.data(), size)
                                                   : QString::fromLatin1(bytes.data(), size);
}

}  // namespace

int QtMessenger::AskCaptioned(const std::string& caption, const std::string& text, MsgIcon icon,
                              MsgButtons buttons)
{
    QMessageBox box(m_parent.data());
    box.setWindowTitle(DecodeMessageText(caption));
    // Plain text: a file name or a program's string that looks like markup is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setText(DecodeMessageText(text));
    switch (icon) {
        case MsgIcon::kNone:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MsgIcon::kError:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::kWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::kQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::kInformation:
            box.setIcon(QMessageBox::Information);
            break;
    }
    switch (buttons) {
        case MsgButtons::kOk:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::kOkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MsgButtons::kYesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MsgButtons::kYesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MsgButtons::kYesNoDefaultNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return kAnswerOk;
        case QMessageBox::Yes:
            return kAnswerYes;
        case QMessageBox::No:
            return kAnswerNo;
        default:
            return kAnswerCancel;
    }
}

}  // namespace quarvel
