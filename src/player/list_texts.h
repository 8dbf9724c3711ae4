// Texts of the MIDI file list: the length column and the selection count.
#pragma once

#include <QString>

namespace sonbrook {

// Minutes, an apostrophe and the remaining seconds, unpadded: 185 gives 3'5.
QString lengthText(int seconds);

// "1 fichier", "3 fichiers" (lang "fr"), "1 file", "3 files" (lang "en"); empty for none.
QString selectionCountText(int count, const QString& lang);

} // namespace sonbrook
