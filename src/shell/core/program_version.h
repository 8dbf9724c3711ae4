// The program's version: the CMake project version, written once in the top CMakeLists.txt.
#pragma once

#include <QString>

namespace sonbrook {

inline QString programVersion()
{
    return QStringLiteral(SONBROOK_VERSION);
}

} // namespace sonbrook
