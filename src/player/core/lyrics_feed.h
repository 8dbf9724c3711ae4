// The lyrics display of the playing stream: its title, then its lyric or text events as the
// listener hears them, emptied at its end; and, for the karaoke view, the song's whole words
// with the event last reached.
#pragma once

#include "engine/engine.h"
#include "player/core/lyric_sheet.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace sonbrook {

// Which events of a file feed the display: its lyric events if it has any, otherwise its
// text events when it has more than 20 of them (karaoke files keep their words there).
enum class LyricSource { None, Lyrics, Texts };
LyricSource lyricSource(HSTREAM stream);

// The display itself (the window's text box), touched on the user-interface thread only.
class LyricsDisplay {
public:
    virtual ~LyricsDisplay() = default;
    virtual QString lyrics() const = 0;
    virtual void setLyrics(const QString& text) = 0;
};

// Told on the user-interface thread whenever the song, or the place in its words, changes.
class KaraokeListener {
public:
    virtual ~KaraokeListener() = default;
    virtual void karaokeChanged() = 0;
};

// Lives on the user-interface thread. The engine's sync thread only reads the reached
// event and posts its text here; composing and showing happen on this object's thread.
class LyricsFeed : public QObject {
public:
    explicit LyricsFeed(LyricsDisplay& display);

    // Shows the stream's title and follows its events from now on. The title is the first
    // text of its first track, or its "@T" fields when that text is an information field;
    // the first words then take its place rather than being added to it.
    void follow(HSTREAM stream);
    // Empties the display; events posted before are dropped. While the followed stream still
    // plays (a seek), the karaoke place moves to the last event before the new position.
    void clear();

    // The karaoke view's side.
    void setListener(KaraokeListener* listener) { listener_ = listener; }
    bool following() const { return following_; } // a song is loaded and has not ended
    const LyricSheet& sheet() const { return sheet_; }
    int reachedEvent() const { return reached_; } // -1 before the first
    const QString& title() const { return title_; }

private:
    static void lyricSync(HSYNC, DWORD channel, DWORD data, void* user);
    static void textSync(HSYNC, DWORD channel, DWORD data, void* user);
    static void endSync(HSYNC, DWORD channel, DWORD data, void* user);
    void post(DWORD markType, DWORD channel, DWORD index);
    void reached(uint32_t generation, int event, const QString& text);
    void ended(uint32_t generation);
    void changed();

    LyricsDisplay& display_;
    KaraokeListener* listener_ = nullptr;
    // Counts the clears, so that text posted before one is not composed after it.
    std::atomic<uint32_t> generation_{0};
    HSTREAM stream_ = 0;
    bool following_ = false;
    bool showingTitle_ = false; // the display shows the title, not words
    QString title_;
    LyricSheet sheet_;
    std::vector<QWORD> eventPositions_; // in bytes, for finding the place after a seek
    int reached_ = -1;
};

} // namespace sonbrook
