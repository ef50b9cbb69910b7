/*
 * Turns window counts and sizes into rectangles and menu indices, keeping no state between calls:
 * the caller passes the previous window in and applies what comes back. Rectangles come in the
 * order of the windows. Cascade and tile answer a count of zero or less with an empty list before
 * they divide by anything.
 */
#include "app/mdi_layout.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

bool InsideArea(const WindowRect& r, AreaSize area)
{
    // Edges may touch: a window at x 200 and 600 wide still fits an area 800 wide.
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= area.width &&
           r.y + r.height <= area.height;
}

WindowRect NewWindowRect(const WindowRect* last, AreaSize area, int step)
{
    const int width = std::max(1, area.width * 3 / 4);
    const int height = std::max(1, area.height * 3 / 4);
    WindowRect r{0, 0, width, height};
    if (last != nullptr && step > 0) {
        r.x = last->x + step;
        r.y = last->y + step;
        if (!InsideArea(r, area)) {
            r.x = 0;
            r.y = 0;
        }
    }
    return r;
}

std::vector<WindowRect> CascadeRects(int count, AreaSize area, int step)
{
    std::vector<WindowRect> rects;
    if (count <= 0) {
        return rects;
    }
    step = std::max(step, 1);
    // Windows in one run down the diagonal: the last one still half the area large.
    const int room = std::min(area.width, area.height) / 2;
    // With an area of 400 x 300 and a step of 20, room is 150 and a run holds 150 / 20 + 1 = 8
    // windows of 260 x 160. Three windows make a run of 3 and are larger, 360 x 260.
    const int perRun = std::clamp(room / step + 1, 1, count);
    const int width = std::max(1, area.width - (perRun - 1) * step);
    const int height = std::max(1, area.height - (perRun - 1) * step);
    for (int i = 0; i < count; ++i) {
        const int k = i % perRun;
        rects.push_back({k * step, k * step, width, height});
    }
    return rects;
}

std::vector<WindowRect> TileRects(int count, AreaSize area)
{
    std::vector<WindowRect> rects;
    if (count <= 0) {
        return rects;
    }
    int rows = static_cast<int>(std::sqrt(static_cast<double>(count)));
    while ((rows + 1) * (rows + 1) <= count) {
        ++rows;  // guards against the square root rounding down a perfect square
    }
    // Seven windows give 2 rows and 3 columns, filled with 2, 2 and 3 windows. rows is at least 1
    // here, so the division holds.
    const int columns = count / rows;
    int placed = 0;
    for (int c = 0; c < columns; ++c) {
        const int inColumn = c == columns - 1 ? count - placed : rows;
        // Edges from the exact fractions, so the strips meet without gaps or overlaps.
        const int left = area.width * c / columns;
        const int right = area.width * (c + 1) / columns;
        for (int r = 0; r < inColumn; ++r) {
            const int top = area.height * r / inColumn;
            const int bottom = area.height * (r + 1) / inColumn;
            rects.push_back({left, top, std::max(1, right - left), std::max(1, bottom - top)});
        }
        placed += inColumn;
    }
    return rects;
}

std::vector<WindowRect> IconRects(const std::vector<AreaSize>& icons, AreaSize area)
{
    std::vector<WindowRect> rects;
    int x = 0;
    int bottom = area.height;  // bottom edge of the row being filled
    int rowHeight = 0;
    for (const AreaSize& icon : icons) {
        // Three icons 100 wide in an area 250 wide: the third would end at 300, so it starts a new
        // row, raised by the tallest icon of the row below.
        if (x > 0 && x + icon.width > area.width) {
            bottom -= rowHeight;
            x = 0;
            rowHeight = 0;
        }
        rects.push_back({x, bottom - icon.height, icon.width, icon.height});
        x += icon.width;
        rowHeight = std::max(rowHeight, icon.height);
    }
    return rects;
}

WindowMenuList WindowMenuEntries(int count, int active)
{
    WindowMenuList list;
    const int shown = std::min(count, kWindowMenuLimit);
    for (int i = 0; i < shown; ++i) {
        list.listed.push_back(i);
    }
    // With 12 windows and index 10 active, the list is 0 to 7, then 10.
    if (active >= shown && active < count) {
        list.listed.back() = active;
    }
    list.more = count > kWindowMenuLimit;
    return list;
}

}  // namespace quarvel
