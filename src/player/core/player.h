// The player: starts files of the list, moves on to the next row when one ends, pauses,
// resumes, stops, loops one file, seeks and sets the volumes. It is the one owner of the
// playing stream: everything else (SoundFont loading, conversions, shutdown, the level tools,
// MPRIS) asks it to stop. Runs on the user-interface thread; the engine plays on its own
// threads and the peak measure of "Normaliser" on threads of its own.
#pragma once

#include "engine/engine.h"
#include "engine/volume_stage.h"
#include "player/core/player_host.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace sonbrook {

class LyricsFeed;

// The position control's hint: minutes, "'", a blank and seconds, unpadded (185 gives 3' 5).
QString positionHint(int seconds);
// Elapsed or total time beside the position control: 3:05, 1:02:03.
QString clockText(int seconds);

class Player {
public:
    Player(PlayerHost& host, PlayerShared shared, LyricsFeed& lyrics);
    // Ends a running peak measure and waits for its threads.
    ~Player();

    // Loads `path`, measures its peak when normalising (off this thread: the window stays
    // alive and Stop ends the measure at once), installs the volume stage and starts playing
    // it once or looping.
    void readamidi(const QString& path, bool loop);

    // Commands.
    void play();        // also resumes after a pause
    void pauseStream(); // the pause button
    void stop();        // also ends a running conversion
    bool dozestop();
    void doubleClick(); // plays the one selected row, then the rows below it
    void loop();        // plays the one selected row endlessly
    // Play the row after (or before) the one played at once, as a double click on it would;
    // past the last row only when "Rejouer" is ticked, and the first row stays the first.
    void next();
    void previous();
    // Ends playback for another user of the engine (a conversion, a SoundFont change, the
    // level tools, the end of the program): the stream is freed and a measure ends; the next
    // Play starts anew.
    void release();
    // Says the state again, as after a change of language.
    void retellState();

    // The sequencer's tick: starts the requested file, or the next row once a file has ended.
    void tick();

    // The position in whole seconds (below 0 when the query fails), and seeking to one.
    int positionSeconds() const;
    void seek(int seconds);
    // The length of the file started last in whole seconds; 0 when none plays.
    int lengthSeconds() const;

    // Volumes: the output volume in percent, at once while playing; the synthesiser's
    // master volume of the playing stream.
    void setOutputVolume(int percent);
    void setSynthVolume(int value);

    // The file last started, empty before the first.
    const QString& playingFile() const { return playingFile_; }
    // Stopped also once the file played has ended.
    PlayerState state() const;
    HSTREAM stream() const { return playstream_; }
    bool paused() const { return state() == PlayerState::Paused; }
    bool startRequested() const { return startrequested_; }
    int playIndex() const { return playindex_; }
    // Peak measures whose threads have not ended yet.
    int runningMeasures() const;

    const VolumeLevels& levels() const { return levels_; }

private:
    struct Measure;
    void startMeasure(const QString& path);
    void measured(const std::shared_ptr<Measure>& measure, int32_t peak);
    void startPlaying();
    void cancelMeasure();
    void joinEndedMeasures(bool all);
    void freeStream();
    void startRow(int row);
    void goIdle();
    void setState(PlayerState state);
    QString statusText(PlayerState state) const;

    PlayerHost& host_;
    PlayerShared shared_;
    LyricsFeed& lyrics_;
    HSTREAM playstream_ = 0; // 0 when none; an ended one-off stream is freed by the engine
    PlayerState state_ = PlayerState::Stopped;
    bool startrequested_ = true;
    int playindex_ = 0;
    VolumeLevels levels_; // the volume stage of the playing stream
    QString playingFile_;
    std::shared_ptr<Measure> measure_; // the running peak measure
    std::vector<std::pair<std::shared_ptr<Measure>, std::thread>> measureThreads_;
    QObject context_; // the measure's results come back through this thread's events
};

} // namespace sonbrook
