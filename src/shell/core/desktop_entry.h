// The program's name on the desktop: its installed desktop entry (without ".desktop"), which
// is also its icon's name and its windows' class, so docks and media widgets find all three.
#pragma once

#include <QString>

namespace sonbrook {

inline QString desktopEntryName()
{
    return QStringLiteral(SONBROOK_APP_ID);
}

} // namespace sonbrook
