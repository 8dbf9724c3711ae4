// The saturation test (the highest level of a file's rendering per channel) and the
// automatic level (lowering the synthesiser volume while a rendering exceeds a target).
// Both end playback first, through the player, and decode in a stream of their own.
#pragma once

#include "player/core/player_host.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sonbrook {

// One level reading: left and right, 0 to 32768 (full scale). A failed reading is 0 and 0.
struct LevelReading {
    int left = 0;
    int right = 0;
    QString text() const; // "L:R"
};
LevelReading levelReading(DWORD level);

// The automatic level's threshold for a target in percent: 99 gives 32440.
int levelThreshold(int target);
// A maximum level in percent of full scale: 32768 gives 100, 32440 gives 98.
int saturationPercent(int maximum);
// How much one reading above the threshold lowers the synthesiser volume: 656, and again
// 656 (files of 40 seconds or more) or 4500 (shorter files) for each channel at full scale.
int levelDrop(LevelReading reading, int lengthSeconds);

class Player;

class LevelAnalysis {
public:
    LevelAnalysis(PlayerHost& host, Player& player);

    LevelReading getlevel();
    // The left and the right maximum in percent of full scale; 0 and 0 for a file that
    // cannot be opened.
    QStringList midigetmaxlevel(const QString& path);
    // Does nothing when `target` is not an integer.
    void midisetthelevel(const QString& path, const QString& target);

private:
    // Opens `path` as a decode stream at the current synthesiser volume and
    // returns its length in whole seconds, or nothing when it cannot be opened.
    std::optional<int> open(const QString& path);
    void showProgress(int lengthSeconds);
    QString statusText() const;

    PlayerHost& host_;
    Player& player_;
    HSTREAM stream_ = 0;
};

} // namespace sonbrook
