// What a MIDI file tells of itself for the tags of its output: its title, its copyright
// notice, and its words as lines with the time each begins.
#pragma once

#include "conversion_options.h"
#include "output_tags.h"

#include "engine/engine.h"

#include <string>
#include <vector>

namespace sonbrook {

struct SongTags {
    std::string title;            // its sequence name, or its karaoke title fields; empty when it has neither
    std::string copyright;        // its first copyright notice
    std::vector<TimedText> lines; // its words by the karaoke conventions, a line each
    std::string lyrics;           // the same lines, an empty line before each paragraph but the first
};
SongTags songTags(HSTREAM stream);

// The tags of the output of `source`, rendered from `song` (null for a WAV source): the song's
// title or else the file's name, its copyright, a comment naming the SoundFont, the encoder,
// the song's words, then the user's pairs.
OutputTags outputTags(const std::string& source, const SongTags* song, const ConversionOptions& options);

} // namespace sonbrook
