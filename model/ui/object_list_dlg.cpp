/*
 * Lists the model's objects by name and starts adding, removing and editing them. The list holds
 * names and no object pointers, so each operation works on the model through m_context and Fill
 * then rebuilds the rows. Changed comes after Fill, so the owner's callback runs when the list
 * already shows the new state.
 */
#include "model/ui/object_list_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/model.h"
#include "model/object_dialogs_logic.h"
#include "model/ui/object_add_dlg.h"
#include "model/ui/object_properties_dlg.h"

namespace quarvel {

CModelObjectsDlg::CModelObjectsDlg(const ObjectDialogContext& context,
                                   std::function<void()> modelChanged, QWidget* parent)
    : QDialog(parent), m_context(context), m_modelChanged(std::move(modelChanged))
{
    setWindowTitle(tr("Model objects"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* label = new QLabel(QStringLiteral("Available &Objects:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("objectList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    label->setBuddy(m_list);
    left->addWidget(label);
    left->addWidget(m_list);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    // Buttons appear in the order of these calls; the stretch added before the last call pushes
    // Close to the bottom.
    const auto button = [&](const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Auto-default is on for push buttons in a dialog, and Enter in the list could otherwise
        // trigger one of them.
        b->setAutoDefault(false);
        right->addWidget(b);
        return b;
    };
    m_addNew = button("&Add New");
    m_remove = button("&Remove");
    m_removeAll = button("R&emove All");
    m_properties = button("&Properties");
    right->addStretch();
    m_close = button("&Close");
    layout->addLayout(right);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &CModelObjectsDlg::UpdateButtons);
    connect(m_addNew, &QPushButton::clicked, this, &CModelObjectsDlg::OnAddNew);
    connect(m_remove, &QPushButton::clicked, this, &CModelObjectsDlg::OnRemove);
    connect(m_removeAll, &QPushButton::clicked, this, &CModelObjectsDlg::OnRemoveAll);
    connect(m_properties, &QPushButton::clicked, this, &CModelObjectsDlg::OnProperties);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    Fill();
}

void CModelObjectsDlg::Fill()
{
    // Clearing and refilling would emit selection changes and run UpdateButtons on a half-built
    // list. With the signals blocked, the call at the end of this method is what brings the
    // buttons up to date.
    const QSignalBlocker block(m_list);
    m_list->clear();
    const std::vector<std::string> names = SortedObjectNames(m_context.model);
    for (const std::string& name : names) {
        m_list->addItem(QString::fromStdString(name));
    }
    const int current = CurrentObjectRow(m_context.model, names);
    // A negative row means there is no current object to show, and the rebuilt list is left
    // without a selection.
    if (current >= 0) {
        m_list->setCurrentRow(current, QItemSelectionModel::ClearAndSelect);
    }
    UpdateButtons();
}

void CModelObjectsDlg::UpdateButtons()
{
    // Both counts matter: the states depend on how many rows are selected and on how many exist.
    const ObjectListButtons b =
        ObjectListButtonStates(static_cast<int>(m_list->selectedItems().size()), m_list->count());
    m_remove->setEnabled(b.remove);
    m_properties->setEnabled(b.properties);
    m_removeAll->setEnabled(b.removeAll);
}

void CModelObjectsDlg::Changed()
{
    // The callback is optional, and calling an empty std::function would throw.
    if (m_modelChanged) {
        m_modelChanged();
    }
}

void CModelObjectsDlg::OnAddNew()
{
    CAddObjectDlg dialog(m_context, this);
    // The result of exec is not looked at, so the list is rebuilt and the callback runs after a
    // cancel too.
    dialog.exec();
    Fill();
    Changed();
}

void CModelObjectsDlg::OnRemove()
{
    // The names are copied out as the keys for the removal, since the list items are destroyed
    // when Fill clears the list.
    std::vector<std::string> names;
    for (const QListWidgetItem* item : m_list->selectedItems()) {
        names.push_back(item->text().toStdString());
    }
    if (RemoveNamedObjects(m_context.model, names, m_context.messenger)) {
        Fill();
        Changed();
    }
}

void CModelObjectsDlg::OnRemoveAll()
{
    // A false result leaves the rows and the selection as they are and does not notify the owner.
    if (RemoveAllObjectsAsked(m_context.model, m_context.messenger)) {
        Fill();
        Changed();
    }
}

void CModelObjectsDlg::OnProperties()
{
    // The dialog opens on the model's current object, not on the entry selected here.
    CObjectPropertiesDlg dialog(m_context, kTabXAssign, this);
    dialog.exec();
    // Fill selects the model's current object, so the selection made before the dialog opened is
    // not restored.
    Fill();
    Changed();
}

}  // namespace quarvel
