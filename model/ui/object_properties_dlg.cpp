/*
 * Keeps the dialog's widgets in step with m_logic, which holds the state: a user's action goes to
 * m_logic first, and the widgets are then refilled from it. SyncAll follows a change of tab or
 * object and ends by calling SyncRows and SyncControls; a newly selected row needs only
 * SyncControls, a newly chosen kind both of these. While they write to the widgets, m_syncing is
 * set, so that the signals this raises are not taken for the user's. Typing in an edit rewrites
 * just the value of the selected row.
 */
#include "model/ui/object_properties_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/assign.h"

namespace quarvel {

CObjectPropertiesDlg::CObjectPropertiesDlg(const ObjectDialogContext& context, int tab,
                                           QWidget* parent)
    : QDialog(parent), m_context(context), m_logic(context.model, tab)
{
    setWindowTitle(tr("General Objects Properties"));
    auto* layout = new QVBoxLayout(this);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    for (const char* name : kObjectPropertiesTabNames) {
        m_tabs->addTab(QString::fromUtf8(name));
    }
    layout->addWidget(m_tabs);

    m_objects = new QComboBox(this);
    m_objects->setObjectName(QStringLiteral("objectList"));
    layout->addWidget(m_objects);

    auto* body = new QHBoxLayout;
    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("rows"));
    m_rows->setRootIsDecorated(false);
    m_rows->setColumnCount(2);
    m_rows->setHeaderLabels({QStringLiteral("Attribute:"), QStringLiteral("Value:")});
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each column takes half the list's width, whatever the dialog's size.
    m_rows->header()->setSectionResizeMode(QHeaderView::Stretch);
    body->addWidget(m_rows, 1);

    auto* choices = new QVBoxLayout;
    m_kinds = new QButtonGroup(this);
    // The button ids are the assignment kinds themselves, so idClicked gives ChooseKind its
    // argument directly and KindButton finds a button by its kind. The one QButtonGroup spans both
    // group boxes and the loose buttons; without it the radios would exclude each other only among
    // those with the same parent.
    const auto radio = [&](const char* text, int kind, QWidget* parentWidget) {
        auto* b = new QRadioButton(QString::fromUtf8(text), parentWidget);
        m_kinds->addButton(b, kind);
        return b;
    };
    m_spaceGroup = new QGroupBox(QStringLiteral("&Space direction:"), this);
    auto* space = new QVBoxLayout(m_spaceGroup);
    space->addWidget(radio("&X axis", AssignXAxis, m_spaceGroup));
    space->addWidget(radio("&Y axis", AssignYAxis, m_spaceGroup));
    space->addWidget(radio("&Z axis", AssignZAxis, m_spaceGroup));
    choices->addWidget(m_spaceGroup);

    auto* constantRow = new QHBoxLayout;
    constantRow->addWidget(radio("&Constant value:", AssignConstant, this));
    m_constant = new QLineEdit(this);
    m_constant->setObjectName(QStringLiteral("constantEdit"));
    constantRow->addWidget(m_constant);
    choices->addLayout(constantRow);
    choices->addWidget(radio("Group value (only for 2d case)", AssignGroup, this));

    m_timeGroup = new QGroupBox(QStringLiteral("&Time variable:"), this);
    auto* time = new QHBoxLayout(m_timeGroup);
    time->addWidget(radio("T&1", AssignT1, m_timeGroup));
    time->addWidget(radio("T&2", AssignT2, m_timeGroup));
    time->addWidget(radio("T&3", AssignT3, m_timeGroup));
    choices->addWidget(m_timeGroup);

