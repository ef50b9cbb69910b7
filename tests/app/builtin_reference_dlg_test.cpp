#include "sources/ui/builtin_reference_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

namespace quarvel {
namespace {

TEST(BuiltinReference, WindowHidesInsteadOfClosingAndKeepsItsPlace)
{
    CBuiltinReferenceDlg window;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.List()->count(), 66);
    EXPECT_EQ(window.List()->item(0)->text(), QStringLiteral("abs(R)"));

    window.Toggle();
    EXPECT_TRUE(window.isVisible());
    window.move(123, 145);
    const QPoint placed = window.pos();
    window.close();  // the close box
    EXPECT_FALSE(window.isVisible());
    window.Toggle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), placed);
    window.reject();  // Escape and "&Close"
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.List()->count(), 66);
}

TEST(BuiltinReference, AToolWindowOfItsFrameWideEnoughForItsEntries)
{
    QWidget frame;
    CBuiltinReferenceDlg window(&frame);
    EXPECT_EQ(window.windowType(), Qt::Tool);  // kept above the frame by the window manager
    // Asks the window manager not to give it the focus (the offscreen platform activates every
    // window it shows, so the focus itself is seen only under a window manager).
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    window.Toggle();
    EXPECT_TRUE(window.isVisible());

    // The longest entry fits beside the scroll bar, and the title fits in the width.
    const QListWidget* list = window.List();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    int widest = 0;
    for (int i = 0; i < list->count(); ++i) {
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    }
    EXPECT_GE(list->viewport()->width(), widest);
    EXPECT_GT(window.width(), window.fontMetrics().horizontalAdvance(window.windowTitle()));
}

}  // namespace
}  // namespace quarvel
