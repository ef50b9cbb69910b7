#include "sources/ui/qt_messenger.h"

#include <QMessageBox>

namespace quarvel {

int QtMessenger::AskCaptioned(const std::string& caption, const std::string& text, MsgIcon icon,
                              MsgButtons buttons)
{
    QMessageBox box(m_parent.data());
    box.setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
    box.setText(QString::fromLocal8Bit(text.c_str()));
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
