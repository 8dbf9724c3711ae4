// The words of a MIDI file as the engine reads them: which events hold them, their texts and
// their times. The player's display follows them; a conversion writes them into the tags and
// an .lrc file.
#pragma once

#include "engine/engine.h"

#include <QStringList>

#include <vector>

namespace sonbrook {

// Which events of a file hold its words: its lyric events if it has any, otherwise its text
// events when it has more than 20 of them (karaoke files keep their words there).
enum class LyricSource { None, Lyrics, Texts };
LyricSource lyricSource(HSTREAM stream);

struct SongWords {
    LyricSource source = LyricSource::None;
    QStringList events;           // their texts, in time order
    std::vector<QWORD> positions; // their positions in bytes of the stream
};
SongWords songWords(HSTREAM stream);

} // namespace sonbrook
