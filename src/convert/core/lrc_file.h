// The .lrc file of a song's words: a line each, with the time it begins, as music players
// show synchronised lyrics beside an audio file of the same base name.
#pragma once

#include "output_placing.h"
#include "output_tags.h"

#include <string>
#include <vector>

namespace sonbrook {

// "[ti:Title]", "[re:Sonbrook 1.02]", then "[mm:ss.xx]words" a line each, in UTF-8.
std::string lrcText(const std::string& title, const std::vector<TimedText>& lines);

// Writes `text` as the .lrc file beside `output` (its name with the extension replaced), whole
// or not at all. An existing file is replaced only with Placing::Replace. Returns what went
// wrong, in English; empty when the file was written.
std::string writeLrcBeside(const std::string& output, const std::string& text, Placing placing);

} // namespace sonbrook
