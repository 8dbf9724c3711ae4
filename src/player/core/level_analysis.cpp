/*
 * Measures or lowers a MIDI file's rendered level by decoding it in a decode stream of its own.
 * open creates the stream at the host's synthesiser volume and reports its length. Each loop pulls
 * data with BASS_ChannelGetData, reads the level after each chunk and reports progress through
 * showProgress. Both analyses release the player first and let the host process events between
 * steps. When its loop ends, each analysis frees stream_ and sets it back to 0.
 */
#include "player/core/level_analysis.h"

#include "engine/render.h"
#include "player/core/player.h"
#include "texts/message_texts.h"

#include <algorithm>

#include <QFile>

#include <vector>

namespace sonbrook {

namespace {

constexpr int kFullScale = 32768;

} // namespace

QString LevelReading::text() const
{
    return QStringLiteral("%1:%2").arg(left).arg(right);
}

LevelReading levelReading(DWORD level)
{
    // The low 16 bits are left and the high 16 bits are right. An all-ones value, as a failed call
    // gives, has 65535 in each half, which is above full scale, so it becomes 0 and 0.
    const int left = int(level & 0xFFFF), right = int(level >> 16);
    if (left > kFullScale || right > kFullScale)
        return {};
    return {left, right};
}

int levelThreshold(int target)
{
    // The product is formed in 64 bits so that a large target cannot overflow int before the
    // division.
    return int(int64_t(target) * kFullScale / 100);
}

int saturationPercent(int maximum)
{
    // Integer division truncates: 32767 gives 99, not 100.
    return maximum * 100 / kFullScale;
}

int levelDrop(LevelReading reading, int lengthSeconds)
{
    // For example, a 30-second file with only the left at full scale drops 656 + 4500 = 5156, and
    // a 60-second file with both at full scale drops 656 + 656 + 656 = 1968.
    const int perChannel = lengthSeconds >= 40 ? 656 : 4500;
    return 656 + (reading.left == kFullScale ? perChannel : 0) + (reading.right == kFullScale ? perChannel : 0);
}

LevelAnalysis::LevelAnalysis(PlayerHost& host, Player& player) : host_(host), player_(player) {}

LevelReading LevelAnalysis::getlevel()
{
    host_.processEvents();
    const DWORD level = BASS_ChannelGetLevel(stream_);
    host_.processEvents();
    return levelReading(level);
}

QString LevelAnalysis::statusText() const
{
    return messageText(Message::SaturationTest, host_.language());
}

std::optional<int> LevelAnalysis::open(const QString& path)
{
    stream_ = openMidiStream(QFile::encodeName(path).toStdString(), BASS_STREAM_DECODE, 0, host_.rendering());
    BASS_MIDI_StreamEvent(stream_, 0, MIDI_EVENT_MASTERVOL, DWORD(host_.synthVolume()));
    const int length = wholeSeconds(stream_, BASS_ChannelGetLength(stream_, BASS_POS_BYTE));
    host_.setPositionMaximum(length);
    if (stream_ == 0) {
        host_.cannotOpen(path);
        return std::nullopt;
    }
    return length;
}

void LevelAnalysis::showProgress(int lengthSeconds)
{
    const HSTREAM stream = stream_;
    const QWORD position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    // A file shorter than a second counts in bytes: its length in seconds is 0. The release
    // tail after the last event runs past the length: progress stays at 100 %.
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // With a known length, 30 s reached of 120 s gives 25. A 0-second file at byte 500 of 1000
    // gives 50, and an unknown length or a failed position gives 100.
    const int percent = std::min<int>(
        100, lengthSeconds > 0 ? wholeSeconds(stream, position) * 100 / lengthSeconds
                               : int(length > 0 && position != QWORD(-1) ? position * 100 / length : 100));
    host_.showProgress(QString::number(percent) + QStringLiteral(" %"));
    host_.showStatus(statusText());
}

QStringList LevelAnalysis::midigetmaxlevel(const QString& path)
{
    player_.release();
    host_.resetPosition();
    int leftMax = 0, rightMax = 0;
    if (const std::optional<int> length = open(path)) {
        // Each pass decodes 201 bytes and then reads the level, keeping the highest left and right
        // seen until the stream stops playing.
        std::vector<char> scratch(201);
        while (BASS_ChannelIsActive(stream_) == BASS_ACTIVE_PLAYING) {
            host_.processEvents();
            BASS_ChannelGetData(stream_, scratch.data(), DWORD(scratch.size()));
            const LevelReading reading = getlevel();
            showProgress(*length);
            host_.setPositionVisible(false);
            host_.processEvents();
            leftMax = std::max(leftMax, reading.left);
            rightMax = std::max(rightMax, reading.right);
        }
        host_.resetPosition();
        BASS_StreamFree(stream_);
        stream_ = 0;
        host_.setPositionVisible(true);
    }
    return {QString::number(saturationPercent(leftMax)), QString::number(saturationPercent(rightMax))};
}

void LevelAnalysis::midisetthelevel(const QString& path, const QString& target)
{
    bool isNumber = false;
    const int percent = target.toInt(&isNumber);
    if (!isNumber)
        return;
    // A target of "99" gives 32440; readings at or below it leave the volume alone.
    const int threshold = levelThreshold(percent);
    player_.release();
    const std::optional<int> length = open(path);
    if (!length) {
        host_.resetPosition();
        return;
    }
    // Decoding two bytes per pass checks the level after each very small advance of the decoding.
    char scratch[2];
    while (BASS_ChannelIsActive(stream_) == BASS_ACTIVE_PLAYING) {
        host_.processEvents();
        BASS_ChannelGetData(stream_, scratch, sizeof scratch);
        host_.processEvents();
        const LevelReading reading = getlevel();
        host_.processEvents();
        if (reading.left > threshold || reading.right > threshold) {
            // The control keeps the volume within its range, so it stops at 0; its change
            // action sends the new volume to the stream, which decodes on with it.
            host_.setSynthVolume(host_.synthVolume() - levelDrop(reading, *length));
            host_.processEvents();
            getlevel();
            host_.processEvents();
            getlevel();
            host_.processEvents();
        }
        showProgress(*length);
        host_.processEvents();
    }
    BASS_StreamFree(stream_);
    stream_ = 0;
    host_.resetPosition();
    host_.setPositionVisible(true);
}

} // namespace sonbrook
