// The Add Object dialog: a function of a compiled source becomes a new model object. The rules
// are CAddObjectLogic's; this class binds the controls to it.
#pragma once

#include <QDialog>

#include "model/object_dialogs_logic.h"
#include "model/ui/object_dialog_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quarvel {

class CAddObjectDlg : public QDialog
{
    Q_OBJECT

public:
    CAddObjectDlg(const ObjectDialogContext& context, QWidget* parent = nullptr);

    const CAddObjectLogic& Logic() const { return m_logic; }

    // The controls, for tests.
    QComboBox* SourceList() const { return m_sources; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* ShowPathCheck() const { return m_showPath; }
    QComboBox* FunctionList() const { return m_functions; }
    QLineEdit* NameEdit() const { return m_name; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void Sync();
    void OnBrowse();
    void OnOk();

    ObjectDialogContext m_context;
    CAddObjectLogic m_logic;
    bool m_syncing = false;
    QComboBox* m_sources = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_showPath = nullptr;
    QComboBox* m_functions = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace quarvel
