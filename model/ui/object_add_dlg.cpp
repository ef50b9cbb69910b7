/*
 * Binds the controls of the Add Object dialog to m_logic, which holds the choices and decides what
 * is enabled. A user action is passed to m_logic first, and Sync then rebuilds the controls from
 * it, so the widgets follow the logic and not the reverse. Typing a name is the exception: it
 * updates the logic and the OK button without a full Sync. OnOk closes the dialog when the logic
 * says so.
 */
#include "model/ui/object_add_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "sources/file_chooser.h"

namespace quarvel {

CAddObjectDlg::CAddObjectDlg(const ObjectDialogContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_logic(context.cache)
{
    setWindowTitle(tr("Add Object"));
    auto* layout = new QVBoxLayout(this);

    auto* sourceLabel = new QLabel(QStringLiteral("Select &file with source text:"), this);
    m_sources = new QComboBox(this);
    m_sources->setObjectName(QStringLiteral("sourceList"));
    m_sources->setMinimumContentsLength(40);
    m_sources->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sourceLabel->setBuddy(m_sources);
    m_browse = new QPushButton(QStringLiteral("&Browse"), this);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then open
    // the file chooser instead of pressing OK.
    m_browse->setAutoDefault(false);
    m_showPath = new QCheckBox(QStringLiteral("&Show file path"), this);
    m_showPath->setObjectName(QStringLiteral("showPathCheck"));

    auto* functionLabel = new QLabel(QStringLiteral("Select F&unction:"), this);
    m_functions = new QComboBox(this);
    m_functions->setObjectName(QStringLiteral("functionList"));
    functionLabel->setBuddy(m_functions);
    auto* nameLabel = new QLabel(QStringLiteral("&Enter the name for object:"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    nameLabel->setBuddy(m_name);

    auto* grid = new QGridLayout;
    grid->addWidget(sourceLabel, 0, 0, 1, 2);
    grid->addWidget(m_sources, 1, 0);
    grid->addWidget(m_browse, 1, 1);
    grid->addWidget(m_showPath, 2, 0, 1, 2);
    grid->addWidget(functionLabel, 3, 0, 1, 2);
    grid->addWidget(m_functions, 4, 0, 1, 2);
    grid->addWidget(nameLabel, 5, 0, 1, 2);
    grid->addWidget(m_name, 6, 0, 1, 2);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    layout->addWidget(buttons);

    // The signal reports a choice made by the user, not a setCurrentIndex from Sync; m_syncing
    // guards the handler as well.
    connect(m_sources, &QComboBox::activated, this, [this](int row) {
        if (!m_syncing) {
            m_logic.SelectSourceRow(row);
            Sync();
        }
    });
    connect(m_functions, &QComboBox::activated, this, [this](int index) {
        if (!m_syncing) {
            m_logic.SelectFunction(index);
            Sync();
        }
    });
    connect(m_showPath, &QCheckBox::clicked, this, [this] {
        m_logic.ToggleShowPath();
        Sync();
    });
    // Sync is left out here because its setText would move the cursor to the end after each key.
    // The signal does not fire for setText, so Sync cannot feed the name back.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.SetName(text.toStdString());
        m_ok->setEnabled(m_logic.OkEnabled());
    });
    connect(m_browse, &QPushButton::clicked, this, &CAddObjectDlg::OnBrowse);
    // Goes to OnOk rather than straight to accept, so that a refused name can keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddObjectDlg::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Open comes before the first Sync, which shows the state it leaves.
    m_logic.Open();
    Sync();
}

// Rebuilds both lists and refreshes the other controls from m_logic. It must follow any call that
// can change more than the name, or the rows shown would no longer match the indices the handlers
// pass on.
void CAddObjectDlg::Sync()
{
    m_syncing = true;
    m_sources->clear();
    for (const std::string& text : m_logic.SourceTexts()) {
        m_sources->addItem(QString::fromStdString(text));
    }
    m_sources->setCurrentIndex(m_logic.SelectedSourceRow());
    m_showPath->setChecked(m_logic.ShowPath());

    m_functions->clear();
    for (const std::string& text : m_logic.FunctionTexts()) {
        m_functions->addItem(QString::fromStdString(text));
    }
    // While functions are disabled the logic's selection is not used: the list shows its first
    // entry, or nothing (-1) when it is empty.
    m_functions->setCurrentIndex(m_logic.FunctionsEnabled() ? m_logic.SelectedFunction()
                                                            : (m_functions->count() > 0 ? 0 : -1));
    m_functions->setEnabled(m_logic.FunctionsEnabled());

    m_name->setText(QString::fromStdString(m_logic.Name()));
    m_name->setEnabled(m_logic.NameEnabled());
    m_ok->setEnabled(m_logic.OkEnabled());
    m_syncing = false;
}

void CAddObjectDlg::OnBrowse()
{
    const std::string path = m_context.chooser.OpenFile(kAddObjectBrowseTitle, kAddObjectFilterName,
                                                        kAddObjectFilterPattern);
    // The chooser's result is passed on unchecked by the dialog, and the logic reports problems
    // through the messenger.
    m_logic.Browse(path, m_context.messenger);
    Sync();
}

void CAddObjectDlg::OnOk()
{
    // Asks the logic again, so the outcome does not depend on the button's state.
    if (!m_logic.OkEnabled()) {
        return;
    }
    if (m_logic.Ok(m_context.model, m_context.messenger) == CAddObjectLogic::OkResult::kClose) {
        accept();
        return;
    }
    // The dialog stays open with the name selected, so the next key typed replaces it.
    m_name->setFocus();
    m_name->selectAll();
}

}  // namespace quarvel
