// Texts of the MIDI file list: the length column, the selection count and the files left out.
#pragma once

#include "texts/language.h"

#include <QString>

namespace sonbrook {

// Minutes, an apostrophe and the remaining seconds, unpadded: 185 gives 3'5.
QString lengthText(int seconds);

// "1 fichier", "3 fichiers", "1 file", "3 files"; empty for none.
QString selectionCountText(int count, Language language);

// How many files of one add could not join the list (not MIDI, empty, unreadable):
// "3 fichiers non ajoutés : pas des fichiers MIDI lisibles", "3 files not added: ...".
QString notAddedText(int count, Language language);

} // namespace sonbrook
