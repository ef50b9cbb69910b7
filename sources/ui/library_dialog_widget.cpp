/*
 * Builds the dialog's widgets and keeps them in step with a CLibraryDlg, which holds the state and
 * decides what is shown. A click changes the logic first; the widgets are then set from it,
 * through Refresh for the whole dialog or UpdateEditText for the path alone. With the logic
 * disabled, the controls for choosing a library are greyed out, so the user has to tick the enable
 * box before browsing.
 */
#include "sources/ui/library_dialog_widget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "sources/file_chooser.h"
#include "sources/library_dialog.h"

namespace quarvel {

LibraryDialogWidget::LibraryDialogWidget(CLibraryDlg& logic, FileChooser& chooser,
                                         Messenger& messenger, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_chooser(chooser), m_messenger(messenger)
{
    setWindowTitle(QStringLiteral("Library Properties"));
    m_enable = new QCheckBox(QStringLiteral("Enable Library"), this);
    m_selectLabel = new QLabel(QStringLiteral("Select External Library:"), this);
    m_path = new QLineEdit(this);
    m_path->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("&Browse"), this);
    m_showPath = new QCheckBox(QStringLiteral("&Show file path"), this);
    m_functionsLabel = new QLabel(QStringLiteral("Functions:"), this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->header()->setStretchLastSection(false);
    m_list->setMinimumSize(300, 160);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout;
    grid->addWidget(m_selectLabel, 0, 0, 1, 2);
    grid->addWidget(m_path, 1, 0);
    grid->addWidget(m_browse, 1, 1);
    grid->addWidget(m_showPath, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enable);
    layout->addLayout(grid);
    layout->addWidget(m_functionsLabel);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    // Both boxes are connected through clicked, which setChecked does not emit, so setting a box
    // from the logic does not run its handler again.
    connect(buttons, &QDialogButtonBox::accepted, this, &LibraryDialogWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LibraryDialogWidget::reject);
    connect(m_enable, &QCheckBox::clicked, this, [this] {
        m_logic.ToggleEnabled();
        m_enable->setChecked(m_logic.enabled != 0);
        Refresh();
    });
    // The path option affects only the edit's text, so the list is not rebuilt.
    connect(m_showPath, &QCheckBox::clicked, this, [this] {
        m_logic.ToggleShowPath();
        UpdateEditText();
    });
    connect(m_browse, &QPushButton::clicked, this, &LibraryDialogWidget::Browse);

    // Open may reload the library and set enabled, so it has to run before the boxes and the list
    // are filled from the logic.
    m_logic.Open();
    m_enable->setChecked(m_logic.enabled != 0);
    m_showPath->setChecked(m_logic.showPath != 0);
    Refresh();
}

void LibraryDialogWidget::UpdateEditText()
{
    // The path is decoded in the local 8-bit encoding, unlike the list's headings and cells, which
    // are read as Latin-1.
    m_path->setText(QString::fromLocal8Bit(m_logic.EditText().c_str()));
}

void LibraryDialogWidget::Refresh()
{
    // The columns are laid out for the list's client area; before the first show the viewport
    // has no size yet, so the list's own requested width stands in.
    int clientWidth = m_list->viewport()->width();
    if (!m_list->isVisible()) {
        // With the minimum width of 300 and a frame 1 pixel wide, this gives 298.
        clientWidth = m_list->minimumWidth() - 2 * m_list->frameWidth();
    }
    const LibraryListState state = m_logic.Refresh(clientWidth);

    // Clearing deletes the rows but keeps the header, which is why the column count and labels are
    // set anew below.
    m_list->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_path, m_functionsLabel,
                                                      m_selectLabel, m_browse, m_showPath}) {
        w->setEnabled(state.controlsEnabled);
    }
    UpdateEditText();

    QStringList headings;
    for (const LibraryListColumn& c : state.columns) {
        headings << QString::fromLatin1(c.heading.c_str());
    }
    // A disabled dialog yields no columns; one column with a blank label then replaces the
    // headings of the previous state.
    m_list->setColumnCount(std::max<int>(1, static_cast<int>(headings.size())));
    m_list->setHeaderLabels(headings.isEmpty() ? QStringList{QString()} : headings);
    for (int i = 0; i < static_cast<int>(state.columns.size()); ++i) {
        m_list->setColumnWidth(i, state.columns[static_cast<std::size_t>(i)].width);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (const std::vector<std::string>& row : state.rows) {
        QStringList texts;
        for (const std::string& cell : row) {
            texts << QString::fromLatin1(cell.c_str());
        }
        // The tree takes ownership of the item and deletes it at the next clear.
        m_list->addTopLevelItem(new QTreeWidgetItem(texts));
    }
}

void LibraryDialogWidget::Browse()
{
    const std::string path =
        m_chooser.OpenFile(kLibraryBrowseTitle, kLibraryFilterName, kLibraryFilterPattern);
    // An empty path means the chooser was cancelled; the current library and list stay untouched.
    if (path.empty()) {
        return;
    }
    m_logic.Browse(path, m_messenger);
    // Needed even after a load with errors, since the logic has replaced its library by then and
    // the list must say so.
    Refresh();
}

void LibraryDialogWidget::accept()
{
    // Takes the state from the box itself, so a change made by setChecked, which bypasses the
    // click handler, counts too. It comes before the dialog closes because RunLibraryCommand reads
    // enabled once runModal returns.
    m_logic.enabled = m_enable->isChecked() ? 1 : 0;
    QDialog::accept();
}

}  // namespace quarvel
