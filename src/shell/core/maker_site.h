// The maker's web site: its address is a setting of the build (SONBROOK_SITE_ADDRESS).
#pragma once

#include <QString>

namespace sonbrook {

// An http address ending in "/".
inline QString makerSiteAddress()
{
    return QStringLiteral(SONBROOK_SITE_ADDRESS);
}

inline QString makerSiteName()
{
    return QStringLiteral("Kestrune");
}

} // namespace sonbrook
