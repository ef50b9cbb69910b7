/*
 * Builds a one-field dialog and checks the entry when OK is pressed; the caller reads the width
 * once the dialog has closed.
 */
#include "app/ui/tab_stops_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/editor_rules.h"
#include "sources/messenger.h"

namespace quarvel {

CTabStopsDlg::CTabStopsDlg(unsigned width, Messenger& messenger, QWidget* parent)
    : QDialog(parent), m_messenger(messenger), m_width(width)
{
    setWindowTitle(QStringLiteral("Tab stops"));
    m_edit = new QLineEdit(QString::number(width), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter the tab stop width:"), this));
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    // OK goes to the override below, which closes the dialog only for a valid entry.
    connect(buttons, &QDialogButtonBox::accepted, this, &CTabStopsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTabStopsDlg::reject);
}

void CTabStopsDlg::accept()
{
    unsigned width = 0;
    if (!ParseTabWidth(m_edit->text().toStdString(), width)) {
        m_messenger.Ask(kTabWidthRangeMessage, MsgIcon::kWarning, MsgButtons::kOk);
        m_edit->setFocus();
        m_edit->selectAll();
        // Returning without the base call keeps the dialog open, with the rejected text selected
        // for retyping.
        return;
    }
    // Stored only after parsing succeeds, so Cancel leaves the width passed to the constructor.
    m_width = width;
    QDialog::accept();
}

}  // namespace quarvel
