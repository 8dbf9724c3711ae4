// The program's icon and its identity on the desktop.
#pragma once

#include <QIcon>

namespace sonbrook {

// The installed icon of the desktop's theme; else the same picture drawn here, for a program
// run from its build folder or on a desktop without an SVG reader.
QIcon programIcon();

// Names the application after its desktop entry (the windows' class too) and gives every
// window the icon. Call once the application object exists.
void useDesktopIdentity();

} // namespace sonbrook
