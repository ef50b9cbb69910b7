/*
 * Lays a picture beside fixed text, with an OK button below. Everything is set up in the
 * constructor, and the button ends the dialog through accept(), so a caller can simply run exec()
 * on a local object.
 */
#include "app/ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace quarvel {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Quarvel for Windows"));
    auto* picture = new QLabel(this);
    // The desktop theme may lack this icon; the style's computer icon then stands in.
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("applications-graphics"),
                                        style()->standardIcon(QStyle::SP_ComputerIcon))
                           .pixmap(48, 48));
    auto* text = new QLabel(QStringLiteral("Quarvel for Windows\nVersion 0.1\n\n"
                                           "A modeller for solids, surfaces and curves\n"
                                           "given by real functions.\n\n"
                                           "Written by the Quarvel developers."),
                            this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    // Made with the dialog as parent, this layout becomes the dialog's own; row joins it through
    // addLayout.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace quarvel
