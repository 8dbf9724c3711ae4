// The lyrics display of the playing stream: its first track text, then its lyric or text
// events as the listener hears them, emptied at its end.
#pragma once

#include "engine/engine.h"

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

// Lives on the user-interface thread. The engine's sync thread only reads the reached
// event and posts its text here; composing and showing happen on this object's thread.
class LyricsFeed : public QObject {
public:
    explicit LyricsFeed(LyricsDisplay& display);

    // Shows the stream's first track text and follows its events from now on.
    void follow(HSTREAM stream);
    // Empties the display; events posted before are dropped.
    void clear();

private:
    static void lyricSync(HSYNC, DWORD channel, DWORD data, void* user);
    static void textSync(HSYNC, DWORD channel, DWORD data, void* user);
    static void endSync(HSYNC, DWORD channel, DWORD data, void* user);
    void post(DWORD markType, DWORD channel, DWORD index);
    void show(uint32_t generation, const QString& text, bool replace);

    LyricsDisplay& display_;
    // Counts the clears, so that text posted before one is not composed after it.
    std::atomic<uint32_t> generation_{0};
};

} // namespace sonbrook
