/*
 * Checks how child windows are laid out in a fixed 800 by 500 area: new windows, cascade, tiles
 * and icon rows, plus the choice of entries for the window menu. Each test calls a layout function
 * with plain numbers and compares the returned rectangles or indices, so no real window is needed.
 * The expected values depend on the shared area and step, and changing either constant means
 * working them out again.
 */
#include "app/mdi_layout.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

constexpr AreaSize kArea{800, 500};
constexpr int kStep = 22;

// The comparisons are strict, so rectangles that only share an edge do not overlap: x 0 to 400
// beside x 400 to 800 gives false. Tiles rely on this.
bool Overlap(const WindowRect& a, const WindowRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(MdiLayout, NewWindowsStepDownInsideTheAreaAndWrapToTheCorner)
{
    std::vector<WindowRect> placed;
    for (int i = 0; i < 12; ++i) {
        // Each window is placed from the one before it, and null stands for no previous window.
        // The call returns before push_back can reallocate, so the pointer to the last element
        // holds while it is used.
        placed.push_back(NewWindowRect(placed.empty() ? nullptr : &placed.back(), kArea, kStep));
        SCOPED_TRACE(i);
        EXPECT_TRUE(InsideArea(placed.back(), kArea));
        EXPECT_EQ(placed.back().width, 600);
        EXPECT_EQ(placed.back().height, 375);
    }
    EXPECT_EQ(placed[0], (WindowRect{0, 0, 600, 375}));
    EXPECT_EQ(placed[3], (WindowRect{66, 66, 600, 375}));
    // 125 pixels of room below: the sixth window (5 steps, 110) fits, the seventh wraps.
    EXPECT_EQ(placed[5].y, 110);
    EXPECT_EQ(placed[6], (WindowRect{0, 0, 600, 375}));
    // A workspace too small for a window still gives one inside it.
    EXPECT_TRUE(InsideArea(NewWindowRect(&placed[1], AreaSize{3, 2}, kStep), AreaSize{3, 2}));
}

TEST(MdiLayout, CascadeKeepsWindowsLargeAndInside)
{
    struct Row
    {
        // At 12 per run the size is 800 - 11 * 22 = 558 by 500 - 242 = 258. A thirteenth step
        // would leave a height of 236, under half the area, so 30 windows start again at the
        // corner after every 12.
        int count;
        int perRun;  // windows down one diagonal before starting again at the corner
    } rows[] = {{1, 1}, {3, 3}, {4, 4}, {12, 12}, {30, 12}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        const std::vector<WindowRect> rects = CascadeRects(r.count, kArea, kStep);
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(r.count));
        const int width = kArea.width - (r.perRun - 1) * kStep;
        const int height = kArea.height - (r.perRun - 1) * kStep;
        for (int i = 0; i < r.count; ++i) {
            // Window 13 of 30 has k = 1 and lies at (22, 22), exactly over window 1.
            const int k = i % r.perRun;
            EXPECT_EQ(rects[static_cast<std::size_t>(i)],
                      (WindowRect{k * kStep, k * kStep, width, height}));
            EXPECT_TRUE(InsideArea(rects[static_cast<std::size_t>(i)], kArea));
        }
        EXPECT_GE(height * 2, kArea.height);
    }
}

TEST(MdiLayout, TileMakesSideBySideStripsThenAGrid)
{
    struct Row
    {
        int count;
        // Windows fill a column from top to bottom before the next column starts. Edges are
        // rounded down, so 800 / 3 puts them at 266 and 533 and the widths are 266, 267 and 267.
        std::vector<WindowRect> expected;
    } rows[] = {
        {1, {{0, 0, 800, 500}}},
        {2, {{0, 0, 400, 500}, {400, 0, 400, 500}}},
        {3, {{0, 0, 266, 500}, {266, 0, 267, 500}, {533, 0, 267, 500}}},
        {4, {{0, 0, 400, 250}, {0, 250, 400, 250}, {400, 0, 400, 250}, {400, 250, 400, 250}}},
        {5,
         {{0, 0, 400, 250},
          {0, 250, 400, 250},
          {400, 0, 400, 166},
          {400, 166, 400, 167},
          {400, 333, 400, 167}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        EXPECT_EQ(TileRects(r.count, kArea), r.expected);
    }
    // Any count covers the area exactly once.
    for (int count : {7, 9, 10, 17}) {
        SCOPED_TRACE(count);
        const std::vector<WindowRect> rects = TileRects(count, kArea);
        // The area sum alone could hide a gap behind an overlap; together with the inside and
        // overlap checks it proves exact cover.
        long long covered = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(InsideArea(rects[i], kArea));
            covered += static_cast<long long>(rects[i].width) * rects[i].height;
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                EXPECT_FALSE(Overlap(rects[i], rects[j]));
            }
        }
        EXPECT_EQ(covered, 800LL * 500);
    }
}

TEST(MdiLayout, IconsLineUpAlongTheBottomInRows)
{
    // Two icons of 300 fit in 800, as a third would end at 900. Rows grow upwards from 500 - 24 =
    // 476.
    const std::vector<AreaSize> icons(5, AreaSize{300, 24});
    EXPECT_EQ(IconRects(icons, kArea), (std::vector<WindowRect>{{0, 476, 300, 24},
                                                                {300, 476, 300, 24},
                                                                {0, 452, 300, 24},
                                                                {300, 452, 300, 24},
                                                                {0, 428, 300, 24}}));
    EXPECT_TRUE(IconRects({}, kArea).empty());
}

TEST(MdiLayout, WindowMenuListsNineAndKeepsTheActiveOne)
{
    struct Row
    {
        int count;
        int active;
        // Zero-based window indices. With 12 windows and number 11 active, 11 takes the ninth
        // place from 8.
        std::vector<int> listed;
        bool more;
    } rows[] = {
        {0, -1, {}, false},
        {3, 1, {0, 1, 2}, false},
        {9, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
        {10, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {12, 11, {0, 1, 2, 3, 4, 5, 6, 7, 11}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        const WindowMenuList list = WindowMenuEntries(r.count, r.active);
        EXPECT_EQ(list.listed, r.listed);
        EXPECT_EQ(list.more, r.more);
    }
}

}  // namespace
}  // namespace quarvel
