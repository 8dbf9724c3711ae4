// The addresses of the maker's site, and which addresses the program hands to a browser.
#pragma once

#include "texts/language.h"

#include <QString>

namespace sonbrook {

QString homePageAddress();
// The help page of the interface language.
QString helpPageAddress(Language language);
// The same page as installed with the program: share/sonbrook/help/ beside the folder of the
// executable (in the build folder too).
QString localHelpPage(Language language, const QString& programFolder);
QString versionFileAddress();

// Whether address is an absolute http or https URL with a host, made only of the
// characters a URL may hold: no blank, control character, quote or other character
// that could change how a browser or the desktop's opener reads it.
bool isWebAddress(const QString& address);

} // namespace sonbrook
