// The Model objects window: the modeless list of the model's objects with Add New, Remove,
// Remove All and Properties. It keeps no data of its own and reads the model each time it fills
// its list, which it does only after its own actions.
#pragma once

#include <functional>

#include <QDialog>

#include "model/ui/object_dialog_context.h"

class QListWidget;
class QPushButton;

namespace quarvel {

class CModelObjectsDlg : public QDialog
{
    Q_OBJECT

public:
    // modelChanged is called after each action that may have changed the model's objects (so
    // the menus can follow); it may be empty.
    CModelObjectsDlg(const ObjectDialogContext& context, std::function<void()> modelChanged,
                     QWidget* parent = nullptr);

    // Empties the list, lists every object's name sorted, selects the current object only and
    // updates the buttons.
    void Fill();

    // The controls, for tests.
    QListWidget* List() const { return m_list; }
    QPushButton* AddNewButton() const { return m_addNew; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* RemoveAllButton() const { return m_removeAll; }
    QPushButton* PropertiesButton() const { return m_properties; }
    QPushButton* CloseButton() const { return m_close; }

private:
    void UpdateButtons();
    void OnAddNew();
    void OnRemove();
    void OnRemoveAll();
    void OnProperties();
    void Changed();

    ObjectDialogContext m_context;
    std::function<void()> m_modelChanged;
    QListWidget* m_list = nullptr;
    QPushButton* m_addNew = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_removeAll = nullptr;
    QPushButton* m_properties = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace quarvel
