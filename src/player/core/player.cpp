#include "player/core/player.h"

#include "common/usable_cores.h"
#include "engine/render.h"
#include "engine/volume_stage.h"
#include "player/core/lyrics_feed.h"
#include "texts/message_texts.h"

#include <QFile>

#include <algorithm>

namespace sonbrook {

QString positionHint(int seconds)
{
    return QStringLiteral("%1' %2").arg(seconds / 60).arg(seconds % 60);
}

QString clockText(int seconds)
{
    seconds = std::max(0, seconds);
    const int hours = seconds / 3600, minutes = seconds / 60 % 60;
    const QString tail = QStringLiteral(":%1").arg(seconds % 60, 2, 10, QChar('0'));
    if (hours == 0)
        return QString::number(minutes) + tail;
    return QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QChar('0')) + tail;
}

// One peak measure: its thread reads `cancelled` and counts its progress; the player's
// thread reads what it counted.
struct Player::Measure {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    std::atomic<int> seconds{0};
    int lengthSeconds = 0;
    int shownPercent = -1;
};

Player::Player(PlayerHost& host, PlayerShared shared, LyricsFeed& lyrics)
    : host_(host), shared_(shared), lyrics_(lyrics)
{}

Player::~Player()
{
    cancelMeasure();
    joinEndedMeasures(true);
    BASS_StreamFree(playstream_);
}

void Player::setState(PlayerState state)
{
    state_ = state;
    host_.showStatus(statusText(state));
    if (state != PlayerState::Measuring)
        host_.showProgress(QString());
    host_.playerChanged(state);
}

void Player::retellState()
{
    // Stopped says nothing, and the status may hold another note then.
    if (const PlayerState now = state(); now != PlayerState::Stopped)
        host_.showStatus(statusText(now));
}

QString Player::statusText(PlayerState state) const
{
    switch (state) {
    case PlayerState::Measuring:
        return messageText(Message::SaturationTest, host_.language());
    case PlayerState::Playing:
        return messageText(Message::Playing, host_.language());
    case PlayerState::Paused:
        return messageText(Message::Paused, host_.language());
    case PlayerState::Stopped:
        break;
    }
    return {};
}

PlayerState Player::state() const
{
    // A file played once ends by itself, and the engine frees its stream.
    if (state_ == PlayerState::Playing && BASS_ChannelIsActive(playstream_) == BASS_ACTIVE_STOPPED)
        return PlayerState::Stopped;
    return state_;
}

void Player::readamidi(const QString& path, bool loop)
{
    host_.setSequencerRunning(false);
    host_.resetPosition();
    host_.startPositionDisplay();
    freeStream();
    lyrics_.clear();

    const QByteArray file = QFile::encodeName(path);
    playstream_ =
        openMidiStream(file.toStdString(), loop ? BASS_SAMPLE_LOOP : BASS_STREAM_AUTOFREE, 0, host_.rendering());
    if (playstream_ == 0) {
        // Nothing is reported: the sequencer tries again or moves on.
        lyrics_.clear();
        host_.setSequencerRunning(true);
        return;
    }
    playingFile_ = path;
    lyrics_.follow(playstream_);
    host_.setPositionMaximum(lengthSeconds());
    levels_.outputvolume = host_.outputVolume();
    if (host_.normalise()) {
        startMeasure(path);
    } else {
        // A silent file measures 0; the volume stage then keeps the plain gain.
        levels_.peaklevel = 32767;
        startPlaying();
    }
    host_.setSequencerRunning(true);
}

