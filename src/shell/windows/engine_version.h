// The engine's interface level is the high 16 bits of its version numbers.
#pragma once

#include "engine/engine.h"

namespace sonbrook {

// True for interface level 2.4, the one this program is written against.
constexpr bool isSupportedEngineVersion(DWORD version)
{
    return (version >> 16) == BASSVERSION;
}

} // namespace sonbrook
