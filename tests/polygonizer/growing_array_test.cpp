// The growing array keeps what it holds through every growth of its mapping, and moving hands the
// items over.
#include "polygonizer/growing_array.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <utility>

namespace quarvel {
namespace {

TEST(GrowingArray, KeepsItsItemsThroughEveryGrowthAndMovesThemWhole)
{
    GrowingArray<std::uint64_t> a;
    EXPECT_TRUE(a.empty());
    // Steps of 1 to 3 items and one large step, through many growths of the mapping.
    const std::uint64_t total = 700000;
    std::uint64_t next = 0;
    while (next < total) {
        const std::uint64_t n = next == 5000 ? 300000 : 1 + next % 3;
        std::uint64_t* added = a.Extend(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            added[i] = (next + i) * 0x9E3779B97F4A7C15ull;
        }
        next += n;
    }
    ASSERT_EQ(a.size(), next);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < next; ++i) {
        wrong += a[i] != i * 0x9E3779B97F4A7C15ull ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);

    GrowingArray<std::uint64_t> b = std::move(a);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    ASSERT_EQ(b.size(), next);
    EXPECT_EQ(b[next - 1], (next - 1) * 0x9E3779B97F4A7C15ull);
    a.push_back(7);  // a moved-from array grows anew
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 7u);
    b = std::move(a);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(*b.begin(), 7u);
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.begin(), b.end());
}

}  // namespace
}  // namespace quarvel
