/*
 * Checks the list of built-in entries, first as plain strings and then as the rows of the window
 * that shows them. Both tests expect 66 entries starting with abs(R), so adding an entry means
 * changing both.
 */
#include "sources/ui/builtin_reference.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QListWidget>

#include "sources/ui/builtin_reference_dlg.h"

namespace quarvel {
namespace {

TEST(BuiltinReference, SixtySixSortedEntries)
{
    const std::vector<std::string> entries = BuiltinReferenceEntries();
    // An assertion that stops the test, because begin() + 5 below is undefined on a shorter
    // vector.
    ASSERT_EQ(entries.size(), 66u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    // In byte order '(' (0x28) comes before '2' (0x32), so atan(R) precedes atan2(R, R).
    const std::vector<std::string> head(entries.begin(), entries.begin() + 5);
    EXPECT_EQ(head,
              (std::vector<std::string>{"abs(R)", "acos(R)", "asin(R)", "atan(R)", "atan2(R, R)"}));
    auto has = [&](const std::string& e) {
        return std::find(entries.begin(), entries.end(), e) != entries.end();
    };
    EXPECT_TRUE(has("qvsphere(A, A, R)"));
    EXPECT_TRUE(has("mod(R, R)"));
}

TEST(BuiltinReference, WindowHidesInsteadOfClosingAndKeepsItsPlace)
{
    CBuiltinReferenceDlg window;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.List()->count(), 66);
    EXPECT_EQ(window.List()->item(0)->text(), QStringLiteral("abs(R)"));

    window.Toggle();
    EXPECT_TRUE(window.isVisible());
    window.move(123, 145);
    // Read back instead of assuming (123, 145), as the platform may adjust a move.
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
