#include "sources/ui/builtin_reference_dlg.h"

#include <gtest/gtest.h>

#include <QListWidget>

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

}  // namespace
}  // namespace quarvel
