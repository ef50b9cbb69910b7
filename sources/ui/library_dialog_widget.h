// The Qt face of the "Library Properties" dialog, bound to a CLibraryDlg.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quarvel {

class CLibraryDlg;
class FileChooser;
class Messenger;

class LibraryDialogWidget : public QDialog
{
    Q_OBJECT
public:
    // The logic, chooser and messenger are kept by reference and must outlive the widget. The
    // constructor already calls Open on the logic, so callers need not.
    LibraryDialogWidget(CLibraryDlg& logic, FileChooser& chooser, Messenger& messenger,
                        QWidget* parent = nullptr);

    QCheckBox* EnableBox() const { return m_enable; }
    QCheckBox* ShowPathBox() const { return m_showPath; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* BrowseButton() const { return m_browse; }
    QTreeWidget* List() const { return m_list; }

    // Rebuilds the list, the path text and the enabled state of the controls from the logic, but
    // leaves both check boxes as they are.
    void Refresh();

public slots:
    void accept() override;
    void Browse();

private:
    void UpdateEditText();

    CLibraryDlg& m_logic;
    FileChooser& m_chooser;
    Messenger& m_messenger;
    // The widgets below are created as children of this dialog, so Qt deletes them with it.
    QCheckBox* m_enable = nullptr;
    QLabel* m_selectLabel = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_showPath = nullptr;
    QLabel* m_functionsLabel = nullptr;
    QTreeWidget* m_list = nullptr;
};

}  // namespace quarvel
