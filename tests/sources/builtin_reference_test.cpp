/*
 * Checks the list of built-in functions as a whole, 66 entries in ascending order, then as exact
 * strings at its head and at two later places, spacing included.
 */
#include "sources/builtin_reference.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(BuiltinReference, SixtySixSortedEntries)
{
    const std::vector<std::string> entries = BuiltinReferenceEntries();
    ASSERT_EQ(entries.size(), 66u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    const std::vector<std::string> head(entries.begin(), entries.begin() + 5);
    // atan(R) comes before atan2(R, R) because '(' sorts below '2'.
    EXPECT_EQ(head,
              (std::vector<std::string>{"abs(R)", "acos(R)", "asin(R)", "atan(R)", "atan2(R, R)"}));
    auto has = [&](const std::string& e) {
        return std::find(entries.begin(), entries.end(), e) != entries.end();
    };
    EXPECT_TRUE(has("qvsphere(A, A, R)"));
    EXPECT_TRUE(has("mod(R, R)"));
}

}  // namespace
}  // namespace quarvel
