// The application's own icon, as installed in the hicolor theme and named by the desktop file.
#pragma once

#include <QIcon>

namespace quarvel {

// The sizes of the icon's PNG pictures (square, in pixels), smallest first.
inline constexpr int kApplicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The theme's "quarvel" icon when one is installed, else the same pictures built into the
// program, so the window shows the icon when run from the build tree too.
QIcon ApplicationIcon();

// The pictures built into the program only.
QIcon BuiltinApplicationIcon();

}  // namespace quarvel
