// Where the document windows of the workspace go: a new window's place, Window > Cascade, Tile
// and Arrange Icons, and which windows the Window menu lists. Plain rectangles in the
// workspace's own pixels (origin at its top-left corner), so the rules are tested without a
// window; the frame applies them to its MDI children.
#pragma once

#include <vector>

namespace quarvel {

struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

struct AreaSize
{
    int width = 0;
    int height = 0;
};

// True when r lies wholly inside an area of the given size.
bool InsideArea(const WindowRect& r, AreaSize area);

// The place of a new document window: step pixels right of and below last (the previously
// placed window, nullptr for none) at three quarters of the area, or back at the top-left
// corner when that would reach outside the area. step is the cascade offset (a title bar's
// height). A tiny area gives a window of the area's size at its corner.
WindowRect NewWindowRect(const WindowRect* last, AreaSize area, int step);

// Window > Cascade for count windows, back to front: each step pixels right of and below the one
// behind, all of one size, as large as the area allows minus the offsets. So that the windows
// stay at least half the area large, a long row starts again at the corner.
std::vector<WindowRect> CascadeRects(int count, AreaSize area, int step);

// Window > Tile for count windows: side-by-side columns, as many rows as the square root of
// count (rounded down) and count / rows columns; the last column takes the windows left over,
// so two or three windows are full-height strips and four are a 2 x 2 grid. The rectangles
// cover the area without overlapping, in column order.
std::vector<WindowRect> TileRects(int count, AreaSize area);

// Window > Arrange Icons: minimised windows of the given sizes lined up along the bottom edge,
// left to right, a new row above the last when a row is full.
std::vector<WindowRect> IconRects(const std::vector<AreaSize>& icons, AreaSize area);

// The Window menu names at most this many documents, then "&More Windows...".
inline constexpr int kWindowMenuLimit = 9;
inline constexpr const char* kMoreWindowsText = "&More Windows...";

// The windows the Window menu lists, by index in creation order: the first kWindowMenuLimit,
// with the active window (index active, -1 for none) in the last place when it is not among
// them. more says whether "&More Windows..." follows.
struct WindowMenuList
{
    std::vector<int> listed;
    bool more = false;
};
WindowMenuList WindowMenuEntries(int count, int active);

}  // namespace quarvel
