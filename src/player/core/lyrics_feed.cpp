/*
 * Feeds the lyrics display from a stream's MIDI marks. follow bumps the generation, loads the
 * chosen marks into a LyricSheet with their byte positions, shows the title and sets the syncs. A
 * sync runs on the engine's thread: post reads its mark's text and queues reached to this object's
 * thread, tagged with the current generation. reached and ended act only if no follow or clear
 * came in between; they compose or empty the display and update the reached event. Every change is
 * passed on to the listener.
 */
#include "player/core/lyrics_feed.h"

#include "player/core/lyrics.h"

#include <algorithm>

namespace sonbrook {

namespace {

// The first of the zero-terminated texts of track 0, or nothing.
QString firstTrackText(HSTREAM stream)
{
    return markText(BASS_ChannelGetTags(stream, BASS_TAG_MIDI_TRACK + 0));
}

} // namespace

LyricSource lyricSource(HSTREAM stream)
{
    BASS_MIDI_MARK mark;
    if (BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_LYRIC, 0, &mark))
        return LyricSource::Lyrics;
    // Asking for the text mark at index 20, the 21st, succeeds only when there are more than 20.
    if (BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_TEXT, 20, &mark))
        return LyricSource::Texts;
    return LyricSource::None;
}

LyricsFeed::LyricsFeed(LyricsDisplay& display) : display_(display) {}

void LyricsFeed::follow(HSTREAM stream)
{
    ++generation_;
    stream_ = stream;
    following_ = true;
    reached_ = -1;
    const LyricSource source = lyricSource(stream);
    QStringList events;
    eventPositions_.clear();
    if (source != LyricSource::None) {
        const DWORD type = source == LyricSource::Lyrics ? BASS_MIDI_MARK_LYRIC : BASS_MIDI_MARK_TEXT;
        BASS_MIDI_MARK mark;
        // Events are numbered by mark index, the same index a sync passes to post, so reached
        // event numbers match the sheet's.
        for (DWORD i = 0; BASS_MIDI_StreamGetMark(stream, type, i, &mark); ++i) {
            events.append(markText(mark.text));
            eventPositions_.push_back(mark.pos);
        }
    }
    sheet_ = LyricSheet(events);
    title_ = firstTrackText(stream);
    // Fields "@TSong" and "@TAuthor" give the title "Song - Author".
    if (title_.startsWith(u'@'))
        title_ = sheet_.titles().join(QStringLiteral(" - "));
    display_.setLyrics(title_);
    showingTitle_ = true;

    switch (source) {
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
    changed();
}

void LyricsFeed::clear()
{
    ++generation_;
    display_.setLyrics(QString());
    showingTitle_ = false;
    following_ = following_ && BASS_ChannelIsActive(stream_) != BASS_ACTIVE_STOPPED;
    if (following_) {
        const QWORD position = BASS_ChannelGetPosition(stream_, BASS_POS_BYTE);
        // The last event at or before the position: with events at bytes 100, 500 and 900,
        // position 600 gives 1, and position 50 gives -1.
        reached_ =
            int(std::upper_bound(eventPositions_.begin(), eventPositions_.end(), position) - eventPositions_.begin())
            - 1;
    }
    changed();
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
    // The generation is read when the end is reached, so a follow or clear after that makes ended
    // do nothing.
    const uint32_t generation = feed->generation_.load();
    QMetaObject::invokeMethod(
        feed, [feed, generation] { feed->ended(generation); }, Qt::QueuedConnection);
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
        this, [this, generation, index, text] { reached(generation, int(index), text); }, Qt::QueuedConnection);
}

void LyricsFeed::reached(uint32_t generation, int event, const QString& text)
{
    if (generation != generation_.load())
        return; // posted before a seek, a stop or another file
    reached_ = event;
    // Information fields leave the title; the first words replace it.
    const bool words = !lyricSteps(text).empty();
    // While the title is shown, words compose from empty and replace it; an information field
    // composes to the display unchanged.
    display_.setLyrics(compose(words && showingTitle_ ? QString() : display_.lyrics(), text));
    showingTitle_ = showingTitle_ && !words;
    changed();
}

void LyricsFeed::ended(uint32_t generation)
{
    if (generation != generation_.load())
        return;
    display_.setLyrics(QString());
    showingTitle_ = following_ = false;
    changed();
}

void LyricsFeed::changed()
{
    if (listener_)
        listener_->karaokeChanged();
}

} // namespace sonbrook
