// Dialog 143 "Export Dialog": the source combo box, the file name with "&Browse", "&Export" and
// "Clo&se". The rules are CExportLogic's; this class only binds the controls to it.
#pragma once

#include <QDialog>

#include "output/ui/export/export_logic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarvel {

class CExportDlg : public QDialog
{
    Q_OBJECT

public:
    CExportDlg(IExportTargets& targets, Messenger& messenger, FileChooser& chooser,
               QWidget* parent = nullptr);

    CExportLogic& Logic() { return m_logic; }
    // The controls, for tests.
    QComboBox* SourceBox() const { return m_source; }
    QLabel* NameLabel() const { return m_nameLabel; }
    QLineEdit* NameEdit() const { return m_name; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* ExportButton() const { return m_export; }
    QPushButton* CloseButton() const { return m_close; }

    // A source chosen in the combo box (as the user's choice does).
    void ChooseSource(int source);

private:
    void Sync();

    CExportLogic m_logic;
    QComboBox* m_source = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace quarvel
