// The karaoke view: a large window with the line being sung, its sung part in another colour,
// and the next line below it, following the playing song. F11 (or a double click) turns full
// screen on and off, Escape leaves it; the fonts grow with the window.
#pragma once

#include "player/core/lyrics_feed.h"

#include <QWidget>

class QLabel;

namespace sonbrook {

class KaraokeWindow : public QWidget, public KaraokeListener {
public:
    KaraokeWindow(LyricsFeed& feed, QWidget* parent);

    void karaokeChanged() override;
    void toggleFullScreen();

    // What it shows: the line being sung, its sung part, the next line and the song's title.
    QString currentLine() const { return line_; }
    QString sungPart() const { return line_.left(sung_); }
    QString nextLine() const { return next_; }
    QString songTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showLines();
    void fitFonts();

    LyricsFeed& feed_;
    QLabel* title_;
    QLabel* current_;
    QLabel* following_;
    QLabel* idle_;    // no song
    QLabel* noWords_; // a song without words
    QLabel* hint_;
    QString line_, next_;
    int sung_ = 0;
};

} // namespace sonbrook