void Player::startMeasure(const QString& path)
{
    joinEndedMeasures(false);
    auto measure = std::make_shared<Measure>();
    measure->lengthSeconds = lengthSeconds();
    measure_ = measure;
    setState(PlayerState::Measuring);
    host_.showProgress(QStringLiteral("0 %"));
    const int threads = usableCores();
    std::thread thread(
        [this, measure, file = QFile::encodeName(path).toStdString(), threads, rendering = host_.rendering()] {
            const int32_t peak = measurePeak(
                file, rendering, threads,
                [&] {
                    // Progress goes to the status bar about twice a second at most.
                    const int percent = measure->lengthSeconds > 0
                                            ? std::min(99, measure->seconds.load() * 100 / measure->lengthSeconds)
                                            : 0;
                    if (percent != measure->shownPercent) {
                        measure->shownPercent = percent;
                        QMetaObject::invokeMethod(
                            &context_,
                            [this, measure, percent] {
                                if (measure == measure_)
                                    host_.showProgress(QString::number(percent) + QStringLiteral(" %"));
                            },
                            Qt::QueuedConnection);
                    }
                    return !measure->cancelled;
                },
                &measure->seconds);
            QMetaObject::invokeMethod(
                &context_, [this, measure, peak] { measured(measure, peak); }, Qt::QueuedConnection);
            measure->ended = true;
        });
    measureThreads_.emplace_back(measure, std::move(thread));
}

void Player::measured(const std::shared_ptr<Measure>& measure, int32_t peak)
{
    if (measure != measure_ || measure->cancelled)
        return; // stopped meanwhile, or another file started
    measure_.reset();
    joinEndedMeasures(false);
    levels_.peaklevel = peak;
    startPlaying();
}

void Player::startPlaying()
{
    BASS_ChannelSetDSP(playstream_, volumeStage, &levels_, 0);
    BASS_ChannelPlay(playstream_, FALSE);
    setState(PlayerState::Playing);
}

void Player::cancelMeasure()
{
    if (measure_)
        measure_->cancelled = true;
    measure_.reset();
}

void Player::joinEndedMeasures(bool all)
{
    for (auto it = measureThreads_.begin(); it != measureThreads_.end();) {
        if (all || it->first->ended) {
            it->second.join();
            it = measureThreads_.erase(it);
        } else {
            ++it;
        }
    }
}

int Player::runningMeasures() const
{
    return int(
        std::count_if(measureThreads_.begin(), measureThreads_.end(), [](const auto& m) { return !m.first->ended; }));
}

void Player::play()
{
    if (host_.rowCount() == 0)
        return;
    if (state_ == PlayerState::Paused) {
        BASS_ChannelPlay(playstream_, FALSE);
        setState(PlayerState::Playing);
    } else {
        startrequested_ = true;
    }
    // Both timers, also when an error in a handler stopped them.
    host_.setSequencerRunning(true);
    host_.startPositionDisplay();
    host_.showPlayButton(false);
    // The first tick now rather than up to half a second later.
    tick();
}

void Player::pauseStream()
{
    if (state_ == PlayerState::Measuring) {
        stop(); // nothing plays yet: there is nothing to hold
        return;
    }
    host_.setSequencerRunning(false);
    if (state() == PlayerState::Playing && BASS_ChannelPause(playstream_))
        setState(PlayerState::Paused);
    host_.showPlayButton(true);
}

void Player::freeStream()
{
    cancelMeasure();
    BASS_StreamFree(playstream_); // the volume stage goes with it
    playstream_ = 0;
    if (state_ != PlayerState::Stopped)
        setState(PlayerState::Stopped);
}

void Player::stop()
{
    host_.resetPosition();
    host_.setSequencerRunning(false);
    startrequested_ = true;
    freeStream();
    lyrics_.clear();
    shared_.stoprequested = true;
    shared_.haltplaylist = true;
    host_.showPlayButton(true);
}

bool Player::dozestop()
{
    host_.resetPosition();
    freeStream();
    lyrics_.clear();
    shared_.stoprequested = true;
    shared_.haltplaylist = true;
    return true;
}

void Player::release()
{
    host_.resetPosition();
    host_.setSequencerRunning(false);
    startrequested_ = true;
    freeStream();
    lyrics_.clear();
    host_.showPlayButton(true);
}

