/*
 * Shows the export dialog as a Qt shell around m_logic, which supplies the file name and decides
 * which controls are enabled. Choosing a source, typing a name, browsing and exporting each call
 * m_logic first and Sync afterwards, which copies the resulting state back to the widgets. A new
 * handler that changes m_logic needs the same closing Sync, or the widgets go stale.
 */
#include "output/ui/export/export_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quarvel {

CExportDlg::CExportDlg(IExportTargets& targets, Messenger& messenger, FileChooser& chooser,
                       QWidget* parent)
    : QDialog(parent), m_logic(targets, messenger, chooser)
{
    setWindowTitle(QStringLiteral("Export Dialog"));
    auto* sourceLabel = new QLabel(QStringLiteral("Select source to e&xport:"), this);
    m_source = new QComboBox(this);
    // Row i must stay source i, since ChooseSource hands the row number straight to SelectSource.
    for (int i = 0; i < kExportSourceCount; ++i) {
        m_source->addItem(QString::fromUtf8(ExportSourceOf(i)->text));
    }
    sourceLabel->setBuddy(m_source);
    m_nameLabel = new QLabel(QStringLiteral("Export &file name:"), this);
    m_name = new QLineEdit(this);
    m_nameLabel->setBuddy(m_name);
    m_browse = new QPushButton(QStringLiteral("&Browse"), this);
    m_export = new QPushButton(QStringLiteral("&Export"), this);
    m_close = new QPushButton(QStringLiteral("Clo&se"), this);
    // Dialog buttons are auto-default in Qt, so Enter would press a focused Browse or Close
    // instead of Export.
    m_browse->setAutoDefault(false);
    m_close->setAutoDefault(false);
    m_export->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(sourceLabel, 0, 0, 1, 2);
    grid->addWidget(m_source, 1, 0, 1, 2);
    grid->addWidget(m_nameLabel, 2, 0, 1, 2);
    grid->addWidget(m_name, 3, 0);
    grid->addWidget(m_browse, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_export);
    buttons->addWidget(m_close);
    grid->addLayout(buttons, 4, 0, 1, 2);
    m_name->setMinimumWidth(320);

    connect(m_source, &QComboBox::activated, this, &CExportDlg::ChooseSource);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.SetFileName(text.toStdString());
        Sync();
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        m_logic.Browse();
        Sync();
    });
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Polygonizing a model again for a mesh file can take a while.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_logic.Export();
        QGuiApplication::restoreOverrideCursor();
        Sync();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    m_logic.Open();
    // Filling the empty combo box selected row 0; -1 clears that, so no source appears chosen at
    // first.
    m_source->setCurrentIndex(-1);
    Sync();
}

void CExportDlg::ChooseSource(int source)
{
    // The index already matches after a user's pick; other callers need it set. setCurrentIndex
    // does not emit activated, so this cannot recurse.
    if (m_source->currentIndex() != source) {
        m_source->setCurrentIndex(source);
    }
    m_logic.SelectSource(source);
    Sync();
}

void CExportDlg::Sync()
{
    const QString name = QString::fromStdString(m_logic.FileName());
    // setText moves the cursor to the end, so rewriting an unchanged name would disturb typing in
    // its middle.
    if (m_name->text() != name) {
        m_name->setText(name);
    }
    const bool names = m_logic.NameControlsEnabled();
    m_nameLabel->setEnabled(names);
    m_name->setEnabled(names);
    m_browse->setEnabled(names);
    m_export->setEnabled(m_logic.ExportEnabled());
}

}  // namespace quarvel
