// The General Objects Properties dialog: the assignments of x[], f and a[] and the transform of
// every object, on four tabs. It edits the clones of CObjectPropertiesLogic, which holds every
// rule; OK writes them back with ReplaceObjects, Cancel drops them.
#pragma once

#include <QDialog>

#include "model/object_dialogs_logic.h"
#include "model/ui/object_dialog_context.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;

namespace quarvel {

class CObjectPropertiesDlg : public QDialog
{
    Q_OBJECT

public:
    // tab: kTabXAssign .. kTabTransform, the tab the dialog opens on.
    CObjectPropertiesDlg(const ObjectDialogContext& context, int tab, QWidget* parent = nullptr);

    const CObjectPropertiesLogic& Logic() const { return m_logic; }

    // The controls, for tests.
    QTabBar* Tabs() const { return m_tabs; }
    QComboBox* ObjectList() const { return m_objects; }
    QTreeWidget* Rows() const { return m_rows; }
    // The radio button of an assignment kind (1..8), or nullptr.
    QRadioButton* KindButton(int kind) const;
    QGroupBox* SpaceGroup() const { return m_spaceGroup; }
    QGroupBox* TimeGroup() const { return m_timeGroup; }
    QLineEdit* ConstantEdit() const { return m_constant; }
    QLineEdit* TransformEdit() const { return m_transform; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void SyncAll();
    void SyncRows();
    void SyncControls();
    void OnOk();

    ObjectDialogContext m_context;
    CObjectPropertiesLogic m_logic;
    bool m_syncing = false;
    QTabBar* m_tabs = nullptr;
    QComboBox* m_objects = nullptr;
    QTreeWidget* m_rows = nullptr;
    QGroupBox* m_spaceGroup = nullptr;
    QGroupBox* m_timeGroup = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QLineEdit* m_constant = nullptr;
    QLabel* m_valueLabel = nullptr;
    QLineEdit* m_transform = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace quarvel
