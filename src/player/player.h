// The player: starts files of the list, moves on to the next row when one ends, pauses,
// resumes, stops, loops one file, seeks and sets the volumes. Runs on the user-interface
// thread; the engine plays on its own threads.
#pragma once

#include "engine/engine.h"
#include "engine/volume_stage.h"
#include "player/player_host.h"

#include <QString>

namespace sonbrook {

class LyricsFeed;

// The position control's hint: minutes, "'", a blank and seconds, unpadded (185 gives 3' 5).
QString positionHint(int seconds);

class Player {
public:
    Player(PlayerHost& host, PlayerShared shared, LyricsFeed& lyrics);

    // Loads `path`, measures its peak when normalising, installs the volume stage and starts
    // playing it once or looping.
    void readamidi(const QString& path, bool loop);

    // Commands.
    void play();        // also resumes after a pause
    void pauseStream(); // the pause button
    void stop();        // also ends a running conversion
    bool dozestop();
    void doubleClick(); // plays the one selected row, then the rows below it
    void loop();        // plays the one selected row endlessly
    // Plays the row after the one played (the first after the last when "Rejouer" is
    // ticked) at once, as a double click on it would.
    void next();

    // The sequencer's tick: starts the requested file, or the next row once a file has ended.
    void tick();

    // The position in whole seconds (below 0 when the query fails), and seeking to one.
    int positionSeconds() const;
    void seek(int seconds);

    // Volumes: the output volume in percent, at once while playing; the synthesiser's
    // master volume of the playing stream.
    void setOutputVolume(int percent);
    void setSynthVolume(int value);

    // The file last started, empty before the first.
    const QString& playingFile() const { return playingFile_; }
    bool paused() const { return paused_; }
    bool startRequested() const { return startrequested_; }
    int playIndex() const { return playindex_; }

    const VolumeLevels& levels() const { return levels_; }

private:
    void freeStream();
    void startRow(int row);
    void goIdle();

    PlayerHost& host_;
    PlayerShared shared_;
    LyricsFeed& lyrics_;
    bool startrequested_ = true;
    bool paused_ = false;
    int playindex_ = 0;
    HDSP volumedsp_ = 0;
    VolumeLevels levels_; // the volume stage of the playing stream
    QString playingFile_;
};

} // namespace sonbrook
