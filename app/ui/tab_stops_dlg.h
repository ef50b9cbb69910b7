// The "Tab stops" dialog: one edit, "Enter the tab stop width:", accepting 1 .. 20. OK with any
// other text shows the range message and keeps the dialog open.
#pragma once

#include <QDialog>

class QLineEdit;

namespace quarvel {

class Messenger;

class CTabStopsDlg : public QDialog
{
    Q_OBJECT
public:
    CTabStopsDlg(unsigned width, Messenger& messenger, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }
    unsigned Width() const { return m_width; }

public slots:
    void accept() override;

private:
    Messenger& m_messenger;
    QLineEdit* m_edit = nullptr;
    unsigned m_width;
};

}  // namespace quarvel