    auto* transformRow = new QHBoxLayout;
    m_valueLabel = new QLabel(QStringLiteral("Value:"), this);
    m_transform = new QLineEdit(this);
    m_transform->setObjectName(QStringLiteral("transformEdit"));
    m_valueLabel->setBuddy(m_transform);
    transformRow->addWidget(m_valueLabel);
    transformRow->addWidget(m_transform);
    choices->addLayout(transformRow);
    choices->addStretch();
    body->addLayout(choices);
    layout->addLayout(body, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    layout->addWidget(buttons);

    // When the dialog opens on a tab other than the first, setCurrentIndex in SyncAll raises this
    // signal; the guard keeps it from coming back as a second SelectTab and a nested SyncAll.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_syncing) {
            m_logic.SelectTab(index);
            SyncAll();
        }
    });
    // activated is sent for the user's choice, not for clear or setCurrentIndex, so refilling the
    // combo box does not lead here.
    connect(m_objects, &QComboBox::activated, this, [this](int row) {
        if (!m_syncing) {
            m_logic.SelectObjectRow(row);
            SyncAll();
        }
    });
    connect(m_rows, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_syncing) {
            return;
        }
        const QList<QTreeWidgetItem*> selected = m_rows->selectedItems();
        // -1 stands for no row, since Ctrl+click can deselect the only selected one. The rows are
        // not rebuilt here: that would delete the items while their own selection signal is being
        // handled.
        m_logic.SelectRow(selected.isEmpty() ? -1 : m_rows->indexOfTopLevelItem(selected[0]));
        SyncControls();
    });
    // idClicked comes from clicks and not from setChecked, so no m_syncing test is needed.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int kind) {
        m_logic.ChooseKind(kind);
        SyncRows();
        SyncControls();
    });
    // textEdited comes only from the user's typing, never from the texts set here.
    const auto showRow = [this] {
        // Changes the value column of the existing item only. A full SyncControls would call
        // setText on the edit being typed in and throw its cursor to the end.
        const int row = m_logic.SelectedRow();
        if (row >= 0 && row < m_rows->topLevelItemCount()) {
            m_rows->topLevelItem(row)->setText(
                1, QString::fromStdString(m_logic.Rows()[size_t(row)].value));
        }
    };
    connect(m_constant, &QLineEdit::textEdited, this, [this, showRow](const QString& text) {
        m_logic.TypeConstant(text.toStdString());
        showRow();
    });
    connect(m_transform, &QLineEdit::textEdited, this, [this, showRow](const QString& text) {
        m_logic.TypeTransform(text.toStdString());
        showRow();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CObjectPropertiesDlg::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Open runs first so that SyncAll shows the state it leaves.
    m_logic.Open();
    SyncAll();
    resize(560, 380);
}

QRadioButton* CObjectPropertiesDlg::KindButton(int kind) const
{
    return qobject_cast<QRadioButton*>(m_kinds->button(kind));
}

void CObjectPropertiesDlg::SyncAll()
{
    m_syncing = true;
    m_tabs->setCurrentIndex(m_logic.Tab());
    m_objects->clear();
    for (const std::string& name : m_logic.ObjectNames()) {
        m_objects->addItem(QString::fromStdString(name));
    }
    m_objects->setCurrentIndex(m_logic.EditedRow());
    const bool transform = m_logic.Tab() == kTabTransform;
    m_spaceGroup->setVisible(!transform);
    m_timeGroup->setVisible(!transform);
    // The axis and time radios vanish with their group boxes, but these two are children of the
    // dialog and are hidden one by one. Every id in the range needs a button, because KindButton's
    // result is used unchecked.
    for (int kind = AssignConstant; kind <= AssignGroup; ++kind) {
        KindButton(kind)->setVisible(!transform);
    }
    m_constant->setVisible(!transform);
    m_valueLabel->setVisible(transform);
    m_transform->setVisible(transform);
    m_syncing = false;
    // m_syncing is a plain flag, not a counter, and both functions clear it on return, so they are
    // called after this function's own guarded part and not within it.
    SyncRows();
    SyncControls();
}

void CObjectPropertiesDlg::SyncRows()
{
    // clear drops the selection, which raises itemSelectionChanged; without the flag the handler
    // would call SelectRow(-1) and the row to be restored below would be lost.
    m_syncing = true;
    m_rows->clear();
    for (const PropertyRow& row : m_logic.Rows()) {
        m_rows->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(row.attribute), QString::fromStdString(row.value)}));
    }
    const int row = m_logic.SelectedRow();
    if (row >= 0 && row < m_rows->topLevelItemCount()) {
        m_rows->setCurrentItem(m_rows->topLevelItem(row));
    }
    m_syncing = false;
}

void CObjectPropertiesDlg::SyncControls()
{
    m_syncing = true;
    // The transform tab has a single edit, usable only with a row selected; the hidden radios are
    // left as they were. This early return must clear m_syncing itself, or the handlers that test
    // it would ignore the user from then on.
    if (m_logic.Tab() == kTabTransform) {
        m_transform->setText(QString::fromStdString(m_logic.TransformText()));
        m_transform->setEnabled(m_logic.SelectedRow() >= 0);
        m_syncing = false;
        return;
    }
    const AssignControls c = m_logic.Controls();
    // Every radio cleared first: an exclusive group cannot uncheck its checked button.
    m_kinds->setExclusive(false);
    for (QAbstractButton* b : m_kinds->buttons()) {
        // A checkedKind that matches no id leaves every radio unchecked.
        b->setChecked(m_kinds->id(b) == c.checkedKind);
    }
    m_kinds->setExclusive(true);
    m_spaceGroup->setEnabled(c.axisEnabled);
    m_timeGroup->setEnabled(c.othersEnabled);
    KindButton(AssignConstant)->setEnabled(c.othersEnabled);
    KindButton(AssignGroup)->setEnabled(c.othersEnabled);
    m_constant->setText(QString::fromStdString(c.constantText));
    m_constant->setEnabled(c.constantEnabled);
    m_syncing = false;
}

// When Ok returns false the dialog stays open, and the edits made so far remain in m_logic.
void CObjectPropertiesDlg::OnOk()
{
    if (m_logic.Ok(m_context.model, m_context.messenger)) {
        accept();
    }
}

}  // namespace quarvel
