/*
 * Feeds the playing stream's lyrics to the display. Follow shows track 0's first text and sets
 * engine syncs for lyric or text events and for the end. Those syncs run on the engine's thread,
 * read the reached mark and queue its text to this object's thread, where show composes it into
 * the display. A generation counter, raised by follow and clear, lets show drop texts queued
 * before either.
 */
#include "player/lyrics_feed.h"

#include "player/lyrics.h"

namespace sonbrook {

LyricSource lyricSource(HSTREAM stream)
{
    BASS_MIDI_MARK mark;
    if (BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_LYRIC, 0, &mark))
        return LyricSource::Lyrics;
    // Asking for the text mark at index 20, the 21st, succeeds only when there are more than 20; a
    // file with exactly 20 texts gives None.
    if (BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_TEXT, 20, &mark))
        return LyricSource::Texts;
    return LyricSource::None;
}

LyricsFeed::LyricsFeed(LyricsDisplay& display) : display_(display) {}

void LyricsFeed::follow(HSTREAM stream)
{
    // Texts still queued from the previous stream now carry an old generation and are dropped.
    ++generation_;
    // The first of the zero-terminated texts of track 0, or nothing.
    display_.setLyrics(markText(BASS_ChannelGetTags(stream, BASS_TAG_MIDI_TRACK + 0)));
    switch (lyricSource(stream)) {
    case LyricSource::Lyrics:
        BASS_ChannelSetSync(stream, BASS_SYNC_MIDI_LYRIC, 0, lyricSync, this);
        break;
    case LyricSource::Texts:
        BASS_ChannelSetSync(stream, BASS_SYNC_MIDI_TEXT, 0, textSync, this);
        break;
    case LyricSource::None:
        break;
    }
    BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, endSync, this);
}

void LyricsFeed::clear()
{
    ++generation_;
    display_.setLyrics(QString());
}

void LyricsFeed::lyricSync(HSYNC, DWORD channel, DWORD data, void* user)
{
    static_cast<LyricsFeed*>(user)->post(BASS_MIDI_MARK_LYRIC | BASS_MIDI_MARK_TICK, channel, data);
}

void LyricsFeed::textSync(HSYNC, DWORD channel, DWORD data, void* user)
{
    static_cast<LyricsFeed*>(user)->post(BASS_MIDI_MARK_TEXT, channel, data);
}

void LyricsFeed::endSync(HSYNC, DWORD, DWORD, void* user)
{
    auto* feed = static_cast<LyricsFeed*>(user);
    // Read when the end is reached, so an end queued before a new follow or clear does not empty
    // the new display.
    const uint32_t generation = feed->generation_.load();
    QMetaObject::invokeMethod(
        feed, [feed, generation] { feed->show(generation, QString(), true); }, Qt::QueuedConnection);
}

// On the engine's sync thread: no widget is touched here.
void LyricsFeed::post(DWORD markType, DWORD channel, DWORD index)
{
    BASS_MIDI_MARK mark;
    if (!BASS_MIDI_StreamGetMark(channel, markType, index, &mark))
        return; // no text from a mark that was not filled
    const QString text = markText(mark.text);
    const uint32_t generation = generation_.load();
    QMetaObject::invokeMethod(
        this, [this, generation, text] { show(generation, text, false); }, Qt::QueuedConnection);
}

void LyricsFeed::show(uint32_t generation, const QString& text, bool replace)
{
    if (generation != generation_.load())
        return; // posted before a seek, a stop or another file
    // The end sync passes replace with an empty text, which empties the display instead of
    // composing.
    display_.setLyrics(replace ? text : compose(display_.lyrics(), text));
}

} // namespace sonbrook
