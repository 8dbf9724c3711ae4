// The font every stream of the synthesiser starts with, for the tests that open songs.
#pragma once

#include "engine/engine.h"
#include "midi_builder.h"

#include <string>

namespace sonbrook::test {

// Opens the font at `path` and makes it the default of every stream opened after; 0 when it
// cannot be opened or made the default. The caller frees it.
inline HSOUNDFONT makeDefaultFont(const std::string& path = kSmallFont)
{
    const HSOUNDFONT font = BASS_MIDI_FontInit(path.c_str(), 0);
    const BASS_MIDI_FONT entry{font, -1, 0};
    if (font && !BASS_MIDI_StreamSetFonts(0, &entry, 1)) {
        BASS_MIDI_FontFree(font);
        return 0;
    }
    return font;
}

} // namespace sonbrook::test
