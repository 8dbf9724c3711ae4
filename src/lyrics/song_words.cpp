/*
 * Picks which MIDI marks hold a file's words, lyric marks first and text marks only when a 21st
 * exists, then collects every mark of that kind with its text and byte position.
 */
#include "lyrics/song_words.h"

#include "lyrics/lyrics.h"

namespace sonbrook {

LyricSource lyricSource(HSTREAM stream)
{
    BASS_MIDI_MARK mark;
    if (BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_LYRIC, 0, &mark))
        return LyricSource::Lyrics;
    // Index 20 exists only with at least 21 text marks, so a file with 20 gets None.
    if (BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_TEXT, 20, &mark))
        return LyricSource::Texts;
    return LyricSource::None;
}

SongWords songWords(HSTREAM stream)
{
    SongWords words;
    words.source = lyricSource(stream);
    if (words.source == LyricSource::None)
        return words;
    const DWORD type = words.source == LyricSource::Lyrics ? BASS_MIDI_MARK_LYRIC : BASS_MIDI_MARK_TEXT;
    BASS_MIDI_MARK mark;
    // Marks are fetched by index until BASS refuses one.
    for (DWORD i = 0; BASS_MIDI_StreamGetMark(stream, type, i, &mark); ++i) {
        words.events.append(markText(mark.text));
        words.positions.push_back(mark.pos);
    }
    return words;
}

} // namespace sonbrook
