// The player's host adapter: the main window as the player sees it (the list, the controls and
// the options), for the window-free player, lyrics feed and level analysis that it owns.
#pragma once

#include "player/core/level_analysis.h"
#include "player/core/lyrics_feed.h"
#include "player/core/player.h"
#include "player/core/player_host.h"
#include "player/windows/karaoke_window.h"

#include <QObject>

namespace sonbrook {

class TForm1;

class PlayerHostAdapter : public QObject, public PlayerHost, public LyricsDisplay {
public:
    explicit PlayerHostAdapter(TForm1& form);

    int rowCount() const override;
    std::vector<int> selectedRows() const override;
    void deselectAll() override;
    void selectRow(int row) override;
    QString rowPath(int row) const override;

    void setSequencerRunning(bool running) override;
    void startPositionDisplay() override;
    void showPlayButton(bool shown) override;
    void resetPosition() override;
    void setPositionMaximum(int seconds) override;
    void setPositionVisible(bool visible) override;
    void showProgress(const QString& text) override;
    void showStatus(const QString& text) override;
    void playerChanged(PlayerState state) override;
    void cannotOpen(const QString& path) override;
    int synthVolume() const override;
    void setSynthVolume(int value) override;

    bool normalise() const override;
    bool replay() const override;
    int outputVolume() const override;
    BASS_MIDI_RENDER rendering() const override;
    Language language() const override;

    void processEvents() override;
    void wait(int milliseconds) override;

    QString lyrics() const override;
    void setLyrics(const QString& text) override;

    LyricsFeed feed;
    Player player;
    LevelAnalysis levelAnalysis;
    KaraokeWindow* karaoke; // a window of its own, child of the main window
    // Set while the position display moves the position control, so that it does not seek.
    bool showingPosition = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& form_;
};

} // namespace sonbrook
