// The toolbar's pictures: the icon theme's (freedesktop names, so they match the desktop) with a
// built-in picture of the same meaning wherever the theme has none, as on a bare X server.
#pragma once

#include <QIcon>

namespace quarvel {

// The freedesktop icon name of a toolbar command ("edit-cut"), or nullptr for another command.
const char* ToolbarIconName(int id);

// The built-in picture of a toolbar command, drawn at the usual toolbar sizes; a null icon for
// another command.
QIcon BuiltinToolbarIcon(int id);

// The theme's icon for the command when the theme has one, else the built-in picture.
QIcon ToolbarIcon(int id);

}  // namespace quarvel
