// How MIDI files render, as the settings file keeps it: one line of words such as
// "reverb=off tempo=1.5 mute=1,10", each naming a setting that differs from the default. An
// empty line is the default rendering; a word that is unknown or out of range leaves its
// setting at the default, so that a damaged line never stops the reading.
#pragma once

#include "engine/engine.h"

#include <string>

namespace sonbrook {

std::string renderingText(const BASS_MIDI_RENDER& render);
BASS_MIDI_RENDER renderingFromText(const std::string& text);

} // namespace sonbrook
