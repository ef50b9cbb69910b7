#include "sources/ui/builtin_reference_dlg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "sources/builtin_reference.h"

namespace quarvel {

CBuiltinReferenceDlg::CBuiltinReferenceDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Built-in Quarvel functions reference"));
    setModal(false);
    if (parent != nullptr) {
        setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    }
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* listBox = new QGroupBox(QStringLiteral("List of available functions:"), this);
    m_list = new QListWidget(listBox);
    for (const std::string& entry : BuiltinReferenceEntries()) {
        m_list->addItem(QString::fromLatin1(entry.c_str()));
    }
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(m_list);
    // Wide enough for the longest entry beside the vertical scroll bar, so that nothing needs
    // scrolling sideways.
    int widest = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(m_list->item(i)->text()));
    }
    const int itemMargins = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    m_list->setMinimumWidth(widest + itemMargins + 2 * m_list->frameWidth() +
                            m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    auto* legend = new QGroupBox(QStringLiteral("Legend:"), this);
    auto* legendLayout = new QVBoxLayout(legend);
    legendLayout->addWidget(
        new QLabel(QStringLiteral("R - real value; A - array; S - string."), legend));
    legendLayout->addWidget(new QLabel(QStringLiteral("See documentation for details."), legend));

    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    connect(close, &QPushButton::clicked, this, &CBuiltinReferenceDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listBox, 1);
    layout->addWidget(legend);
    layout->addLayout(buttons);
    // The title bar, drawn by the window manager, holds the title beside its buttons: leave
    // room for both (about six title-bar heights of buttons and margins).
    const int titleRoom = fontMetrics().horizontalAdvance(windowTitle()) +
                          6 * style()->pixelMetric(QStyle::PM_TitleBarHeight);
    resize(std::max(sizeHint().width(), titleRoom), 420);
}

void CBuiltinReferenceDlg::Toggle()
{
    if (isVisible()) {
        hide();
    } else {
        // Shown without taking the focus: the user goes on typing in the editor.
        show();
        raise();
    }
}

void CBuiltinReferenceDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void CBuiltinReferenceDlg::reject()
{
    hide();
}

void CBuiltinReferenceDlg::showEvent(QShowEvent* event)
{
    // Hiding and showing again keeps the position the user gave the window.
    if (m_placed) {
        move(m_lastPos);
    }
    QDialog::showEvent(event);
    emit visibilityChanged(true);
}

void CBuiltinReferenceDlg::hideEvent(QHideEvent* event)
{
    m_lastPos = pos();
    m_placed = true;
    QDialog::hideEvent(event);
    emit visibilityChanged(false);
}

}  // namespace quarvel
