#include "sources/ui/qt_file_chooser.h"

#include <QFileDialog>

namespace quarvel {

namespace {

// Qt's filter syntax wants the patterns in parentheses; the shown name already has them.
QString Filter(const std::string& filterName, const std::string& pattern)
{
    const QString name = QString::fromStdString(filterName);
    if (name.contains(QLatin1Char('('))) {
        return name;
    }
    return name + QStringLiteral(" (") + QString::fromStdString(pattern) + QLatin1Char(')');
}

// The filter's pattern is written "*.QV" but must also show "name.qv": Qt's own dialog matches
// patterns regardless of case, a desktop's native dialog may not, so the Qt dialog is used.
void UseCaseInsensitiveDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

// The extension a Save dialog adds to a name typed without one: the pattern's ("*.QV" gives "qv",
// "*.bmp" gives "bmp"), so that every caller's files get their own type.
QString DefaultSuffix(const std::string& pattern)
{
    const QString p = QString::fromStdString(pattern);
    return p.startsWith(QStringLiteral("*.")) ? p.mid(2).toLower() : QString();
}

}  // namespace

std::string QtFileChooser::OpenFile(const std::string& title, const std::string& filterName,
                                    const std::string& pattern)
{
    QFileDialog dialog(m_parent.data(), QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    UseCaseInsensitiveDialog(dialog);
    dialog.setNameFilter(Filter(filterName, pattern));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::string QtFileChooser::SaveFile(const std::string& title, const std::string& suggested,
                                    const std::string& filterName, const std::string& pattern)
{
    QFileDialog dialog(m_parent.data(), QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    UseCaseInsensitiveDialog(dialog);
    dialog.setNameFilter(Filter(filterName, pattern));
    dialog.setDefaultSuffix(DefaultSuffix(pattern));
    dialog.selectFile(QFile::decodeName(suggested.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace quarvel
