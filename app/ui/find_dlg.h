// The modeless Find and Replace dialog of the editor.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quarvel {

// What the user asked for, passed by value between dialog and owner, so it outlives the dialog and
// can fill the next one.
struct FindState
{
    QString what;
    QString with;
    bool matchCase = false;
    bool wholeWord = false;
    bool forward = true;
};

class CFindDlg : public QDialog
{
    Q_OBJECT
public:
    CFindDlg(bool replace, const FindState& initial, QWidget* parent = nullptr);
    FindState State() const;
    bool IsReplace() const { return m_replaceMode; }

signals:
    // The state passed along is a temporary made for the emit; a receiver that needs it later must
    // copy it.
    void findNext(const quarvel::FindState& state);
    void replaceOne(const quarvel::FindState& state);
    void replaceAll(const quarvel::FindState& state);

private:
    bool m_replaceMode;
    QLineEdit* m_what = nullptr;
    // Null in the Find form, as m_up and m_down are in the Replace form.
    QLineEdit* m_with = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_word = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
};

}  // namespace quarvel