void Player::doubleClick()
{
    if (host_.selectedRows().size() != 1)
        return;
    dozestop();
    startrequested_ = true;
    host_.setSequencerRunning(true);
    host_.showPlayButton(false);
    tick();
}

void Player::loop()
{
    shared_.haltplaylist = true;
    stop();
    const std::vector<int> selected = host_.selectedRows();
    if (selected.size() != 1)
        return;
    readamidi(host_.rowPath(selected.front()), true);
    host_.showPlayButton(false);
}

void Player::next()
{
    int row = playindex_ + 1;
    if (row >= host_.rowCount()) {
        if (!host_.replay() || host_.rowCount() == 0)
            return;
        row = 0;
    }
    host_.deselectAll();
    host_.selectRow(row);
    doubleClick();
}

void Player::previous()
{
    const int row = std::min(playindex_, host_.rowCount()) - 1;
    if (row < 0)
        return;
    host_.deselectAll();
    host_.selectRow(row);
    doubleClick();
}

void Player::goIdle()
{
    host_.setSequencerRunning(false);
    host_.showPlayButton(true);
}

void Player::startRow(int row)
{
    readamidi(host_.rowPath(row), false);
    host_.processEvents();
}

void Player::tick()
{
    // A file being measured counts as playing: it starts when the measure ends.
    if (state_ == PlayerState::Measuring || BASS_ChannelIsActive(playstream_) != BASS_ACTIVE_STOPPED) {
        startrequested_ = false;
        return;
    }
    if (startrequested_) {
        shared_.haltplaylist = false;
        shared_.stoprequested = false;
        if (host_.rowCount() == 0) {
            goIdle(); // the list was emptied after Play: nothing to start
            return;
        }
        const std::vector<int> selected = host_.selectedRows();
        if (selected.size() == 1) {
            playindex_ = selected.front();
        } else {
            host_.deselectAll();
            host_.selectRow(0);
            playindex_ = 0;
        }
        if (playindex_ < host_.rowCount() && !shared_.haltplaylist) {
            startRow(playindex_);
            // A file that cannot be opened stays requested and is tried again at the next
            // tick. One that started is no longer requested, even if it ends before the next
            // tick could see it playing: a short file would otherwise start over and over.
            if (playstream_ != 0)
                startrequested_ = false;
        }
        return;
    }

    freeStream();
    host_.resetPosition();
    if (host_.selectedRows().empty()) {
        goIdle();
        return;
    }
    ++playindex_;
    if (shared_.haltplaylist || shared_.stoprequested) {
        goIdle();
        return;
    }
    host_.deselectAll();
    if (playindex_ >= host_.rowCount()) {
        if (!host_.replay() || host_.rowCount() == 0) {
            goIdle();
            return;
        }
        playindex_ = 0;
    }
    host_.selectRow(playindex_);
    startRow(playindex_);
}

int Player::positionSeconds() const
{
    const double seconds = BASS_ChannelBytes2Seconds(playstream_, BASS_ChannelGetPosition(playstream_, BASS_POS_BYTE));
    return seconds < 0 ? -1 : int(seconds);
}

int Player::lengthSeconds() const
{
    return std::max(0, wholeSeconds(playstream_, BASS_ChannelGetLength(playstream_, BASS_POS_BYTE)));
}

void Player::seek(int seconds)
{
    BASS_ChannelSetPosition(playstream_, BASS_ChannelSeconds2Bytes(playstream_, seconds), BASS_POS_BYTE);
    lyrics_.clear();
}

// The volume stage reads the output volume at every block, so a new value is heard at once
// without taking the stage off the stream (which would let a block through unscaled).
void Player::setOutputVolume(int percent)
{
    if (playstream_ != 0)
        levels_.outputvolume = percent;
}

void Player::setSynthVolume(int value)
{
    BASS_MIDI_StreamEvent(playstream_, 0, MIDI_EVENT_MASTERVOL, DWORD(value));
}

} // namespace sonbrook
