#include "player/player.h"

#include "engine/render.h"
#include "engine/volume_stage.h"
#include "player/lyrics_feed.h"

#include <QFile>

namespace sonbrook {

QString positionHint(int seconds)
{
    return QStringLiteral("%1' %2").arg(seconds / 60).arg(seconds % 60);
}

Player::Player(PlayerHost& host, PlayerShared shared, LyricsFeed& lyrics)
    : host_(host), shared_(shared), lyrics_(lyrics)
{}

void Player::readamidi(const QString& path, bool loop)
{
    host_.setSequencerRunning(false);
    const bool french = host_.french();
    host_.resetPosition();
    host_.startPositionDisplay();
    HSTREAM& playstream = shared_.playstream;
    BASS_StreamFree(playstream);
    lyrics_.clear();

    const QByteArray file = QFile::encodeName(path);
    playstream =
        BASS_MIDI_StreamCreateFile(FALSE, file.constData(), 0, 0, loop ? BASS_SAMPLE_LOOP : BASS_STREAM_AUTOFREE, 0);
    if (playstream == 0) {
        // Nothing is reported: the sequencer tries again or moves on.
        lyrics_.clear();
        host_.setSequencerRunning(true);
        return;
    }
    playingFile_ = path;
    lyrics_.follow(playstream);
    host_.setPositionMaximum(wholeSeconds(playstream, BASS_ChannelGetLength(playstream, BASS_POS_BYTE)));

    shared_.peakstream = BASS_MIDI_StreamCreateFile(FALSE, file.constData(), 0, 0, BASS_STREAM_DECODE, 0);
    host_.showStatus(french ? QStringLiteral("Test de saturation") : QStringLiteral("Saturation test"));
    host_.processEvents();
    // A silent file measures 0; the volume stage then keeps the plain gain.
    levels_.peaklevel = host_.normalise() ? getpeak(shared_.peakstream) : 32767;
    BASS_StreamFree(shared_.peakstream);
    shared_.peakstream = 0;

    levels_.outputvolume = host_.outputVolume();
    volumedsp_ = BASS_ChannelSetDSP(playstream, volumeStage, &levels_, 0);
    BASS_ChannelPlay(playstream, FALSE);
    host_.showStatus(french ? QStringLiteral("Lecture du fichier midi") : QStringLiteral("Read the midi file"));
    host_.setSequencerRunning(true);
}

void Player::play()
{
    if (host_.rowCount() == 0)
        return;
    if (paused_) {
        BASS_ChannelPlay(shared_.playstream, FALSE);
        paused_ = false;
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
    host_.setSequencerRunning(false);
    BASS_ChannelPause(shared_.playstream);
    paused_ = true;
    host_.showPlayButton(true);
}

void Player::freeStream()
{
    BASS_ChannelRemoveDSP(shared_.playstream, volumedsp_);
    BASS_StreamFree(shared_.playstream);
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

void Player::doubleClick()
{
    if (host_.selectedRows().size() != 1)
        return;
    dozestop();
    paused_ = false;
    startrequested_ = true;
    host_.setSequencerRunning(true);
    host_.showPlayButton(false);
    tick();
}

void Player::loop()
{
    shared_.haltplaylist = true;
    stop();
    while (BASS_ChannelIsActive(shared_.playstream) != BASS_ACTIVE_STOPPED)
        host_.wait(50);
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
    if (BASS_ChannelIsActive(shared_.playstream) != BASS_ACTIVE_STOPPED) {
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
            if (shared_.playstream != 0)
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
    const double seconds =
        BASS_ChannelBytes2Seconds(shared_.playstream, BASS_ChannelGetPosition(shared_.playstream, BASS_POS_BYTE));
    return seconds < 0 ? -1 : int(seconds);
}

void Player::seek(int seconds)
{
    BASS_ChannelSetPosition(shared_.playstream, BASS_ChannelSeconds2Bytes(shared_.playstream, seconds), BASS_POS_BYTE);
    lyrics_.clear();
}

// The volume stage reads the output volume at every block, so a new value is heard at once
// without taking the stage off the stream (which would let a block through unscaled).
void Player::setOutputVolume(int percent)
{
    if (shared_.playstream != 0)
        levels_.outputvolume = percent;
}

void Player::setSynthVolume(int value)
{
    BASS_MIDI_StreamEvent(shared_.playstream, 0, MIDI_EVENT_MASTERVOL, DWORD(value));
}

} // namespace sonbrook
