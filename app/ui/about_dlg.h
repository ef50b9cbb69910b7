// "About Quarvel for Windows": the application title with a version line, a picture and credits.
#pragma once

#include <QDialog>

namespace quarvel {

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quarvel
