// The tags of an output file, written with TagLib once the writer has closed it: ID3v2 in MP3
// (and in WAV beside its LIST INFO chunk), Vorbis comments in Ogg, Opus and FLAC files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonbrook {

// The kinds of file the tagger writes; each output format is one of them.
enum class TagContainer { Mpeg, Wave, OggVorbis, OggOpus, Flac };

struct TimedText {
    uint32_t milliseconds = 0;
    std::string text;
};

// UTF-8 texts; an empty one is not written.
struct OutputTags {
    std::string title, copyright, comment, encoder;
    std::string lyrics;                   // the words, a line each (ID3 USLT, Vorbis LYRICS)
    std::vector<TimedText> timedLyrics;   // the same lines with their times (ID3 SYLT)
    std::optional<double> replayGainDb;   // the track's gain to the ReplayGain level
    std::optional<double> replayGainPeak; // its highest sample, full scale 1.0
    // KEY=VALUE pairs the user gave, in order, after the others: they replace a field of the same key.
    std::vector<std::pair<std::string, std::string>> extra;
};

// Writes `tags` into the complete and closed file at `path`, keeping the tags it already
// holds (the Ogg writer's comments among them). Returns what could not be written, in
// English; empty when everything was.
std::vector<std::string> writeTags(const std::string& path, TagContainer container, const OutputTags& tags);

// A --tag key the files can hold: printable ASCII without "=", not empty.
bool isTagKey(const std::string& key);
// A --tag value the files can hold: valid UTF-8, which every container stores.
bool isTagValue(const std::string& value);

} // namespace sonbrook
